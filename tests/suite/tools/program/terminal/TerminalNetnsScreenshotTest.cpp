// Pictures of the Terminal connected to the simulator, under a virtual display.

#include "suite/tools/program/terminal/TerminalEndToEnd.h"

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace terminaltest;

class TerminalNetnsScreenshotTest : public ToolScreenshotFixture
{};

TEST_F(TerminalNetnsScreenshotTest, ConnectedTerminalWithRepliesMessagesAndFind)
{
    auto* terminal = StartTool<ToolTerminal>(ToolKindTerminal);
    ASSERT_NE(terminal, nullptr);
    // Two things must have arrived before typing starts: the code set of the command names, then
    // the prompt at the end of the display.
    ASSERT_TRUE(WaitUntil([&] { return !terminal->TerminalNames().codeSet.isEmpty(); }));
    QTextEdit* screen = Pane(terminal, "EditDisplay");
    ASSERT_TRUE(WaitUntil([&] { return screen->toPlainText().endsWith(QLatin1Char(':')); }));
    Send(terminal, QStringLiteral("MG 5"));
    Send(terminal, QStringLiteral("XX"));
    Send(terminal, QStringLiteral("MG \"HELLO\""));
    // Three kinds of controller output fill the message pane. The wait below looks for "UI 4", the
    // text of the last one raised, 0xF4.
    ASSERT_TRUE(Simulator().SendMessage("AXIS A STOPPED\r\n"));
    ASSERT_TRUE(Simulator().RaiseInterrupt(0xD0));
    ASSERT_TRUE(Simulator().RaiseInterrupt(0xF4));
    QTextEdit* messages = Pane(terminal, "EditEvent");
    ASSERT_TRUE(
        WaitUntil([&] { return messages->toPlainText().contains(QStringLiteral("UI 4")); }));
    // No Return follows, so "SP" stays on the command line for the later completion picture. The
    // pop-up is hidden to keep it off this first one.
    Type(terminal, QStringLiteral("SP"));
    terminal->CompletionPopup()->hide();
    terminal->findChild<QAction*>(QStringLiteral("actionFind"))->trigger();
    terminal->findChild<QLineEdit*>(QStringLiteral("EditFindText"))
        ->setText(QStringLiteral("HELLO"));
    Screenshot(QStringLiteral("terminal"));

    // The completion pop-up of an axis command.
    Pane(terminal, "EditDisplay")->setFocus();
    // A space typed and removed again leaves "SP" as it was, but the edit makes the window offer
    // its completions once more.
    Type(terminal, QStringLiteral(" "));
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(Pane(terminal, "EditDisplay"), &backspace);
    ASSERT_TRUE(WaitUntil([&] { return terminal->CompletionPopup()->isVisible(); }));
    Screenshot(QStringLiteral("terminal-completion"), nullptr, {terminal->CompletionPopup()});
    terminal->CompletionPopup()->hide();

    // A group menu of the helper tool bar.
    auto* bar = terminal->findChild<QToolBar*>(QStringLiteral("ToolBarCmdHelper"));
    QAction* motion = nullptr;
    // The group is found by the action's data, which does not depend on the text shown on the
    // button.
    for (QAction* action : bar->actions())
        if (action->data().toString() == QLatin1String("motion")) motion = action;
    ASSERT_NE(motion, nullptr);
    // Armed before the trigger, since a menu running its own event loop holds trigger() until it
    // is closed. The callback runs inside that loop, takes the picture and closes the menu so that
    // the test can go on.
    QTimer::singleShot(300, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        Screenshot(QStringLiteral("terminal-helper-menu"), nullptr, {menu});
        menu->close();
    });
    motion->trigger();

    // The warning of a search that finds nothing.
    terminal->findChild<QLineEdit*>(QStringLiteral("EditFindText"))
        ->setText(QStringLiteral("NOWHERE"));
    // The answer is set up before the search because the warning is modal: the picture has to be
    // taken from inside the callback, and accepting the box lets the click handler return.
    Answerer().AnswerWith([&](QDialog* box) {
        Screenshot(QStringLiteral("terminal-find-warning"), nullptr, {box});
        box->accept();
    });
    terminal->on_ToolFindNext_clicked();
}

}  // namespace

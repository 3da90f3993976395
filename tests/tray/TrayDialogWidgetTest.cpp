// The tray dialog's menu, states and service calls, driven through the real menu signals
// with fake service exports.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tray/Dialog.h"

// The sanitizer build's leak checker reads this: fontconfig's configuration, loaded for the
// application font, is never freed while the application lives, and ours lives to the end.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

const QString kRunning = QStringLiteral(":/trayon.png");
const QString kStopped = QStringLiteral(":/trayoff.png");
using Calls = std::vector<std::string>;

// What the icon shows, comparable with a picture file.
QImage Picture(const QIcon& icon, const QSize& size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Picture(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class TrayDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One application for the whole program, never destroyed: Qt's offscreen platform does
        // not free its screen when the application goes, which the leak checker would report.
        static int argc = 1;
        static char name[] = "TrayDialogWidgetTest";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    void SetUp() override { dialog = std::make_unique<Dialog>(FakeCalls()); }

    TrayServiceCalls FakeCalls()
    {
        return {[this] {
                    calls.push_back("Start");
                    return std::int16_t{0};
                },
                [this] {
                    calls.push_back("Stop");
                    return std::int16_t{0};
                }};
    }

    QMenu* Menu() const { return dialog->TrayIcon().contextMenu(); }

    QAction* Action(const QString& text) const
    {
        for (QAction* action : Menu()->actions())
            if (action->text() == text) return action;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

    // Picks a menu item the way the user does: a click on the open menu, which disabled
    // items ignore.
    void Choose(const QString& text)
    {
        QMenu* menu = Menu();
        menu->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(Action(text)).center());
        menu->hide();
    }

    // Runs the event loop, does `step` in it, and returns the loop's result; a step that does
    // not end the loop yields kLoopNotEnded.
    static int RunLoopWith(const std::function<void()>& step)
    {
        QTimer stepTimer;
        QTimer fallback;
        for (QTimer* timer : {&stepTimer, &fallback})
            timer->setSingleShot(true);
        QObject::connect(&stepTimer, &QTimer::timeout, step);
        QObject::connect(&fallback, &QTimer::timeout, [] { QApplication::exit(kLoopNotEnded); });
        stepTimer.start(0);
        fallback.start(kFallbackMs);  // local timers: nothing of this run fires in a later one
        return QApplication::exec();
    }

    void ExpectRunning(bool running) const
    {
        const QString picture = running ? kRunning : kStopped;
        EXPECT_EQ(Picture(dialog->TrayIcon().icon(), Picture(picture).size()), Picture(picture))
            << "icon should be " << picture.toStdString();
        EXPECT_TRUE(dialog->TrayIcon().isVisible());
        EXPECT_EQ(Action(QStringLiteral("Start"))->isEnabled(), !running);
        EXPECT_EQ(Action(QStringLiteral("Stop"))->isEnabled(), running);
        EXPECT_TRUE(Action(QStringLiteral("Exit"))->isEnabled());
    }

    static constexpr int kLoopNotEnded = 99;
    static constexpr int kFallbackMs = 200;

    Calls calls;
    std::unique_ptr<Dialog> dialog;
};

TEST_F(TrayDialog, PicturesAreOursAndDistinct)
{
    const QImage running = Picture(kRunning);
    const QImage stopped = Picture(kStopped);
    ASSERT_FALSE(running.isNull());
    ASSERT_FALSE(stopped.isNull());
    EXPECT_NE(running, stopped);
}

TEST_F(TrayDialog, IsAHiddenDialogWithTheTrayMenu)
{
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->objectName(), QStringLiteral("Dialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(dialog->size(), QSize(400, 300));
    EXPECT_EQ(dialog->TrayIcon().toolTip(), QStringLiteral("Tervo Suite Tray Service"));

    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->parent(), dialog.get());
    const QList<QAction*> items = Menu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Start"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Exit"));
}

TEST_F(TrayDialog, MenuChoicesSetStatesAndCallTheService)
{
    const struct {
        const char* name;
        std::vector<const char*> choices;
        Calls callsAfterChoices;
        bool running;
    } cases[] = {
        {"launch", {}, {"Start"}, true},
        {"stop", {"Stop"}, {"Start", "Stop"}, false},
        {"stop, start", {"Stop", "Start"}, {"Start", "Stop", "Start"}, true},
        {"start while running is disabled", {"Start"}, {"Start"}, true},
        {"stop while stopped is disabled", {"Stop", "Stop"}, {"Start", "Stop"}, false},
        {"stop, start, stop", {"Stop", "Start", "Stop"}, {"Start", "Stop", "Start", "Stop"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.reset();
        calls.clear();
        dialog = std::make_unique<Dialog>(FakeCalls());
        for (const char* choice : c.choices)
            Choose(QString::fromLatin1(choice));
        EXPECT_EQ(calls, c.callsAfterChoices);
        ExpectRunning(c.running);

        // Leaving always stops the service, even when the menu already did.
        dialog.reset();
        Calls afterExit = c.callsAfterChoices;
        afterExit.push_back("Stop");
        EXPECT_EQ(calls, afterExit);
    }
}

TEST_F(TrayDialog, OnlyTheExactTextsAct)
{
    Choose(QStringLiteral("Stop"));
    calls.clear();
    for (const char* text : {"start", "START", "Start ", "stop", "exit", "Exit ", "Quit", ""}) {
        SCOPED_TRACE(text);
        QAction* stray = Menu()->addAction(QString::fromLatin1(text));
        EXPECT_EQ(RunLoopWith([stray] { stray->trigger(); }), kLoopNotEnded);
        EXPECT_TRUE(calls.empty());
        ExpectRunning(false);
    }
}

TEST_F(TrayDialog, ExitEndsTheLoopWithZeroAndLeavesTheStopToDestruction)
{
    EXPECT_EQ(RunLoopWith([this] { Choose(QStringLiteral("Exit")); }), 0);
    EXPECT_EQ(calls, Calls{"Start"});
    dialog.reset();
    EXPECT_EQ(calls, (Calls{"Start", "Stop"}));
}

TEST_F(TrayDialog, QuitRequestTakesTheMenusExitPath)
{
    QSignalSpy menuChoices(Menu(), &QMenu::triggered);
    EXPECT_EQ(RunLoopWith([this] { dialog->OnQuitRequested(); }), 0);
    ASSERT_EQ(menuChoices.count(), 1);
    EXPECT_EQ(menuChoices.at(0).at(0).value<QAction*>(), Action(QStringLiteral("Exit")));
    EXPECT_EQ(calls, Calls{"Start"});
}

}  // namespace

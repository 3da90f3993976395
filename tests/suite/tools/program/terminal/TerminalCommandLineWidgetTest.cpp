// The command line typed into the terminal pane: the display form and its mapping, the keys,
// the history, paste, repeat, Clear Terminal, and the message pane, interrupts and log.

#include "suite/tools/program/terminal/TerminalHarness.h"
#include "tools/program/terminal/InterruptText.h"
#include "tools/program/terminal/TerminalLog.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QSettings>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>

#include <algorithm>
#include <functional>

namespace {

using TerminalCommandLineWidgetTest = TerminalHarness;

TEST(TerminalDisplayTest, ControlCharactersShowInCaretFormAndMapBothWays)
{
    // The literal is split because a hex escape takes as many hex digits as follow: "\x12B" would
    // be one character. The command has five characters, A, 0x12, B, CR and C, and its display
    // form has six, since 0x12 takes two columns.
    const QString command = QStringLiteral("A\x12"
                                           "B\rC");
    EXPECT_EQ(ToolTerminal::CommandDisplayText(command), QStringLiteral("A^RB\nC"));
    // The length of 5 is passed so that the NUL gets into the string; the display form ends there
    // and "XX" is not shown.
    EXPECT_EQ(ToolTerminal::CommandDisplayText(QString::fromLatin1("TP\0XX", 5)),
              QStringLiteral("TP"));
    EXPECT_EQ(ToolTerminal::CommandDisplayText(QStringLiteral("\x1b")), QStringLiteral("^["));
    // index -> column
    const int columns[] = {-1, 0, 1, 3, 4, 5, 6, 6};
    // "B" at index 2 stands in column 3, because "^R" fills columns 1 and 2. Index -1 passes
    // through unchanged, and index 6, past the end, is held to the end column, 6.
    for (int index = -1; index <= 6; ++index)
        EXPECT_EQ(ToolTerminal::IndexToDisplayColumn(command, index), columns[index + 1]) << index;
    // column -> index; column 2 lies inside "^R" and maps behind it
    const int indexes[] = {-1, 0, 1, 2, 2, 3, 4, 5, 5};
    // Not a plain inverse of the loop above: columns 2 and 3 both give index 2, so a cursor cannot
    // rest between the caret and its letter. Column 7 is held to the end index, 5.
    for (int column = -1; column <= 7; ++column)
        EXPECT_EQ(ToolTerminal::DisplayColumnToIndex(command, column), indexes[column + 1])
            << column;
}

TEST_F(TerminalCommandLineWidgetTest, TypingShowsTheCommandBehindThePromptAndReturnSendsIt)
{
    Connect();
    // Connecting produces one data request of its own. Waiting for it first means that a later
    // count or back() speaks of the typed lines alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    Type(QStringLiteral("tp"));  // Cap Lock on
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("TP"));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":TP")));
    // Alt+L adds nothing to the command, and the "x" is taken away again by Backspace, so the line
    // is back at "TP" before the control characters are typed.
    Key(Qt::Key_L, QString(), Qt::AltModifier);
    Type(QStringLiteral("x"));
    Key(Qt::Key_Backspace);
    Key(Qt::Key_R, QStringLiteral("\x12"), Qt::ControlModifier);
    Key(Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);  // empty clipboard: typed
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":TP^R^V")));
    Key(Qt::Key_Home);
    Key(Qt::Key_Delete);     // at index 0
    Key(Qt::Key_Backspace);  // nothing before index 0
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("P\x12\x16"));
    Key(Qt::Key_End);
    Key(Qt::Key_Delete);  // at the end: the last character
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("P\x12"));
    Enter();
    // The raw byte 0x12 is sent, not the two characters "^R" that the pane shows, and Return adds
    // a carriage return to the data.
    EXPECT_EQ(DataRequests().back().Data, QByteArray("P\x12\r"));
    EXPECT_TRUE(m_terminal->CommandText().isEmpty());
    // The sent line stays in the pane in its caret form, and a new prompt opens the line below it.
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":P^R\n:")));
}

TEST_F(TerminalCommandLineWidgetTest, ControlATypesItselfBehindACommandAndSelectsOtherwise)
{
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    Key(Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);  // empty line: select all
    EXPECT_TRUE(Pane("EditDisplay")->textCursor().hasSelection());
    EXPECT_TRUE(m_terminal->CommandText().isEmpty());
    // Drops the selection made by select all; typing while text above the command line is selected
    // would have no effect.
    Key(Qt::Key_End);
    Type(QStringLiteral("TP"));
    Key(Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("TP\x01"));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral("TP^A")));
}

TEST_F(TerminalCommandLineWidgetTest, HistoryKeepsAHundredAndBrowsesBackToTheTypedLine)
{
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    // Sent oldest first, so Up meets them in the order CC, BB, AA.
    for (const char* line : {"AA", "BB", "CC"})
        Send(QLatin1String(line));
    Type(QStringLiteral("TP"));
    Key(Qt::Key_Up);
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("CC"));
    Key(Qt::Key_Up);
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("BB"));
    // From BB the first Down returns to CC, and the second leaves the history and brings back the
    // unsent "TP", which was put aside when browsing began.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("TP"));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":TP")));
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Enter();  // an empty line: sent, not kept, and the saved line is gone
    Key(Qt::Key_Up);
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("CC"));
    Key(Qt::Key_Down);
    EXPECT_TRUE(m_terminal->CommandText().isEmpty());

    // Alt+R repeats the last line and leaves what is typed.
    Type(QStringLiteral("X"));
    // Counted just before the key, so that exactly one request can be put down to Alt+R.
    const std::size_t before = DataRequests().size();
    Key(Qt::Key_R, QString(), Qt::AltModifier);
    EXPECT_EQ(DataRequests().size(), before + 1);
    EXPECT_EQ(DataRequests().back().Data, QByteArray("CC\r"));
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("X"));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":X")));

    Key(Qt::Key_Backspace);
    for (int i = 0; i < 98; ++i)
        Send(QStringLiteral("N%1").arg(i));
    // Three lines and 98 more make 101, one over the bound, so the oldest, "AA", has gone and "BB"
    // leads. The empty line and the Alt+R repeat added no entry; with either of them kept, a later
    // line would be first.
    EXPECT_EQ(m_terminal->History().size(), 100);
    EXPECT_EQ(m_terminal->History().first(), QStringLiteral("BB"));
}

TEST_F(TerminalCommandLineWidgetTest, APasteOfThreeLinesSendsTwoAndKeepsTheThird)
{
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    // CR LF and a bare LF both end a pasted line. "RP" has no line end behind it and therefore
    // stays on the command line, unsent.
    QApplication::clipboard()->setText(QStringLiteral("TP\r\nTD\nRP"));
    Key(Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    const auto requests = DataRequests();
    // Request 0 belongs to the connection; 1 and 2 are the two complete lines. ASSERT is used
    // because the indexing below needs all three.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Data, QByteArray("TP\r"));
    EXPECT_EQ(requests[2].Data, QByteArray("TD\r"));
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("RP"));
    // A pasted line enters the history when it is sent, so "RP" is not there yet.
    EXPECT_EQ(m_terminal->History(), (QStringList{QStringLiteral("TP"), QStringLiteral("TD")}));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":TP\n:TD\n:RP")))
        << TerminalText().toStdString();
}

TEST_F(TerminalCommandLineWidgetTest, ClearTerminalKeepsThePromptAndTheTypedCommand)
{
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    Send(QStringLiteral("AA"));
    Type(QStringLiteral("TP"));
    m_terminal->findChild<QAction*>(QStringLiteral("actionClearTerminal"))->trigger();
    // The earlier "AA" line is gone. The "X" typed next must land behind "TP", which shows that
    // the command and the cursor still agree with the rewritten pane.
    EXPECT_EQ(TerminalText(), QStringLiteral(":TP"));
    Type(QStringLiteral("X"));
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("TPX"));
}

// Opens a context menu, notes its entries, and chooses the one named (none: just closes it).
QStringList ChooseFromMenu(const std::function<void()>& open, const QString& choice)
{
    QStringList entries;
    // Armed before open() because open() is expected to run the menu's own event loop: the zero
    // timer fires inside that loop, while the menu is up. The captures by reference rely on this
    // too, since the locals must still be alive when the lambda runs.
    QTimer::singleShot(0, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        auto* menu = qobject_cast<QMenu*>(popup);
        // With no menu on screen the list stays empty, and the caller's comparison with the
        // expected entries fails.
        if (!menu) return;
        for (QAction* action : menu->actions())
            entries << action->text();
        // The entries were noted in the loop above, before the choice acts, so the returned list
        // shows the menu as it was opened and not as the chosen entry leaves things.
        for (QAction* action : menu->actions())
            if (action->text() == choice) action->trigger();
        // Closes the menu whether or not an entry matched, so that open() can return.
        menu->close();
    });
    open();
    return entries;
}

TEST_F(TerminalCommandLineWidgetTest, TheContextMenusCopyOnlyASelectionAndClearTheirPane)
{
    // Scripts the answer to the command: the value on its own line, then the next prompt.
    Reply("MG 5\r", "5\r\n:");
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    Send(QStringLiteral("MG 5"));
    Type(QStringLiteral("TP"));
    m_terminal->OnEvtMessage(0, QStringLiteral("AXIS A STOPPED\r\n"));
    QTextEdit* terminal = Pane("EditDisplay");
    QTextEdit* messages = Pane("EditEvent");
    auto openTerminalMenu = [&] { m_terminal->OnCommandCustomeMenu(QPoint(5, 5)); };
    auto openMessageMenu = [&] { m_terminal->OnEventCustomeMenu(QPoint(5, 5)); };
    // The two lists differ only in "Copy", which is offered when the pane has a selection.
    const QStringList withoutSelection = {QStringLiteral("Select All"),
                                          QStringLiteral("Clear Window")};
    const QStringList withSelection = {QStringLiteral("Select All"), QStringLiteral("Copy"),
                                       QStringLiteral("Clear Window")};

    EXPECT_EQ(ChooseFromMenu(openTerminalMenu, QString()), withoutSelection);
    // Block 0 is the sent line ":MG 5", block 1 the reply "5", and the command being typed stands
    // below. The cursor starts at the beginning of the block and is stretched to its end, which
    // selects the reply alone.
    QTextCursor reply(terminal->document()->findBlockByNumber(1));
    reply.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    terminal->setTextCursor(reply);
    ASSERT_EQ(reply.selectedText(), QStringLiteral("5"));
    EXPECT_EQ(ChooseFromMenu(openTerminalMenu, QStringLiteral("Copy")), withSelection);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("5"));

    // The terminal pane's Clear Window, the cursor back on the last line, keeps the prompt and
    // what is being typed.
    terminal->moveCursor(QTextCursor::End);
    ChooseFromMenu(openTerminalMenu, QStringLiteral("Clear Window"));
    EXPECT_EQ(TerminalText(), QStringLiteral(":TP"));
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("TP"));

    // The menu opens without a selection, hence no "Copy", and only then does Select All make one.
    // The next opening of the same menu therefore lists "Copy".
    EXPECT_EQ(ChooseFromMenu(openMessageMenu, QStringLiteral("Select All")), withoutSelection);
    // selectedText() gives a paragraph break as U+2029, not as "\n"; the CR LF at the end of the
    // message left one such break.
    EXPECT_EQ(messages->textCursor().selectedText(),
              QStringLiteral("AXIS A STOPPED") + QChar(QChar::ParagraphSeparator));
    EXPECT_EQ(ChooseFromMenu(openMessageMenu, QStringLiteral("Clear Window")), withSelection);
    EXPECT_TRUE(MessageText().isEmpty());
    // Clearing one pane must not touch the other.
    EXPECT_EQ(TerminalText(), QStringLiteral(":TP"));
}

TEST_F(TerminalCommandLineWidgetTest, ControlAndAltKeysCopyCutFindOrTriggerTheirActions)
{
    Reply("MG 5\r", "5\r\n:");
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));

    // Alt + letter: the tool bar's actions, nothing typed. A transfer's file dialog is
    // cancelled.
    const struct {
        Qt::Key key;
        const char* action;
        const char* dialog;
    } altRows[] = {{Qt::Key_A, "actionArrayDownload", "Open Array File"},
                   {Qt::Key_D, "actionProgramDownload", "Open Program File"},
                   {Qt::Key_Q, "actionArrayUpload", "Save Array File"},
                   {Qt::Key_U, "actionProgramUpload", "Save Program File"},
                   {Qt::Key_L, "actionCapLock", nullptr}};
    for (const auto& row : altRows) {
        auto* action = m_terminal->findChild<QAction*>(QLatin1String(row.action));
        ASSERT_NE(action, nullptr) << row.action;
        QSignalSpy triggered(action, &QAction::triggered);
        // Taken anew for each row, because the answerer's records add up over the loop.
        const int dialogs = m_answerer.Records().size();
        // The answer has to be set before the key, since the dialog opens and is answered while
        // the key is being handled.
        if (row.dialog) m_answerer.AnswerWith([](QDialog* dialog) { dialog->reject(); });
        Key(row.key, QString(), Qt::AltModifier);
        EXPECT_EQ(triggered.count(), 1) << row.action;
        EXPECT_TRUE(m_terminal->CommandText().isEmpty()) << row.action;
        // An exact count: a transfer opens one dialog and no second one, and Cap Lock opens none.
        ASSERT_EQ(m_answerer.Records().size(), dialogs + (row.dialog ? 1 : 0)) << row.action;
        if (row.dialog) {
            EXPECT_EQ(m_answerer.Records().last().title, QLatin1String(row.dialog));
        }
    }
    auto* capLock = m_terminal->findChild<QAction*>(QStringLiteral("actionCapLock"));
    // The last row of the loop toggled Cap Lock from on to off, and the next Alt+L turns it on
    // again.
    EXPECT_FALSE(capLock->isChecked());
    Key(Qt::Key_L, QString(), Qt::AltModifier);
    EXPECT_TRUE(capLock->isChecked());

    // Control + C, X and F behind a command, nothing selected: typed as control characters.
    Type(QStringLiteral("T"));
    Key(Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
    Key(Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
    Key(Qt::Key_F, QStringLiteral("\x06"), Qt::ControlModifier);
    EXPECT_EQ(m_terminal->CommandText(), QStringLiteral("T\x03\x18\x06"));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":T^C^X^F")));
    auto* dock = m_terminal->findChild<QDockWidget*>(QStringLiteral("DockFind"));
    EXPECT_TRUE(dock->isHidden());
    // Sends the line and so empties the command; further down, Control+F opens the find dock only
    // because nothing is typed.
    Enter();

    // Control + C with a selection copies it; the command line is left alone.
    Send(QStringLiteral("MG 5"));
    QTextEdit* pane = Pane("EditDisplay");
    // The last block is the new prompt, so the one before it holds the reply.
    QTextCursor reply(pane->document()->lastBlock().previous());
    reply.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    pane->setTextCursor(reply);
    Key(Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("5"));
    EXPECT_TRUE(m_terminal->CommandText().isEmpty());

    // Control + F on an empty line: the find dock, the selection to look for.
    Key(Qt::Key_F, QStringLiteral("\x06"), Qt::ControlModifier);
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(m_terminal->findChild<QLineEdit*>(QStringLiteral("EditFindText"))->text(),
              QStringLiteral("5"));

    // Control + X with a selection inside the typed command: copied and cut from it. (Typing
    // while a line above is selected does nothing: the selection goes first.)
    pane->moveCursor(QTextCursor::End);
    Type(QStringLiteral("MG 7"));
    QTextCursor typed = pane->textCursor();
    typed.movePosition(QTextCursor::End);
    // One step left from the end with the anchor kept selects just the "7", the last character
    // typed.
    typed.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    pane->setTextCursor(typed);
    Key(Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("7"));
    // Polled rather than checked once, so the test also holds if the command catches up with the
    // pane only after events have run. The blank behind "MG" must survive the cut.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_terminal->CommandText() == QLatin1String("MG "); }, kWaitMs))
        << m_terminal->CommandText().toStdString();
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral(":MG ")));
}

TEST_F(TerminalCommandLineWidgetTest, AutoRepeatResendsUntilUnchecked)
{
    SetSettings([](ToolSettings& s) { s.TerminalAutoRepeatTime = 0; });  // kept to 10 ms
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    // Gives the repeat a line to resend. It is request 1, behind the connection's request 0, so
    // the repeats begin at index 2.
    Send(QStringLiteral("TP"));
    auto* repeat = m_terminal->findChild<QAction*>(QStringLiteral("actionAutoRepeat"));
    repeat->trigger();
    // Five requests mean at least three repeats, enough to show that it goes on and does not fire
    // just once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() >= 5; }, kWaitMs));
    repeat->trigger();
    const std::size_t sent = DataRequests().size();
    // About ten periods of 10 ms: a timer still running would have sent more by then.
    QTest::qWait(100);
    EXPECT_EQ(DataRequests().size(), sent);
    for (std::size_t i = 2; i < sent; ++i)
        EXPECT_EQ(DataRequests()[i].Data, QByteArray("TP\r"));

    // A lost connection switches it off by itself.
    repeat->trigger();
    // The event is handed straight to its handler, so no real connection has to be broken. The
    // action is watched because its unchecking may come only once events run.
    m_terminal->OnEvtGeneric(2063, 0, 0, QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !repeat->isChecked(); }, kWaitMs));
}

TEST(TerminalInterruptTest, EveryStatusHasItsText)
{
    // The rows pin the edges of each group. D0 to D7 name the axes A to H, so D3 is D; E5 and EC
    // carry the input number in the low digit, 5 and 12; F4 and FC do the same, with the number
    // padded to two places. DA has an empty text. A status without a text is shown in hexadecimal
    // as a whole, 0x1c3, while 0x1F4 reads like 0xF4: the low byte picks the text, but the
    // fallback keeps the higher bits.
    const struct {
        long status;
        const char* text;
    } rows[] = {
        {0xC0, "EI bit 10, Limit switch _LFn = 0 (rearm required)"},
        {0xC8, "EI bit 9, Excess position error _TEn >= _ERn (rearm required)"},
        {0xD0, "EI bit 0, Axis A profiled motion complete _BGA = 0"},
        {0xD3, "EI bit 3, Axis D profiled motion complete _BGD = 0"},
        {0xD7, "EI bit 7, Axis H profiled motion complete _BGH = 0"},
        {0xD8, "EI bit 8, All axes profiled motion complete _BGI = 0"},
        {0xD9, "EI bit 11, Watchdog timer"},
        {0xDA, ""},
        {0xDB, "EI bit 13, Application program stopped _XQn = -1"},
        {0xE5, "EI bit 15, Digital input 5 is low @IN[5] = 0 (rearm required)"},
        {0xEC, "EI bit 15, Digital input 12 is low @IN[12] = 0 (rearm required)"},
        {0xF4, "UI 4"},
        {0xFC, "UI12"},
        {0xC3, "Interrupt: 0xc3"},
        {0xDC, "Interrupt: 0xdc"},
        {0x1C3, "Interrupt: 0x1c3"},
        {0x1F4, "UI 4"},
    };
    // std::hex only changes how the status is printed when a row fails.
    for (const auto& row : rows)
        EXPECT_EQ(InterruptText(row.status), QLatin1String(row.text)) << std::hex << row.status;
}

TEST_F(TerminalCommandLineWidgetTest, MessagesAndInterruptsGoToTheMessagePaneAndTheLog)
{
    const QString chosen = m_sandbox.Root() + QStringLiteral("/term.txt");
    m_answerer.AnswerWith([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        files->selectFile(chosen);
        // QFileDialog declares done() protected, so it is called by name through the meta-object.
        // This also goes round the checks that accept() makes on the chosen file.
        QMetaObject::invokeMethod(files, "done", Q_ARG(int, QDialog::Accepted));
    });
    auto* log = m_terminal->findChild<QAction*>(QStringLiteral("actionLogToFile"));
    // The dialog is opened and answered within this call, so logging has begun when it returns.
    log->setChecked(true);
    ASSERT_TRUE(m_terminal->IsLogging());

    // The log drops the leading blank and ends the entry with a line end of its own, although the
    // reply stops at the prompt. As each LF is written as CR LF, the reply's own CR LF comes out
    // as CR CR LF.
    m_terminal->OnInsertReply(QStringLiteral(" 1, 2\r\n:"));
    // Without a line end of its own, "Hello" is joined by "World" in the pane, yet the log gives
    // the two a line each.
    m_terminal->OnEvtMessage(0, QStringLiteral("Hello"));
    m_terminal->OnEvtMessage(0, QStringLiteral("World\r\n"));
    // This status has an empty text, so neither the pane nor the log gets a line for it.
    m_terminal->OnEvtInterrupt(0, 0xDA);
    m_terminal->OnEvtInterrupt(0, 0xF4);
    // The pane keeps both characters. The log is Latin-1: the e with its accent becomes the byte
    // 0xE9, and the euro sign, which has no place there, a "?".
    m_terminal->OnEvtMessage(0, QStringLiteral("Caf\u00e9 \u20ac"));
    log->setChecked(false);
    EXPECT_FALSE(m_terminal->IsLogging());

    EXPECT_EQ(MessageText(), QStringLiteral("HelloWorld\nUI 4Caf\u00e9 \u20ac"));
    // The chosen name does not end in ".log", so that is added behind the whole name: "term.txt"
    // becomes "term.txt.log".
    QFile file(chosen + QStringLiteral(".log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1, 2\r\r\n:\r\n"
                                         "Event: Hello\r\n"
                                         "Event: World\r\r\n"
                                         "Event: UI 4\r\n"
                                         "Event: Caf\xe9 ?\r\n"));
}

TEST_F(TerminalCommandLineWidgetTest, AFullLogClosesItselfAndSaysSo)
{
    // Set before the window restores its settings and before logging starts, so that the small
    // limit applies to this log.
    SetSettings([](ToolSettings& s) { s.TerminalLogSize = 1; });
    m_terminal->RestoreWindowSettings(Profile(), 0, {}, false);
    const QString chosen = m_sandbox.Root() + QStringLiteral("/term.LOG");
    m_answerer.AnswerWith([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        files->selectFile(chosen);
        QMetaObject::invokeMethod(files, "done", Q_ARG(int, QDialog::Accepted));
    });
    auto* log = m_terminal->findChild<QAction*>(QStringLiteral("actionLogToFile"));
    log->setChecked(true);
    ASSERT_TRUE(m_terminal->IsLogging());
    const QString piece(1016, QLatin1Char('x'));  // 1024 characters with "Event: " and the line end
    // 1024 messages of 1024 characters make 1,048,576, exactly 1 MiB and not yet past it. The
    // 1025th crosses the limit and is still written; the limit takes effect at the message after
    // that.
    for (int i = 0; i < 1025; ++i)
        m_terminal->OnEvtMessage(0, piece + QLatin1Char('\n'));
    EXPECT_TRUE(m_terminal->IsLogging());  // the crossing write is made
    m_terminal->OnEvtMessage(0, QStringLiteral("one more\n"));
    EXPECT_FALSE(m_terminal->IsLogging());
    EXPECT_FALSE(log->isChecked());
    // The notice comes before the message that found the log full. That message still reaches the
    // pane, so nothing is lost on screen.
    EXPECT_TRUE(MessageText().endsWith(QStringLiteral("Log full - Log file closed\none more\n")));
    QFile file(chosen);  // the name kept as chosen
    // Larger than the limit, since the crossing write was let through; the CR LF line ends add a
    // further byte for each message.
    EXPECT_GT(file.size(), TerminalLog::kBytesPerMiB);
    EXPECT_FALSE(QFile::exists(chosen + QStringLiteral(".log")));
}

TEST_F(TerminalCommandLineWidgetTest, ALogThatCannotBeOpenedIsNotShownAsLogging)
{
    const QString folder = m_sandbox.Root() + QStringLiteral("/taken.log");
    // The folder holds the very name that results when ".log" is added to the choice, so opening
    // it as a file must fail.
    ASSERT_TRUE(QDir().mkpath(folder));  // the name chosen is "taken"
    m_answerer.AnswerWith([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        files->selectFile(m_sandbox.Root() + QStringLiteral("/taken"));
        QMetaObject::invokeMethod(files, "done", Q_ARG(int, QDialog::Accepted));
    });
    auto* log = m_terminal->findChild<QAction*>(QStringLiteral("actionLogToFile"));
    log->setChecked(true);
    // The failed open switches the action off again within setChecked(), so the tool bar does not
    // claim a log that is not being written.
    EXPECT_FALSE(log->isChecked());
    EXPECT_FALSE(m_terminal->IsLogging());
    EXPECT_TRUE(MessageText().contains(QStringLiteral("Unable to open log file ") + folder));
}

TEST_F(TerminalCommandLineWidgetTest, ABurstOfLinesLeavesBothPanesShowingTheNewest)
{
    m_terminal->resize(700, 500);
    // The panes need a real size and layout, or the scroll bar range and the cursor rectangle
    // checked below would mean nothing.
    m_terminal->show();
    // A selection reaching the end is given up for the new line, as any other selection is.
    m_terminal->OnEvtMessage(0, QStringLiteral("first\r\n"));
    Pane("EditEvent")->selectAll();
    for (int i = 0; i < 300; ++i) {
        m_terminal->OnEvtInterrupt(0, 0xF4);
        // The data ends in a NUL, as a C string does, and the pane must not show it. Interrupts
        // fill the message pane in the same loop, so both panes grow together.
        m_terminal->OnEvtGeneric(2050, 0, 0, "stray " + QByteArray::number(i) + "\r\n" + '\0');
    }
    for (const char* name : {"EditDisplay", "EditEvent"}) {
        QTextEdit* pane = Pane(name);
        EXPECT_TRUE(pane->textCursor().atEnd()) << name;
        EXPECT_FALSE(pane->textCursor().hasSelection()) << name;
        // Proves that the text is taller than the pane. If everything fitted, the check that the
        // cursor is in view would pass without any scrolling.
        EXPECT_GT(pane->verticalScrollBar()->maximum(), 0) << name;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return pane->viewport()->rect().contains(pane->cursorRect()); }, kWaitMs))
            << name;
    }
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral("stray 299\n")));
}

TEST_F(TerminalCommandLineWidgetTest, ThePanesAreTrimmedToTheirBounds)
{
    QTextEdit* terminal = Pane("EditDisplay");
    QTextEdit* messages = Pane("EditEvent");
    // Joined without a line end at the tail, so the pane holds exactly as many paragraphs as asked
    // for, with the texts 0 to paragraphs - 1.
    auto fill = [](QTextEdit* pane, int paragraphs) {
        QStringList lines;
        for (int i = 0; i < paragraphs; ++i)
            lines << QString::number(i);
        pane->setPlainText(lines.join(QLatin1Char('\n')));
    };
    auto tick = [&] {
        // Any timer of the window trims (id 0 is the main window's own idle separator timer).
        QTimerEvent event(987654);
        // sendEvent() delivers before it returns, so the counts can be checked without waiting.
        QApplication::sendEvent(m_terminal.get(), &event);
    };
    // Exactly at the bounds nothing is cut; one paragraph more sets off the trimming below.
    fill(terminal, 10000);
    fill(messages, 8000);
    tick();
    EXPECT_EQ(terminal->document()->blockCount(), 10000);
    EXPECT_EQ(messages->document()->blockCount(), 8000);
    fill(terminal, 10001);
    fill(messages, 8001);
    tick();
    // The cut goes well below the bound, so the next lines do not each cause another one. 10001
    // paragraphs less 7000 drops the 3001 numbered 0 to 3000, and "3001" comes first. The message
    // pane drops 3001 as well, from 8001 down to 5000.
    EXPECT_EQ(terminal->document()->blockCount(), 7000);
    EXPECT_EQ(terminal->document()->firstBlock().text(), QStringLiteral("3001"));
    EXPECT_EQ(messages->document()->blockCount(), 5000);
    EXPECT_EQ(messages->document()->lastBlock().text(), QStringLiteral("8000"));
}

TEST_F(TerminalCommandLineWidgetTest, AnAdditionPastTheBoundCutsThePaneBackAtOnce)
{
    // A flood adds tens of thousands of lines between two timer events: each pane is held to
    // its bound as lines come, not only when the timer next fires.
    const struct {
        const char* pane;
        int filled;
        std::function<void(ToolTerminal&)> add;
        int paragraphs;
        const char* first;
        const char* last;
    } rows[] = {
        {"EditDisplay", 9999, [](ToolTerminal& t) { t.OnInsertReply(QStringLiteral("r")); }, 10000,
         "0", "r"},
        {"EditDisplay", 10000, [](ToolTerminal& t) { t.OnInsertReply(QStringLiteral("r")); }, 7000,
         "3001", "r"},
        {"EditDisplay", 10000,
         [](ToolTerminal& t) { t.OnEvtGeneric(2050, 0, 0, QByteArray("u\0", 2)); }, 7000, "3001",
         "u"},
        {"EditEvent", 7999, [](ToolTerminal& t) { t.OnEvtInterrupt(0, 0xF4); }, 8000, "0", "UI 4"},
        {"EditEvent", 8000, [](ToolTerminal& t) { t.OnEvtInterrupt(0, 0xF4); }, 5000, "3001",
         "UI 4"},
        {"EditEvent", 8000, [](ToolTerminal& t) { t.OnEvtMessage(0, QStringLiteral("m\r\nn")); },
         5000, "3001", "n"},
    };
    // A reply or an interrupt starts a paragraph of its own when the last line is unfinished: 9999
    // and one make 10000, which is allowed, while 10000 and one make 10001, cut to 7000. A message
    // goes on behind the last line instead. "m" therefore joins "7999" and only "n" is new, which
    // gives 8001 and a cut to 5000 with "3001" first; two new paragraphs would have left "3002"
    // there.
    for (const auto& row : rows) {
        QTextEdit* pane = Pane(row.pane);
        QStringList lines;
        for (int i = 0; i < row.filled; ++i)
            lines << QString::number(i);
        pane->setPlainText(lines.join(QLatin1Char('\n')));
        row.add(*m_terminal);
        const QTextDocument* document = pane->document();
        EXPECT_EQ(document->blockCount(), row.paragraphs) << row.pane << " " << row.filled;
        EXPECT_EQ(document->firstBlock().text(), QLatin1String(row.first)) << row.pane;
        EXPECT_EQ(document->lastBlock().text(), QLatin1String(row.last)) << row.pane;
        // The cut removes text at the top, and the cursor must still stand behind the newest line.
        EXPECT_TRUE(pane->textCursor().atEnd()) << row.pane;
    }
}

TEST_F(TerminalCommandLineWidgetTest, WindowSettingsAreSavedAndRestoredPerWindow)
{
    m_terminal->findChild<QAction*>(QStringLiteral("actionCapLock"))->setChecked(false);
    // The window index counts from 0 but the stored group from 1, so index 1 is found under
    // "Windows/2" below.
    m_terminal->SaveWindowSettings(Profile(), 1, {ConnectionEntry(), ConnectionEntry()}, true);
    QSettings settings(m_sandbox.SettingsFile(), QSettings::IniFormat);
    for (const char* key :
         {"SpliterGeometry", "SpliterState", "CapLock", "AutoComplete", "VxrHelp"})
        EXPECT_TRUE(
            settings.contains(QStringLiteral("Default/Terminal/Windows/2/") + QLatin1String(key)))
            << key;
    EXPECT_EQ(settings.value(QStringLiteral("Default/Terminal/Windows/2/CapLock")).toString(),
              QStringLiteral("false"));

    ToolTerminal other;
    auto* helper = other.findChild<QAction*>(QStringLiteral("actionVXRHelper"));
    // Switched off beforehand, so that the restore from the saved entry, where it was on, makes a
    // visible change.
    helper->setChecked(false);
    other.RestoreWindowSettings(Profile(), 5, {}, true);  // no entry: actions kept
    EXPECT_FALSE(helper->isChecked());
    // The same index that was saved, read by another window: Cap Lock comes back off and the
    // helper on.
    other.RestoreWindowSettings(Profile(), 1, {}, true);
    EXPECT_FALSE(other.findChild<QAction*>(QStringLiteral("actionCapLock"))->isChecked());
    EXPECT_TRUE(helper->isChecked());
    EXPECT_FALSE(other.findChild<QAction*>(QStringLiteral("actionLogToFile"))->isChecked());

    SetSettings([](ToolSettings& s) {
        s.EnableAutoComplete = false;
        s.EnableVxrHelper = false;
    });
    // With false as the last argument the two helper actions follow the tool settings. The saved
    // entry for this window still has the helper switched on, so its being off here cannot have
    // come from there.
    other.RestoreWindowSettings(Profile(), 1, {}, false);
    EXPECT_FALSE(other.findChild<QAction*>(QStringLiteral("actionVXRAutoComplete"))->isChecked());
    EXPECT_FALSE(helper->isChecked());
    // Sets both actions directly, without a saved entry or the tool settings, which still say off.
    other.ApplyHelperOptions(true, true);
    EXPECT_TRUE(other.findChild<QAction*>(QStringLiteral("actionVXRAutoComplete"))->isChecked());
    EXPECT_TRUE(helper->isChecked());
}

TEST_F(TerminalCommandLineWidgetTest, FindWrapsAndWarnsWhenNothingMatches)
{
    m_terminal->show();
    QTextEdit* pane = Pane("EditDisplay");
    pane->setPlainText(QStringLiteral("alpha\nbeta\nAlphabet\n:"));
    // Starts from the bottom, so the first forward search finds nothing below and has to wrap.
    pane->moveCursor(QTextCursor::End);
    auto* dock = m_terminal->findChild<QDockWidget*>(QStringLiteral("DockFind"));
    auto* text = m_terminal->findChild<QLineEdit*>(QStringLiteral("EditFindText"));
    auto* next = m_terminal->findChild<QAction*>(QStringLiteral("actionFind"));
    ASSERT_TRUE(dock->isHidden());
    m_terminal->on_ToolFindNext_clicked();  // a hidden dock is only shown
    EXPECT_FALSE(dock->isHidden());
    Q_UNUSED(next);

    text->setText(QStringLiteral("alpha"));
    m_terminal->on_ToolFindNext_clicked();  // wraps to the top
    EXPECT_EQ(pane->textCursor().selectionStart(), 0);
    m_terminal->on_ToolFindNext_clicked();  // case-insensitive: "Alpha" of "Alphabet"
    EXPECT_EQ(pane->textCursor().selectedText(), QStringLiteral("Alpha"));
    // Whole words rule out the "Alpha" inside "Alphabet", which leaves "alpha" on the first line
    // as the only match.
    m_terminal->findChild<QCheckBox*>(QStringLiteral("CheckFindWord"))->setChecked(true);
    m_terminal->on_ToolFindPrev_clicked();  // backward, whole words: back to "alpha"
    EXPECT_EQ(pane->textCursor().selectionStart(), 0);

    const int before = pane->textCursor().position();
    text->setText(QStringLiteral("gamma"));
    // Set before the click, because the warning is shown and answered while the click is being
    // handled.
    m_answerer.AnswerWithButton(QStringLiteral("OK"));
    m_terminal->on_ToolFindNext_clicked();
    // One dialog in all: the searches above, the wrapping one included, showed none.
    ASSERT_EQ(m_answerer.Records().size(), 1);
    EXPECT_EQ(m_answerer.Records().first().title, QStringLiteral("Find Text"));
    EXPECT_EQ(m_answerer.Records().first().text,
              QStringLiteral("Search string \"gamma\" not found!"));
    // A search that fails must not leave the cursor where the wrapped search ended.
    EXPECT_EQ(pane->textCursor().position(), before);
}

TEST_F(TerminalCommandLineWidgetTest, TheTypedLineIsColouredBehindItsPrompt)
{
    ControllerInfo controller;
    controller.codeSet = QStringLiteral("CS_MOTION");
    CommandNameSet names;
    names.Reload(QStringLiteral("CS_MOTION"));
    m_terminal->SetViewState(CTervoTool::ViewShown);
    m_terminal->SetDeviceInfo(controller, names);
    // The names passed to SetDeviceInfo() have to reach the window before any line can be
    // coloured, so their code set is awaited.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !m_terminal->TerminalNames().codeSet.isEmpty(); }, kWaitMs));
    QTextEdit* pane = Pane("EditDisplay");
    // Replaces the whole pane and returns the format ranges of its last line, the one treated as
    // the command line.
    auto formatsOf = [&](const QString& line) {
        pane->setPlainText(line);
        return pane->document()->lastBlock().layout()->formats();
    };
    const auto plain = formatsOf(QStringLiteral("TP"));
    ASSERT_FALSE(plain.isEmpty());
    const auto prompted = formatsOf(QStringLiteral(":> TP"));
    ASSERT_EQ(prompted.size(), plain.size());
    // ":> " is three characters long, so every range starts three columns further right than in
    // the bare line. The command is thus recognised apart from its prompt.
    for (int i = 0; i < plain.size(); ++i)
        EXPECT_EQ(prompted[i].start, plain[i].start + 3);
    // A prompt with nothing behind it gives no range, so the prompt itself stays uncoloured.
    EXPECT_TRUE(formatsOf(QStringLiteral(":? ")).isEmpty());
    EXPECT_TRUE(formatsOf(QString()).isEmpty());
    const auto comment = formatsOf(QStringLiteral(":REM a remark"));
    ASSERT_FALSE(comment.isEmpty());
    // ":REM a remark" is one prompt character and twelve of comment, so the last range must end at
    // column 13.
    EXPECT_EQ(comment.last().start + comment.last().length, 13);  // to the end of the line
}

}  // namespace

namespace {

// Counts the window's device-information reloads, so a test knows one has happened even when
// it changed nothing.
class ReloadCountingTerminal : public ToolTerminal
{
public:
    int reloads = 0;

protected:
    // The base class reloads first and the count goes up afterwards, so whoever sees the new count
    // finds the names already settled.
    void OnReloadCurrentDeviceInfo() override
    {
        ToolTerminal::OnReloadCurrentDeviceInfo();
        ++reloads;
    }
};

// An operator no shipped code set has.
const CommandEntry Extra(CommandTypeOperator, QStringLiteral("ZQ"), QStringLiteral("ZQ"),
                         QStringLiteral("d"), QStringLiteral("ZQ"), QString(),
                         QStringLiteral("motion"), QString(), QStringLiteral("ZQ"), QString(),
                         QString(), true, true, true, 0, 0, QString());

// Entries without the command flag are left out of the typed names, so this is the size expected
// of a typed list made from the given one.
int CommandEntries(const QList<CommandEntry>& entries)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const CommandEntry& entry) { return entry.command; }));
}

// Compares the whole key with its letter case.
bool HasKey(const QList<CommandEntry>& entries, const char* key)
{
    return std::any_of(entries.begin(), entries.end(), [key](const CommandEntry& entry) {
        return entry.key == QLatin1String(key);
    });
}

TEST(TerminalNameSetWidgetTest, AnotherCodeSetRebuildsTheTypedNamesTheSameOneKeepsThem)
{
    EnsureWidgetApplication();
    // Declared before the terminal and so destroyed after it: the window lives wholly within the
    // sandbox.
    ProfileSandbox sandbox;
    ReloadCountingTerminal terminal;
    terminal.SetViewState(CTervoTool::ViewShown);
    // Hands over the device information and waits up to five seconds for the reload that follows.
    // The names themselves could not serve as the signal, since with an unchanged code set they
    // are meant to stay the same. False means that no reload was seen.
    auto reload = [&](const QString& codeSet, const CommandNameSet& names) {
        ControllerInfo controller;
        controller.codeSet = codeSet;
        const int before = terminal.reloads;
        terminal.SetDeviceInfo(controller, names);
        return QTest::qWaitFor([&] { return terminal.reloads > before; }, 5000);
    };

    CommandNameSet motion;
    motion.Reload(QStringLiteral("CS_MOTION"));
    // Makes sure that the keyword is in the source list, as its absence from the typed names would
    // otherwise prove nothing.
    ASSERT_TRUE(HasKey(motion.keywords, "REM"));  // written in programs, never typed
    ASSERT_TRUE(reload(motion.codeSet, motion));
    const CommandNameSet& typed = terminal.TerminalNames();
    EXPECT_EQ(typed.codeSet, motion.codeSet);
    EXPECT_FALSE(HasKey(typed.keywords, "REM"));
    EXPECT_FALSE(HasKey(typed.keywords, "NO"));
    EXPECT_TRUE(HasKey(typed.keywords, "IF"));
    // The filter has to work on all five lists, and the sizes also show that no entry that can be
    // typed was lost.
    EXPECT_EQ(typed.keywords.size(), CommandEntries(motion.keywords));
    EXPECT_EQ(typed.operators.size(), CommandEntries(motion.operators));
    EXPECT_EQ(typed.functions.size(), CommandEntries(motion.functions));
    EXPECT_EQ(typed.operands.size(), CommandEntries(motion.operands));
    EXPECT_EQ(typed.subroutines.size(), CommandEntries(motion.subroutines));

    // The same code set again, its lists changed: the typed names are left as they were.
    CommandNameSet changed = motion;
    changed.operators.append(Extra);
    const int operatorsBefore = terminal.TerminalNames().operators.size();
    // A reload does take place here; what must not happen is that the changed list is taken over.
    // The code set alone decides, even though its operators now differ.
    ASSERT_TRUE(reload(changed.codeSet, changed));
    EXPECT_EQ(terminal.TerminalNames().operators.size(), operatorsBefore);
    EXPECT_FALSE(HasKey(terminal.TerminalNames().operators, "ZQ"));

    // Another code set: rebuilt from its own entries.
    CommandNameSet other;
    other.Reload(QStringLiteral("CS_RIO"));
    // If both sets carried the same code set, the names would rightly be kept and the checks below
    // would have no rebuild to look at.
    ASSERT_NE(other.codeSet, motion.codeSet);
    // With the extra operator added here too, finding "ZQ" shows that the names come from the
    // entries passed in and not from a list loaded anew by code set.
    other.operators.append(Extra);
    ASSERT_TRUE(reload(other.codeSet, other));
    EXPECT_EQ(terminal.TerminalNames().codeSet, other.codeSet);
    EXPECT_TRUE(HasKey(terminal.TerminalNames().operators, "ZQ"));
    EXPECT_EQ(terminal.TerminalNames().operators.size(), CommandEntries(other.operators));
    EXPECT_EQ(terminal.TerminalNames().keywords.size(), CommandEntries(other.keywords));
}

}  // namespace

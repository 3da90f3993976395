/*
 * Runs an interactive command window. Keys edit m_command, whose display form is redrawn as the
 * tail of EditDisplay; Return sends the command as its TerminalSendPlan says and appends the
 * reply. m_oldDisplay is the tail now on screen and m_editPosition the place in the command,
 * negative when the cursor is elsewhere; code that changes one must keep the others in step. Key
 * edits run with m_trackCursor off and finish in OnCursorChanged, which works the position out
 * again. Controller messages and interrupts go to EditEvent. Transfers hand their files to the
 * worker and report failures in message boxes.
 */
#include "tools/program/terminal/ToolTerminal.h"

#include "ui_ToolTerminal.h"

#include "tools/program/common/ArrayTablePreparation.h"
#include "tools/program/common/AsyncTransfer.h"
#include "tools/program/common/CompletionEngine.h"
#include "tools/program/common/CompressorSetup.h"
#include "tools/program/common/TransferReport.h"
#include "tools/program/editor/CActionPopInsert.h"
#include "tools/program/common/HelperGroupMenus.h"
#include "tools/program/terminal/InterruptText.h"
#include "tools/program/terminal/TerminalSendPlan.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/transfer/CProcCommand.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "data/commands/HelpRequestText.h"
#include "framework/CHelpLauncher.h"
#include "framework/ToolKind.h"
#include "language/highlight/HighlightFormat.h"
#include "language/helper/DialogVxrHelper.h"
#include "settings/ProfileFolders.h"
#include "settings/SettingsAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

namespace {

// Client events the Terminal reacts to.
constexpr TervoEvent kEventUnsolicited = 2050;
constexpr TervoEvent kEventResetting = 2059;
constexpr TervoEvent kEventResetDone = 2060;
constexpr TervoEvent kEventMasterResetting = 2061;
constexpr TervoEvent kEventMasterResetDone = 2062;
constexpr TervoEvent kEventConnectionEnded = 2063;

// Also looked for in the pane's text: OnCursorChanged and MoveCursor take a '^' just left of the
// cursor as the first half of a control character.
const QChar kCaret = QLatin1Char('^');
// Part of the settings path, so saving and restoring a window must use the same word.
const QString kSettingsTool = QStringLiteral("Terminal");
const QString kHelpTopic = QStringLiteral("MENU:TERMINAL");
const QString kCommunicationDisabled = QStringLiteral("Communication to device is disabled");

// Text up to its first NUL byte, as Latin-1.
QString TextBeforeNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

// The characters that are shown as two, '^' and a letter. Carriage return is left out because it
// is shown as a line break.
bool IsControl(QChar c)
{
    return c.unicode() >= 0x01 && c.unicode() <= 0x1F && c.unicode() != 0x0D;
}

int DisplayWidth(QChar c)
{
    return IsControl(c) ? 2 : 1;
}

// The pane's text with its line breaks as the controller's replies mean them.
QString PaneText(QString text)
{
    // The pair has to go first; replacing the lone return first would turn "\r\n" into two line
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The test that OnReloadVxrHelper passes to HelperGroupMenus::Rebuild, so it must stay a plain
// function of one entry.
bool CommandFlag(const CommandEntry& entry)
{
    return entry.command;
}

// Copies the entries marked as commands and keeps their order.
QList<CommandEntry> CommandsOf(const QList<CommandEntry>& entries)
{
    QList<CommandEntry> commands;
    for (const CommandEntry& entry : entries) {
        if (entry.command) commands.append(entry);
    }
    return commands;
}

}  // namespace

ToolTerminal::ToolTerminal(QWidget* parent)
    : CReloadingTool(parent), m_ui(std::make_unique<Ui::ToolTerminal>())
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/Main_Term.png")));
    // Courier New where it exists, any monospace font where it does not.
    QFont mono = m_ui->EditDisplay->font();
    mono.setStyleHint(QFont::TypeWriter);
    m_ui->EditDisplay->setFont(mono);

    m_progress = new QProgressBar(this);
    statusBar()->addWidget(m_progress, 100);
    m_progress->hide();
    m_transfer = std::make_unique<AsyncTransfer>();
    m_ui->EditCurCmd->hide();

    // Read from the form here, since the toggled slot reports changes and not the state at the
    // start.
    m_autoComplete = m_ui->actionVXRAutoComplete->isChecked();
    m_helper = new DialogVxrHelper(this);
    m_popup = std::make_unique<QMenu>();
    m_popup->hide();

    m_ui->EditCurCmd->setFocusProxy(this);
    m_ui->EditEvent->setReadOnly(true);
    // Controller text reads left to right: said once, the panes' layout need not look through
    // the lines for the direction of their first letter each time a line is added.
    for (QTextEdit* pane : {m_ui->EditDisplay, m_ui->EditEvent}) {
        QTextOption option = pane->document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        pane->document()->setDefaultTextOption(option);
    }
    m_ui->EditDisplay->setCursorWidth(5);
    // From here on key presses in the pane pass through eventFilter to keyPressEvent, so QTextEdit
    // does no editing of its own.
    m_ui->EditDisplay->installEventFilter(this);

    // The first pane cannot be dragged shut, the second can. The factors 100 and 40 share out the
    // room when the window is resized.
    m_ui->splitter->setCollapsible(0, false);
    m_ui->splitter->setStretchFactor(0, 100);
    m_ui->splitter->setCollapsible(1, true);
    m_ui->splitter->setStretchFactor(1, 40);

    m_connected = false;
    UpdateEnableState();

    m_groups = HelperGroupMenus::CreateGroups(m_ui->ToolBarCmdHelper);

    connect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    connect(m_ui->ToolBarCmdHelper, &QToolBar::actionTriggered, this, &ToolTerminal::OnVxrHelpMenu);
    connect(m_helper, &DialogVxrHelper::FireInsertVxr, this, &ToolTerminal::OnInsertVxr);
    connect(m_ui->EditDisplay, &QTextEdit::textChanged, this, &ToolTerminal::OnTextChanged);
    // Queued, so that after a completion has been inserted the next look for completions starts
    // once the running text change has unwound, instead of nesting inside it.
    connect(this, &ToolTerminal::FireInternalTextChanged, this, &ToolTerminal::OnTextChanged,
            Qt::QueuedConnection);
    connect(m_popup.get(), &QMenu::triggered, this, &ToolTerminal::OnVXRPopSelect);
    connect(m_ui->EditDisplay, &QWidget::customContextMenuRequested, this,
            &ToolTerminal::OnCommandCustomeMenu);
    connect(m_ui->EditEvent, &QWidget::customContextMenuRequested, this,
            &ToolTerminal::OnEventCustomeMenu);
    connect(m_ui->EditDisplay, &QTextEdit::cursorPositionChanged, this,
            &ToolTerminal::OnCursorChanged);
    // contentsChange carries the position of the edit, which OnApplyHighlight needs to find the
    // paragraph to colour; textChanged does not.
    connect(m_ui->EditDisplay->document(), &QTextDocument::contentsChange, this,
            &ToolTerminal::OnApplyHighlight);
    connect(m_ui->actionVXRHelper, &QAction::toggled, m_ui->ToolBarCmdHelper, &QWidget::setVisible);
    connect(m_ui->EditFindText, &QLineEdit::returnPressed, this,
            &ToolTerminal::on_ToolFindNext_clicked);

    m_ui->EditFindText->installEventFilter(this);
    m_popup->installEventFilter(this);
    m_ui->DockFind->hide();
    SetFloating(false);
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setSingleShot(true);
    // With 0 ms the timer fires when the event loop has dealt with the events already waiting.
    m_scrollTimer->setInterval(0);
    connect(m_scrollTimer, &QTimer::timeout, this, &ToolTerminal::OnScrollToCursor);
    m_trimTimer = startTimer(kTrimPeriodMs);
}

// The child widgets are destroyed after this body, by the base class, and may still send events
// and signals. So the timers, the client, the filters and the pane's connections are cut first,
// before the members that their handlers use are gone.
ToolTerminal::~ToolTerminal()
{
    if (m_trimTimer) killTimer(m_trimTimer);
    if (m_repeatTimer) killTimer(m_repeatTimer);
    SetClient(nullptr, nullptr);
    m_ui->EditDisplay->removeEventFilter(this);
    m_popup->removeEventFilter(this);
    disconnect(m_ui->EditDisplay->document(), nullptr, this, nullptr);
    disconnect(m_ui->EditDisplay, nullptr, this, nullptr);
    // The popup's actions were made without a parent and are owned by this list, so they are
    // deleted here.
    qDeleteAll(m_popupActions);
    m_log.Close();
}

// ---- Display form of the command ----

QString ToolTerminal::CommandDisplayText(const QString& command)
{
    QString display;
    for (QChar c : command) {
        // A NUL ends the display form, whatever follows it in the command.
        if (c.unicode() == 0) break;
        if (c.unicode() == 0x0D) {
            display += QLatin1Char('\n');
        } else if (IsControl(c)) {
            // 0x03 becomes "^C", because 0x03 + 0x40 is 0x43, the letter C.
            display += kCaret;
            display += QChar(c.unicode() + 0x40);
        } else {
            display += c;
        }
    }
    return display;
}

// Turns a place in the command into a column of its display form. With "A", 0x01, "B", shown as
// "A^AB", index 2 gives 1 + 2 = column 3. Zero and negative values pass through unchanged, and an
// index at or past the end gives the full display width.
int ToolTerminal::IndexToDisplayColumn(const QString& command, int index)
{
    if (index <= 0) return index;
    if (index >= command.size()) return CommandDisplayText(command).size();
    int column = 0;
    for (int i = 0; i < index; ++i)
        column += DisplayWidth(command.at(i));
    return column;
}

// The way back from a column to an index. In "A^AB" column 2 lies between '^' and its letter; the
// running sum goes 1, 3 and stops at the control character, so the result is index 2, the place
// behind it. Zero and negative columns are returned unchanged, so a spot left of the command stays
// negative.
int ToolTerminal::DisplayColumnToIndex(const QString& command, int column)
{
    if (column <= 0) return column;
    if (column >= CommandDisplayText(command).size()) return command.size();
    int sum = 0;
    for (int i = 0; i < command.size(); ++i) {
        sum += DisplayWidth(command.at(i));
        if (sum >= column) return i + 1;
    }
    return command.size();
}

// ---- Client and enable state ----

void ToolTerminal::SetClient(CTervoClient* client, CProcCommand* worker)
{
    // The old client's signals are cut while m_client still points to it, before the base class is
    // given the new pair.
    if (m_client) disconnect(m_client, nullptr, this, nullptr);
    CTervoTool::SetClient(client, worker);
    if (!client) return;
    connect(client, &CTervoClient::ChannelConnected, this, &ToolTerminal::OnDevConnected);
    connect(client, &CTervoClient::EventGeneric, this, &ToolTerminal::OnEvtGeneric);
    connect(client, &CTervoClient::EventInterrupt, this, &ToolTerminal::OnEvtInterrupt);
    connect(client, &CTervoClient::EventMessage, this, &ToolTerminal::OnEvtMessage);
    // A client that is already connected may have sent ChannelConnected before this slot was
    // attached, so the first exchange is started by hand.
    if (client->IsConnected()) OnDevConnected();
}

void ToolTerminal::SetConnectionInfo(ConnectionStatus status)
{
    CTervoTool::SetConnectionInfo(status);
    // The state is asked of the client itself rather than read from status; with no client the
    // window counts as not connected.
    SetConnected(m_client && m_client->IsConnected());
}

int ToolTerminal::GetToolKind() const
{
    return ToolKindTerminal;
}

// Works on three levels. With m_cmdEnabled off the whole window is disabled; otherwise
// IsCmdEnabled() decides on the panes and the transfers, and m_connected on typing, caps lock and
// auto repeat. m_typing is what keyPressEvent asks before it lets a key change the command.
void ToolTerminal::UpdateEnableState()
{
    if (!m_cmdEnabled) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    const bool allowed = IsCmdEnabled();
    m_ui->EditDisplay->setEnabled(allowed);
    m_ui->EditEvent->setEnabled(allowed);
    m_typing = m_connected;
    m_ui->EditEvent->setFocus();
    m_ui->actionCapLock->setEnabled(m_connected);
    m_ui->actionAutoRepeat->setEnabled(m_connected);
    for (QAction* transfer : {m_ui->actionProgramUpload, m_ui->actionProgramDownload,
                              m_ui->actionArrayUpload, m_ui->actionArrayDownload})
        transfer->setEnabled(allowed);
}

// Sends a lone carriage return down the normal command path, so that the controller's answer
// appears in the pane. m_command is borrowed for this and left empty.
void ToolTerminal::OnDevConnected()
{
    m_command = QStringLiteral("\r");
    OnCmdReturnPressed();
    m_command.clear();
}

// Follows the connection by the client's events. The start of either reset, or the end of the
// connection, marks the window not connected; the end of either reset marks it connected again.
// Unsolicited data is shown like a reply, and other events are ignored.
void ToolTerminal::OnEvtGeneric(TervoEvent event, TervoId, TervoError, QByteArray data)
{
    switch (event) {
    case kEventUnsolicited:
        OnInsertReply(TextBeforeNul(data));
        break;
    case kEventResetting:
    case kEventMasterResetting:
    case kEventConnectionEnded:
        SetConnected(false);
        break;
    case kEventResetDone:
    case kEventMasterResetDone:
        SetConnected(true);
        break;
    default:
        break;
    }
}

// ---- Sending ----

void ToolTerminal::OnCmdReturnPressed()
{
    // Planned from m_command as it stands, so callers must have added the return already: the
    // tests for "TC1\r" and for the master reset depend on it.
    const TerminalSendPlan plan =
        TerminalSendPlan::For(m_command, LoadToolSettings(m_settingsGroup));
    QTextEdit* pane = m_ui->EditDisplay;
    if (plan.road == TerminalSendPlan::Refused) {
        // Answered on the spot, with no log line and no traffic. As this comes before the
        // IsCmdEnabled() test, a refusal is shown even while commands are disabled.
        pane->textCursor().insertText(plan.refusal);
        return;
    }
    if (!IsCmdEnabled()) return;

    QString text = m_command;
    // An empty command still goes out, as a lone return.
    if (text.isEmpty()) text = QStringLiteral("\r");
    if (!text.endsWith(QLatin1Char('\r'))) text += QLatin1Char('\r');
    WriteLogLine(text.trimmed() + QLatin1Char('\n'));

    const QString outcome = SendAndDescribe(text, plan);
    OnInsertReply(outcome);

    // A reply of just "?" makes the Terminal ask for the reason with TC1, if the setting wants it.
    // errorQuery ends the chain: when TC1 itself is answered with "?", no second one follows.
    if (!plan.errorQuery && outcome.trimmed() == QLatin1String("?") &&
        LoadToolSettings(m_settingsGroup).TerminalIssueTc1) {
        // The nested call reads its command from m_command, so the present one is set aside and
        // put back afterwards.
        const QString saved = m_command;
        m_command = QStringLiteral("TC1\r");
        OnInsertReply(QStringLiteral("TC1"));
        OnCmdReturnPressed();
        m_command = saved;
    }
    pane->ensureCursorVisible();
    // Edits are made in m_command and redrawn, so undo steps of the pane would serve nothing and
    // would hold on to old text.
    pane->document()->clearUndoRedoStacks();
}

// Sends the bytes by the plan's road and turns the outcome into one text for the pane. A negative
// result becomes a failure line with the error's text and number; anything else gives the reply up
// to its first NUL, trimmed, which may be empty.
QString ToolTerminal::SendAndDescribe(const QString& command, const TerminalSendPlan& plan)
{
    const QByteArray bytes = command.toLatin1();
    QByteArray reply;
    quint8 replyMode = 0;
    TervoError result = 0;
    switch (plan.road) {
    case TerminalSendPlan::Reset:
        SetConnected(false);
        result = m_client->SendRaw(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_RESET, bytes,
                                   replyMode, reply, plan.waitMs, plan.timeoutMs);
        // The service turned the request away before it reached the controller: no reset
        // notice will come, so the window must not stay "not connected".
        if (result == tervo::ERR_SERVER_BUSY || result == tervo::ERR_IO_LOCKED)
            SetConnected(m_client->IsConnected());
        break;
    case TerminalSendPlan::MasterReset:
        result = m_client->SendRaw(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_MASTER_RESET, bytes,
                                   replyMode, reply, plan.waitMs, plan.timeoutMs);
        break;
    case TerminalSendPlan::Long:
        result = m_client->SendRaw(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_NORMAL, bytes,
                                   replyMode, reply, plan.waitMs, plan.timeoutMs);
        break;
    default:
        result = m_client->SendCommand(bytes, reply, plan.mode, plan.waitMs);
        break;
    }
    if (result < 0)
        return QStringLiteral("Command failed due to ") + ErrorText(result) + QStringLiteral(" (") +
               QString::number(result) + QLatin1Char(')');
    return TextBeforeNul(reply).trimmed();
}

// Appends a reply or unsolicited text as a new paragraph. Completion and colouring are unhooked
// meanwhile, so controller text opens no popup and is not coloured as a command. Both are hooked
// again at the end whatever they were before; during auto repeat OnTextChanged still holds back,
// because it also tests m_repeatTimer.
void ToolTerminal::OnInsertReply(QString text)
{
    WriteLogLine(text.trimmed() + QLatin1Char('\n'));
    m_completionHooked = false;
    m_highlightHooked = false;
    QTextCursor cursor(m_ui->EditDisplay->document());
    // One edit: the pane lays the new paragraph out once. Begun before the cursor moves, which
    // then spares laying the last line out for the cursor's column.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // An empty pane gets no blank line at its top.
    if (!m_ui->EditDisplay->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(PaneText(text));
    cursor.endEditBlock();
    TrimPane(m_ui->EditDisplay, kTerminalTrimAbove, kTerminalTrimTo);
    // Trimming takes text from the start of the pane, and Qt shifts open cursors along with the
    // text, so cursor still marks the end here.
    FollowEnd(m_ui->EditDisplay, cursor);
    m_completionHooked = true;
    m_highlightHooked = true;
}

void ToolTerminal::FollowEnd(QTextEdit* pane, const QTextCursor& end)
{
    // A pane cursor already at the end was carried along by the insertion; placing it again
    // would scroll the pane at once, a copy of the whole view for every line of a flood.
    const QTextCursor current = pane->textCursor();
    if (current.hasSelection() || current.position() != end.position()) pane->setTextCursor(end);
    ScrollToCursorSoon(pane);
}

void ToolTerminal::ScrollToCursorSoon(QTextEdit* pane)
{
    // Lines arrive in bursts: the panes scroll once after the burst, not once per line.
    if (pane == m_ui->EditDisplay)
        m_scrollTerminal = true;
    else
        m_scrollMessages = true;
    if (!m_scrollTimer->isActive()) m_scrollTimer->start();
}

// Scrolls the panes that got a line since the last time and clears both flags for the next burst.
void ToolTerminal::OnScrollToCursor()
{
    if (m_scrollTerminal) m_ui->EditDisplay->ensureCursorVisible();
    if (m_scrollMessages) m_ui->EditEvent->ensureCursorVisible();
    m_scrollTerminal = false;
    m_scrollMessages = false;
}

// ---- Messages, interrupts, log ----

void ToolTerminal::OnEvtMessage(TervoId, QString text)
{
    WriteLogEvent(text);
    QTextEdit* pane = m_ui->EditEvent;
    QTextCursor cursor(pane->document());
    cursor.beginEditBlock();  // as in OnInsertReply
    cursor.movePosition(QTextCursor::End);
    // No paragraph is begun here: a message brings its own line ends, so one that comes in pieces
    // runs on in the same line.
    cursor.insertText(PaneText(text));
    cursor.endEditBlock();
    TrimPane(pane, kMessageTrimAbove, kMessageTrimTo);
    FollowEnd(pane, cursor);
    pane->document()->clearUndoRedoStacks();
}

void ToolTerminal::OnEvtInterrupt(TervoId, long status)
{
    const QString text = InterruptText(status);
    QTextEdit* pane = m_ui->EditEvent;
    if (!text.isEmpty()) {
        WriteLogEvent(text);
        QTextCursor cursor(pane->document());
        // A paragraph of its own; a message that ended its line has already begun one. One
        // edit, as in OnInsertReply.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        if (!cursor.block().text().isEmpty()) cursor.insertBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
        TrimPane(pane, kMessageTrimAbove, kMessageTrimTo);
        FollowEnd(pane, cursor);
    }
    pane->document()->clearUndoRedoStacks();
}

void ToolTerminal::WriteLogLine(const QString& text)
{
    WriteLog(text);
}

// Marks the text as an event and ends its line: "limit" is logged as "Event: limit\n", while a
// text that already ends in a return or a line feed gets no second line end.
void ToolTerminal::WriteLogEvent(const QString& text)
{
    QString line = QStringLiteral("Event: ") + text;
    if (!text.endsWith(QLatin1Char('\r')) && !text.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    WriteLog(line);
}

// The one place that writes to the log. A closed log is no error, so NotOpen is passed over like
// Written. On Full the log is shut down and the message pane says so.
void ToolTerminal::WriteLog(const QString& line)
{
    if (m_log.Write(line) != TerminalLog::Full) return;
    {
        // Blocked, so that unchecking the action does not run on_actionLogToFile_toggled.
        const QSignalBlocker blocker(m_ui->actionLogToFile);
        m_ui->actionLogToFile->setChecked(false);
    }
    // Must come before the notice: OnEvtMessage logs its text too, and with a full log still open
    // it would come back here without end.
    StopLog();
    OnEvtMessage(0, QStringLiteral("Log full - Log file closed\n"));
}

void ToolTerminal::StopLog()
{
    m_log.Close();
}

void ToolTerminal::on_actionLogToFile_toggled(bool checked)
{
    if (!checked) {
        if (m_log.IsOpen()) StopLog();
        return;
    }
    if (m_log.IsOpen()) return;
    const ToolSettings settings = LoadToolSettings(m_settingsGroup);
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save to Log File"),
                                     settings.DefaultFolder, QStringLiteral("Log Files (*.log)"));
    // The action may have to be unchecked again below; with its signals blocked that does not
    // enter this slot a second time.
    const QSignalBlocker blocker(m_ui->actionLogToFile);
    if (chosen.isEmpty()) {
        m_ui->actionLogToFile->setChecked(false);
        return;
    }
    const QString path = TerminalLog::LogFileName(chosen);
    // Widened before the multiplication: 2048 MiB are 2147483648 bytes, one more than a 32-bit int
    // can hold.
    if (!m_log.Open(path, qint64(settings.TerminalLogSize) * TerminalLog::kBytesPerMiB)) {
        // Say so rather than look as if logging: nothing could be written.
        m_ui->actionLogToFile->setChecked(false);
        m_log.Close();
        QTextEdit* pane = m_ui->EditEvent;
        QTextCursor cursor(pane->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("Unable to open log file ") + path + QLatin1Char('\n'));
        pane->setTextCursor(cursor);
    }
}

void ToolTerminal::on_actionClearMessage_triggered()
{
    m_ui->EditEvent->clear();
    m_ui->EditEvent->document()->clearUndoRedoStacks();
}

// Called by the trim timer and after every addition to a pane, so that a flood never takes a
// pane past its bound: a pane growing without end between two timer events costs more memory
// and more time per line (the document's tables grow), and cutting it back costs more at once.
void ToolTerminal::TrimPane(QTextEdit* pane, int above, int keep)
{
    QTextDocument* document = pane->document();
    const int count = document->blockCount();
    // Two bounds keep the cutting rare. If above were 1000 and keep 800, nothing would happen up
    // to 1000 paragraphs, and at 1001 the first 201 would go.
    if (count <= above) return;
    // From the start to the first paragraph kept, found by number: stepping there a paragraph
    // at a time lays out each line passed to keep the cursor's column.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    cursor.setPosition(document->findBlockByNumber(count - keep).position(),
                       QTextCursor::KeepAnchor);
    // Callers arrive with these flags on or off, so both are saved and put back rather than simply
    // switched on. Without this the removal would count as a move of the cursor and as typing.
    const bool tracking = m_trackCursor;
    const bool completion = m_completionHooked;
    m_trackCursor = false;
    m_completionHooked = false;
    cursor.removeSelectedText();
    m_completionHooked = completion;
    m_trackCursor = tracking;
    // Otherwise the undo stack would keep the removed text in memory.
    document->clearUndoRedoStacks();
}

// Serves two timers. A repeat tick sends its line and then goes on to the trimming; a trim tick
// goes straight there.
void ToolTerminal::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_repeatTimer && m_repeatTimer) {
        if (m_connected && m_client && m_client->IsConnected() && !m_repeatCommand.isEmpty()) {
            // While commands are disabled the tick sends nothing, but the repeat stays on.
            if (IsCmdEnabled()) {
                // A made-up Alt+R takes the same way as the key itself, through EditWithKey to
                // RepeatLine, so a line being typed is kept.
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_R, Qt::AltModifier);
                keyPressEvent(&repeat);
            }
            event->accept();
        } else {
            // The connection is gone or there is nothing to repeat. setChecked emits toggled but
            // not triggered, so on_actionAutoRepeat_triggered would not run, and the timer has to
            // be stopped by the call below.
            const QSignalBlocker blocker(m_ui->actionAutoRepeat);
            m_ui->actionAutoRepeat->setChecked(false);
            StopAutoRepeat();
            return;
        }
    }
    if (!m_trimTimer) return;
    TrimPane(m_ui->EditDisplay, kTerminalTrimAbove, kTerminalTrimTo);
    TrimPane(m_ui->EditEvent, kMessageTrimAbove, kMessageTrimTo);
    event->accept();
}

// ---- Window ----

void ToolTerminal::SetFloating(bool floating)
{
    CTervoTool::SetFloating(floating);
    m_ui->actionRedock->setVisible(floating);
    // The toolbar's first separator is shown and hidden together with the redock action; the loop
    // ends there and leaves later separators alone.
    for (QAction* action : m_ui->ToolBar->actions()) {
        if (action->isSeparator()) {
            action->setVisible(floating);
            break;
        }
    }
}

// Writes this window's element of the "Windows" array, which has one place for each connection
// entry. The preferences are applied even when nothing is to be written.
void ToolTerminal::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                      bool write)
{
    CTervoTool::SaveWindowSettings(group, index, entries, write);
    ApplyPreferences();
    if (!write) return;
    SettingsAccess settings;
    settings.beginGroup(group + QLatin1Char('/') + kSettingsTool);
    settings.beginWriteArray(QStringLiteral("Windows"), entries.size());
    settings.setArrayIndex(index);
    // The spelling is part of the stored key, and RestoreWindowSettings reads the same one;
    // changing it in one place would lose the saved layout.
    settings.setValue(QStringLiteral("SpliterGeometry"), m_ui->splitter->saveGeometry());
    settings.setValue(QStringLiteral("SpliterState"), m_ui->splitter->saveState());
    settings.setValue(QStringLiteral("CapLock"), m_ui->actionCapLock->isChecked());
    settings.setValue(QStringLiteral("AutoComplete"), m_ui->actionVXRAutoComplete->isChecked());
    settings.setValue(QStringLiteral("VxrHelp"), m_ui->actionVXRHelper->isChecked());
    settings.endArray();
    settings.endGroup();
    settings.sync();
}

void ToolTerminal::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                         bool read)
{
    CTervoTool::RestoreWindowSettings(group, index, entries, read);
    ApplyPreferences();
    if (!read) {
        // When no stored window state is to be read, the helper options come from the preferences
        // instead.
        const ToolSettings preferences = LoadToolSettings(m_settingsGroup);
        ApplyHelperOptions(preferences.EnableAutoComplete, preferences.EnableVxrHelper);
        return;
    }
    SettingsAccess settings;
    settings.beginGroup(group + QLatin1Char('/') + kSettingsTool);
    settings.beginReadArray(QStringLiteral("Windows"));
    {
        settings.setArrayIndex(index);
        const QByteArray geometry = settings.value(QStringLiteral("SpliterGeometry")).toByteArray();
        const QByteArray state = settings.value(QStringLiteral("SpliterState")).toByteArray();
        if (!geometry.isEmpty()) m_ui->splitter->restoreGeometry(geometry);
        if (!state.isEmpty()) m_ui->splitter->restoreState(state);
        auto restore = [&settings](QAction* action, const char* key) {
            const QString name = QLatin1String(key);
            // A key that was not saved leaves its action as it is.
            if (settings.contains(name)) action->setChecked(settings.value(name).toBool());
        };
        restore(m_ui->actionCapLock, "CapLock");
        restore(m_ui->actionVXRAutoComplete, "AutoComplete");
        restore(m_ui->actionVXRHelper, "VxrHelp");
    }
    settings.endArray();
    settings.endGroup();
    // Set outright, because setChecked emits nothing when the state stays the same, and the
    // toggled connections would then not bring these two into line.
    m_autoComplete = m_ui->actionVXRAutoComplete->isChecked();
    m_ui->ToolBarCmdHelper->setVisible(m_ui->actionVXRHelper->isChecked());
    // Logging is not restored with the window: the file has to be chosen again.
    m_ui->actionLogToFile->setChecked(false);
    StopLog();
}

// Loads the settings into m_settings, from which OnApplyHighlight later takes its colours, and
// gives both panes the document font and background. The text colour is set for the message pane
// alone.
void ToolTerminal::ApplyPreferences()
{
    m_settings = LoadToolSettings(m_settingsGroup);
    QFont font = m_settings.DocFont;
    font.setStyleHint(QFont::TypeWriter);
    QTextEdit* messages = m_ui->EditEvent;
    messages->setFont(font);
    QPalette palette = messages->palette();
    palette.setColor(QPalette::Base, m_settings.DocBackground);
    palette.setColor(QPalette::Text, m_settings.DocForeground);
    messages->setPalette(palette);
    QTextEdit* terminal = m_ui->EditDisplay;
    terminal->setFont(font);
    QPalette terminalPalette = terminal->palette();
    terminalPalette.setColor(QPalette::Base, m_settings.DocBackground);
    terminal->setPalette(terminalPalette);
}

// Toggles on a difference only, and through the actions, so that their toggled signals bring
// m_autoComplete and the helper bar along.
void ToolTerminal::ApplyHelperOptions(bool autoComplete, bool vxrHelper)
{
    if (m_ui->actionVXRAutoComplete->isChecked() != autoComplete)
        m_ui->actionVXRAutoComplete->toggle();
    if (m_ui->actionVXRHelper->isChecked() != vxrHelper) m_ui->actionVXRHelper->toggle();
}

void ToolTerminal::on_actionVXRAutoComplete_toggled(bool checked)
{
    m_autoComplete = checked;
}

void ToolTerminal::on_actionPreferences_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint(0, 0));
}

void ToolTerminal::on_actionTerminalHelp_triggered()
{
    HelpLauncher()->ShowHelp(BuildHelpRequest(ToolKindKey(ToolKindTerminal), QString(),
                                              CTervoTool::HelpMenu, kHelpTopic));
}

// The transfers: each runs as a job of the page's worker between OnAsyncOpStart and
// CloseAsyncOp; OnAsyncOpEnd reports how it ended.
void ToolTerminal::on_actionProgramDownload_triggered()
{
    if (!IsCmdEnabled()) return ShowTransferFailure(tr("Download Program"), kCommunicationDisabled);
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Program File"), QFileInfo(LastProgram(m_settingsGroup)).absolutePath(),
        tr("VXR Files (*.vxr)"));
    if (path.isEmpty()) return;
    // Stored before the transfer starts, so that even after a failed one the next dialog opens in
    // this folder.
    SetLastProgram(m_settingsGroup, path);
    // The done slot is connected before the worker starts; a short job could otherwise end
    // unheard.
    OnAsyncOpStart();
    CompressorSetup::Apply(m_worker, m_controller, LoadToolSettings(m_settingsGroup));
    if (m_worker->StartProgramDownloadFile(m_client, CompressorSetup::ModelByte(m_controller),
                                           m_controller.maxAxis, path, false))
        return;
    // With no job started, OnAsyncOpEnd cannot be counted on to close up, so it is done here
    // before the failure is shown.
    CloseAsyncOp();
    const QString result = m_worker->ResultText();
    ShowTransferFailure(QString(), result.isEmpty()
                                       ? QStringLiteral("Unable to start program download process")
                                       : result);
}

void ToolTerminal::on_actionProgramUpload_triggered()
{
    if (!IsCmdEnabled()) return ShowTransferFailure(tr("Upload Program"), kCommunicationDisabled);
    const QString path = ChooseSaveFile(tr("Save Program File"), LastProgram(m_settingsGroup),
                                        tr("VXR Files (*.vxr)"), QStringLiteral(".vxr"));
    if (path.isEmpty()) return;
    SetLastProgram(m_settingsGroup, path);
    OnAsyncOpStart();
    if (m_worker->StartProgramUpload(m_client, path)) return;
    CloseAsyncOp();
    ShowTransferFailure(QString(), QStringLiteral("Unable to start upload process"));
}

void ToolTerminal::on_actionArrayDownload_triggered()
{
    if (!IsCmdEnabled()) return ShowTransferFailure(tr("Download Array"), kCommunicationDisabled);
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Array File"), LastArray(m_settingsGroup), tr("CSV Files (*.csv)"));
    if (path.isEmpty()) return;
    SetLastArray(m_settingsGroup, path);
    QStringList names;
    QList<QStringList> values;
    // Reading and preparing come before OnAsyncOpStart, so a bad file can return without a job to
    // close. Prepare runs only if ReadFile reported no failure, as it works on the names and
    // values filled in there.
    QString failure = ArrayTablePreparation::ReadFile(path, names, values);
    if (failure.isEmpty()) failure = ArrayTablePreparation::Prepare(m_client, names, values);
    if (!failure.isEmpty()) return ShowTransferFailure(QString(), failure);
    OnAsyncOpStart();
    if (m_worker->StartArrayDownload(m_client, names, values)) return;
    CloseAsyncOp();
    ShowTransferFailure(QString(), QStringLiteral("Unable to start array download process"));
}

void ToolTerminal::on_actionArrayUpload_triggered()
{
    if (!IsCmdEnabled()) return ShowTransferFailure(tr("Upload Array"), kCommunicationDisabled);
    const QString path = ChooseSaveFile(tr("Save Array File"), LastArray(m_settingsGroup),
                                        tr("CSV Files (*.csv)"), QStringLiteral(".csv"));
    if (path.isEmpty()) return;
    SetLastArray(m_settingsGroup, path);
    OnAsyncOpStart();
    if (m_worker->StartArrayUpload(m_client, path)) return;
    CloseAsyncOp();
    ShowTransferFailure(QString(), QStringLiteral("Unable to start upload process"));
}

void ToolTerminal::OnAsyncOpStart(bool)
{
    m_transfer->Begin(m_client, m_worker, m_progress, true);
    // The connection to the done slot is given to the same object that CloseAsyncOp ends.
    m_transfer->Track(
        connect(m_worker, &CProcCommand::FireProcessDone, this, &ToolTerminal::OnAsyncOpEnd));
}

void ToolTerminal::OnAsyncOpStart()
{
    OnAsyncOpStart(true);
}

// Runs when the worker reports the job done. TransferReport decides whether the result deserves a
// message, an empty report meaning none. The job is closed in either case, after the message box
// has been answered.
void ToolTerminal::OnAsyncOpEnd()
{
    if (m_client && m_worker) {
        const QString report = TransferReport::TerminalJobEnd(m_client, m_worker->ResultCode(),
                                                              m_worker->ResultText());
        if (!report.isEmpty()) ShowTransferFailure(QString(), report);
    }
    CloseAsyncOp();
}

void ToolTerminal::CloseAsyncOp()
{
    m_transfer->End();
}

// Asks for a file to write, starting in the folder of the last one. With ".vxr" as the extension
// "prog" becomes "prog.vxr", while "PROG.VXR" stays as it is. An empty result means that the
// dialog was cancelled, and nothing is appended to it.
QString ToolTerminal::ChooseSaveFile(const QString& caption, const QString& lastPath,
                                     const QString& filter, const QString& extension)
{
    QString path =
        QFileDialog::getSaveFileName(this, caption, QFileInfo(lastPath).absolutePath(), filter);
    if (!path.isEmpty() && !path.endsWith(extension, Qt::CaseInsensitive)) path += extension;
    return path;
}

void ToolTerminal::ShowTransferFailure(const QString& title, const QString& text)
{
    QMessageBox::critical(this, title, text);
}

// Focus given to the window is passed on to the pane, where eventFilter picks up the keys.
void ToolTerminal::focusInEvent(QFocusEvent* event)
{
    m_ui->EditDisplay->setFocus();
    event->accept();
}

void ToolTerminal::closeEvent(QCloseEvent* event)
{
    StopLog();
    CTervoTool::closeEvent(event);
}

void ToolTerminal::changeEvent(QEvent* event)
{
    CTervoTool::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}

// ---- Device information and helper groups ----

void ToolTerminal::OnReloadCurrentDeviceInfo()
{
    // Rebuilt when the code set differs. Completion and the helper menus work from this list of
    // commands, while m_checker below gets the full lists.
    if (m_terminalNames.codeSet != m_commandNames.codeSet) {
        m_terminalNames = CommandNameSet();
        m_terminalNames.codeSet = m_commandNames.codeSet;
        m_terminalNames.keywords = CommandsOf(m_commandNames.keywords);
        m_terminalNames.functions = CommandsOf(m_commandNames.functions);
        m_terminalNames.operators = CommandsOf(m_commandNames.operators);
        m_terminalNames.operands = CommandsOf(m_commandNames.operands);
        m_terminalNames.subroutines = CommandsOf(m_commandNames.subroutines);
    }
    m_helper->SetControllerInfo(m_controller);
    OnReloadVxrHelper(m_controller.codeSet);
    m_checker.SetDevice(m_controller, m_commandNames.operators, m_commandNames.operands,
                        m_commandNames.functions, m_commandNames.keywords,
                        m_commandNames.subroutines);
    m_commandSetChanged = false;
    CReloadingTool::OnReloadCurrentDeviceInfo();
}

// Builds the menus from m_terminalNames, which is why OnReloadCurrentDeviceInfo brings those names
// up to date before it calls this.
void ToolTerminal::OnReloadVxrHelper(QString)
{
    HelperGroupMenus::Rebuild(m_groups, m_terminalNames, m_deviceInfoLoaded, this, &CommandFlag);
}

// The button's data is either the hide key, which closes the helper, unchecks its action and hides
// the bar, or the key of the group whose menu opens. A menu closed without a choice gives null and
// changes nothing.
void ToolTerminal::OnVxrHelpMenu(QAction* button)
{
    const QString key = button->data().toString();
    if (key == QLatin1String(HelperGroup::kHideKey)) {
        m_helper->hide();
        m_ui->actionVXRHelper->setChecked(false);
        m_ui->ToolBarCmdHelper->hide();
        return;
    }
    QAction* chosen = HelperGroupMenus::ExecGroupMenu(m_groups, key, m_ui->ToolBarCmdHelper, this);
    if (chosen) OnVxrHelpSelect(chosen);
}

void ToolTerminal::OnVxrHelpSelect(QAction* entry)
{
    OnAutoLoadHelp(HelpTopic, HelperGroupMenus::ShowEntry(m_helper, entry));
}

// ---- Command line ----

void ToolTerminal::RemoveOldDisplay()
{
    // Counts back from the end of the document by the length of m_oldDisplay, so the pane must
    // still end with exactly that text. With ":MO" in the pane and "MO" as the tail two characters
    // go and the prompt stays.
    QTextCursor cursor(m_ui->EditDisplay->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_oldDisplay.isEmpty()) {
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, m_oldDisplay.size());
        cursor.removeSelectedText();
    }
    m_ui->EditDisplay->setTextCursor(cursor);
    m_oldDisplay.clear();
}

// Makes the new text the editable tail. The former tail must have been taken out by
// RemoveOldDisplay, or given up by clearing m_oldDisplay, or it would stay in the pane as ordinary
// text.
void ToolTerminal::InsertDisplayAtEnd(const QString& display)
{
    QTextCursor cursor(m_ui->EditDisplay->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(display);
    m_ui->EditDisplay->setTextCursor(cursor);
    m_oldDisplay = display;
}

// Steps back from the end by the display characters that lie behind the edit position: for "A^AB"
// and index 2 that is 4 - 3 = 1. With a negative position the cursor is left where it is.
void ToolTerminal::PlaceCursorAtEditPosition()
{
    if (m_editPosition < 0) return;
    const int back = m_oldDisplay.size() - IndexToDisplayColumn(m_command, m_editPosition);
    QTextCursor cursor = m_ui->EditDisplay->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, qMax(0, back));
    m_ui->EditDisplay->setTextCursor(cursor);
}

// Works m_editPosition out from the cursor. It comes out negative when the cursor is above the
// last line or in the prompt, and as the command's length at the end of the last line. Does
// nothing while m_trackCursor is off, so that code moving the cursor itself can keep its position.
void ToolTerminal::OnCursorChanged()
{
    if (!m_trackCursor) return;
    m_editPosition = -1;
    QTextEdit* pane = m_ui->EditDisplay;
    QTextCursor cursor = pane->textCursor();
    const QString line = cursor.block().text();
    const int column = cursor.positionInBlock();
    if (column > 0 && line.at(column - 1) == kCaret && !cursor.hasSelection() &&
        column < line.size()) {
        // Steps over the letter that belongs to the '^'. Setting the cursor enters this slot
        // again, and that second call sets the position.
        cursor.movePosition(QTextCursor::Right);
        pane->setTextCursor(cursor);  // comes back here
        return;
    }
    if (cursor.block() != pane->document()->lastBlock()) return;
    if (column == line.size()) {
        m_editPosition = m_command.size();
        return;
    }
    if (m_command.isEmpty()) return;
    // With ":MO" in the line and "MO" as the tail the prompt is 3 - 2 = 1 wide, so column 2 gives
    // index 1, and column 0 gives -1, outside the command.
    const int prompt = line.size() - m_oldDisplay.size();
    m_editPosition = DisplayColumnToIndex(m_command, prompt > 0 ? column - prompt : column);
}

// Moves the cursor, or extends the selection when Shift is held; operation is a
// QTextCursor::MoveOperation. Tracking is off so that a stop halfway does not set m_editPosition,
// and the call at the end sets it once from the final place.
void ToolTerminal::MoveCursor(int operation, QKeyEvent* event, int count)
{
    QTextEdit* pane = m_ui->EditDisplay;
    QTextCursor cursor = pane->textCursor();
    const auto mode =
        event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    m_trackCursor = false;
    cursor.movePosition(static_cast<QTextCursor::MoveOperation>(operation), mode, count);
    // Never stop between '^' and the letter of a control character.
    const int column = cursor.positionInBlock();
    const QString line = cursor.block().text();
    if (column > 0 && line.at(column - 1) == kCaret) {
        const bool backward = operation == QTextCursor::Left ||
                              operation == QTextCursor::WordLeft || operation == QTextCursor::Up;
        cursor.movePosition(backward ? QTextCursor::Left : QTextCursor::Right, mode);
    }
    pane->setTextCursor(cursor);
    m_trackCursor = true;
    OnCursorChanged();
}

// Decides whether Ctrl+A and Ctrl+F act as shortcuts or are typed into the command as control
// characters. With "AB" and the cursor behind the B the answer is false, so Ctrl+A adds 0x01;
// behind the A, with an empty command or with a selection it is true. Right behind a control
// character it is false again, so that several can be typed in a row.
bool ToolTerminal::SelectAllAllowed() const
{
    if (m_ui->EditDisplay->textCursor().hasSelection()) return true;
    if (m_editPosition <= 0 || m_editPosition > m_command.size()) return true;
    return m_editPosition < m_command.size() && !IsControl(m_command.at(m_editPosition - 1));
}

// The way in for the pane's keys and for the Alt+R made up by timerEvent. Cursor keys, paging and
// F3 come first, then the Alt and Ctrl shortcuts. Keys that change the command, and the history
// keys, come last and need m_typing.
void ToolTerminal::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad flag is dropped, or it would spoil the exact comparisons below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool control = modifiers == Qt::ControlModifier;
    const bool alt = modifiers == Qt::AltModifier;
    const bool insideCommand = m_editPosition >= 0 && m_editPosition <= m_command.size();
    QTextEdit* pane = m_ui->EditDisplay;

    switch (key) {
    case Qt::Key_Home:
        if (!insideCommand) {
            MoveCursor(QTextCursor::StartOfLine, event);
        } else {
            // Goes back by the display width in front of the edit position, which ends at the
            // command's first character and not in the prompt.
            MoveCursor(QTextCursor::Left, event, IndexToDisplayColumn(m_command, m_editPosition));
            m_editPosition = 0;
        }
        event->accept();
        return;
    case Qt::Key_End:
        if (!insideCommand)
            MoveCursor(QTextCursor::EndOfLine, event);
        else
            MoveCursor(QTextCursor::End, event);
        event->accept();
        return;
    case Qt::Key_Left:
        MoveCursor(event->modifiers() & Qt::ControlModifier ? QTextCursor::WordLeft
                                                            : QTextCursor::Left,
                   event);
        event->accept();
        return;
    case Qt::Key_Right:
        MoveCursor(event->modifiers() & Qt::ControlModifier ? QTextCursor::WordRight
                                                            : QTextCursor::Right,
                   event);
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Inside the command the plain arrows belong to the history; with Shift, or with the
        // cursor elsewhere, they move the cursor.
        if (event->modifiers() & Qt::ShiftModifier || !insideCommand) {
            MoveCursor(key == Qt::Key_Up ? QTextCursor::Up : QTextCursor::Down, event);
            event->accept();
            return;
        }
        break;  // history
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        MoveCursor(key == Qt::Key_PageUp ? QTextCursor::Up : QTextCursor::Down, event, kPageLines);
        event->accept();
        return;
    case Qt::Key_F3:
        Find(control);
        event->accept();
        return;
    default:
        break;
    }

    if (alt) {
        QAction* target = nullptr;
        switch (key) {
        case Qt::Key_A:
            target = m_ui->actionArrayDownload;
            break;
        case Qt::Key_D:
            target = m_ui->actionProgramDownload;
            break;
        case Qt::Key_L:
            target = m_ui->actionCapLock;
            break;
        case Qt::Key_Q:
            target = m_ui->actionArrayUpload;
            break;
        case Qt::Key_U:
            target = m_ui->actionProgramUpload;
            break;
        default:
            break;
        }
        if (target) {
            target->trigger();
            event->accept();
            return;
        }
    }
    // A false return lets the key go on: Ctrl+C with nothing selected reaches TypeText and adds
    // the character 0x03 to the command.
    if (control && HandleControlKey(event)) return;
    if (!m_typing && key != Qt::Key_Up && key != Qt::Key_Down) {
        if (!(alt && key == Qt::Key_R)) return;
    }
    if (!m_typing) return;
    // A modifier pressed alone must not reach EditWithKey, which would remove a selection from the
    // command and move the cursor to the end.
    if (key == 0 || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
        key == Qt::Key_unknown || key == Qt::Key_Meta)
        return;
    if (key == Qt::Key_R && modifiers == (Qt::AltModifier | Qt::ShiftModifier)) {
        m_ui->actionAutoRepeat->trigger();
        event->accept();
        return;
    }
    Q_UNUSED(pane);
    EditWithKey(event);
}

// Returns true when the key was used up as a shortcut, and false when it should go on to be typed
// as a control character.
bool ToolTerminal::HandleControlKey(QKeyEvent* event)
{
    QTextEdit* pane = m_ui->EditDisplay;
    switch (event->key()) {
    case Qt::Key_A:
        if (!SelectAllAllowed()) return false;
        pane->selectAll();
        OnCursorChanged();
        event->accept();
        return true;
    case Qt::Key_F:
        if (!SelectAllAllowed()) return false;
        on_actionFind_triggered();
        event->accept();
        return true;
    case Qt::Key_C:
    case Qt::Key_X:
        if (!pane->textCursor().hasSelection()) return false;
        pane->copy();
        if (event->key() == Qt::Key_X) {
            // Cutting is copying plus Delete. The key is posted to the pane, so it comes back
            // through eventFilter, and EditWithKey takes the selection out of m_command and
            // redraws it.
            QCoreApplication::postEvent(
                pane, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
        }
        event->accept();
        return true;
    case Qt::Key_V: {
        if (!m_typing) {
            event->accept();
            return true;
        }
        const QString clip = QApplication::clipboard()->text();
        const bool behindControl = m_editPosition >= 1 && m_editPosition <= m_command.size() &&
                                   IsControl(m_command.at(m_editPosition - 1));
        // With an empty clipboard, or right behind another control character, Ctrl+V is typed as a
        // control character itself.
        if (clip.isEmpty() || behindControl) return false;
        Paste();
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

// Changes m_command first and then redraws it: the old tail is taken out, the new display form put
// in and the cursor placed. oldDisplay is a working copy that ApplyKeyToCommand may empty when the
// line has been sent.
void ToolTerminal::EditWithKey(QKeyEvent* event)
{
    QTextEdit* pane = m_ui->EditDisplay;
    QTextDocument* document = pane->document();
    QString oldDisplay = m_oldDisplay;
    QTextCursor cursor = pane->textCursor();
    // Tells whether the selection, or the cursor without one, ends in the command's line. Typing
    // over a selection further up, and erasing anywhere further up, is ignored.
    const bool onLastLine = document->findBlock(cursor.selectionEnd()) == document->lastBlock();
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;

    m_trackCursor = false;
    if (!erase) {
        if (cursor.hasSelection()) {
            if (!onLastLine) {
                m_trackCursor = true;
                event->accept();
                return;
            }
            RemoveSelectionFromCommand();
        }
        // Without a selection, typing is accepted even with the cursor up in old text. The edit
        // position is negative then, so the text goes to the end of the command.
        cursor.movePosition(QTextCursor::End);
        pane->setTextCursor(cursor);
        ApplyKeyToCommand(event, oldDisplay);
    } else {
        if (m_command.isEmpty() || !onLastLine) {
            m_trackCursor = true;
            event->accept();
            return;
        }
        if (cursor.hasSelection()) {
            RemoveSelectionFromCommand();
        } else if (event->key() == Qt::Key_Backspace) {
            // At the end, or with no position, the last character goes. A position of -1 would
            // become -2 here and is set back to -1 below.
            if (m_editPosition < 0 || m_editPosition >= m_command.size()) {
                m_command.chop(1);
                --m_editPosition;
            } else if (m_editPosition > 0) {
                m_command.remove(m_editPosition - 1, 1);
                --m_editPosition;
            }
            if (m_editPosition < -1) m_editPosition = -1;
        } else {
            // Behind the last character Delete works like Backspace. Elsewhere it takes the
            // character at the position, and the position itself stays.
            if (m_editPosition < 0 || m_editPosition >= m_command.size()) {
                m_command.chop(1);
                --m_editPosition;
                if (m_editPosition < -1) m_editPosition = -1;
            } else {
                m_command.remove(m_editPosition, 1);
            }
        }
    }
    event->accept();
    // What ApplyKeyToCommand left of the old tail. After Return it is empty, so RemoveOldDisplay
    // cuts nothing off the reply that now ends the pane.
    m_oldDisplay = oldDisplay;
    RemoveOldDisplay();
    InsertDisplayAtEnd(CommandDisplayText(m_command));
    PlaceCursorAtEditPosition();
    pane->ensureCursorVisible();
    m_trackCursor = true;
    OnCursorChanged();
}

void ToolTerminal::ApplyKeyToCommand(QKeyEvent* event, QString& oldDisplay)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Stored without the return, which is added just for the send, so that a recalled line can
        // be edited and sent like a typed one.
        AddToHistory(m_command);
        m_savedLine.clear();
        m_command += QLatin1Char('\r');
        m_editPosition = -1;
        OnCmdReturnPressed();
        m_command.clear();
        oldDisplay.clear();
        return;
    case Qt::Key_Up:
        if (m_history.isEmpty() || m_historyIndex == 0) return;
        // With the history "MO", "SH" and the index at 2, behind the newest entry, Up saves the
        // typed line and shows "SH"; the next Up shows "MO" at index 0, and a further one changes
        // nothing.
        if (m_historyIndex >= m_history.size()) {
            m_historyIndex = m_history.size();
            if (!m_command.isEmpty()) m_savedLine = m_command;
        }
        --m_historyIndex;
        m_command = m_history.at(m_historyIndex);
        m_editPosition = -1;
        return;
    case Qt::Key_Down:
        if (m_history.isEmpty()) return;
        if (m_historyIndex < m_history.size() - 1) {
            m_historyIndex = qMax(-1, m_historyIndex) + 1;
            m_command = m_history.at(m_historyIndex);
        } else {
            // From the newest entry Down gives back the line that Up had saved; one more Down,
            // with the index already behind the history, gives an empty line.
            m_command = m_historyIndex == m_history.size() - 1 ? m_savedLine : QString();
            m_historyIndex = m_history.size();
        }
        m_editPosition = -1;
        return;
    case Qt::Key_R:
        if (event->modifiers() == Qt::AltModifier) {
            // RepeatLine works on the member, so the caller's copy is put in before the call and
            // fetched again after it.
            m_oldDisplay = oldDisplay;
            RepeatLine();
            oldDisplay = m_oldDisplay;
            return;
        }
        break;
    case Qt::Key_Tab:
        TypeText(QStringLiteral("  "));
        return;
    default:
        break;
    }
    TypeText(event->text());
}

// Inserts at the edit position, or at the end when there is none, and moves the position behind
// the new text. The caps lock action acts on typed text here; Paste does not come this way.
void ToolTerminal::TypeText(const QString& typed)
{
    if (typed.isEmpty()) return;
    const QString text = m_ui->actionCapLock->isChecked() ? typed.toUpper() : typed;
    if (m_editPosition < 0 || m_editPosition >= m_command.size()) {
        m_command += text;
        m_editPosition = m_command.size();
    } else {
        m_command.insert(m_editPosition, text);
        m_editPosition += text.size();
    }
}

// Drops the oldest lines to stay within kHistoryLimit. The index ends up behind the new line, so
// the next Up shows it. Empty lines are not kept, but a line equal to the one before it is.
void ToolTerminal::AddToHistory(const QString& line)
{
    if (line.isEmpty()) return;
    while (m_history.size() >= kHistoryLimit)
        m_history.removeFirst();
    m_history.append(line);
    m_historyIndex = m_history.size();
}

// Sends a line again without losing what is being typed: the tail is taken out, the repeated line
// is shown and sent, and the typed text is put back behind the reply. Auto repeat fixes the line
// in m_repeatCommand; otherwise it is the entry just before the history index. With neither, the
// typed text is simply redrawn.
void ToolTerminal::RepeatLine()
{
    QString line = m_repeatCommand;
    if (line.isEmpty() && !m_history.isEmpty() && m_historyIndex > 0)
        line = m_history.at(qMin(m_historyIndex, m_history.size()) - 1);
    const QString typed = m_command;
    RemoveOldDisplay();
    if (!line.isEmpty()) {
        m_command = line;
        InsertDisplayAtEnd(CommandDisplayText(line));
        // The shown line is now part of the past text and no longer a tail that may be removed.
        m_oldDisplay.clear();
        m_command += QLatin1Char('\r');
        OnCmdReturnPressed();
    }
    QTextCursor cursor = m_ui->EditDisplay->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_ui->EditDisplay->setTextCursor(cursor);
    m_ui->EditDisplay->document()->clearUndoRedoStacks();
    m_command = typed;
    InsertDisplayAtEnd(CommandDisplayText(typed));
}

// Takes the selected part of the command out of m_command and leaves the redrawing to the caller.
// False means that there was no selection ending on the last line, and nothing was changed.
bool ToolTerminal::RemoveSelectionFromCommand()
{
    QTextEdit* pane = m_ui->EditDisplay;
    QTextDocument* document = pane->document();
    const QTextCursor cursor = pane->textCursor();
    if (!cursor.hasSelection() ||
        document->findBlock(cursor.selectionEnd()) != document->lastBlock())
        return false;
    // characterCount() includes the final paragraph mark. For "abc", a line break and ":MO" it is
    // 8, so with "MO" as the tail the command starts at 8 - 1 - 2 = 5, the M.
    const int displayStart = document->characterCount() - 1 - m_oldDisplay.size();
    // A selection that begins in earlier text is cut down to the command. One that lies wholly in
    // the prompt gives a start of 0 and an end of 0 or less, so nothing is removed and the edit
    // position becomes 0.
    const int start = qMax(cursor.selectionStart(), displayStart) - displayStart;
    const int end = cursor.selectionEnd() - displayStart;
    const int first = DisplayColumnToIndex(m_command, start);
    const int last = DisplayColumnToIndex(m_command, end);
    if (last > first) m_command.remove(first, last - first);
    m_editPosition = first;
    return true;
}

void ToolTerminal::Paste()
{
    QString clip = QApplication::clipboard()->text();
    // The pair stands first in the pattern, so that "\r\n" becomes one return and not two, which
    // would send an extra empty command.
    clip.replace(QRegularExpression(QStringLiteral("(\r\n|\r|\n)")), QStringLiteral("\r"));
    QTextEdit* pane = m_ui->EditDisplay;
    m_trackCursor = false;
    if (pane->textCursor().hasSelection() && !RemoveSelectionFromCommand()) {
        m_trackCursor = true;
        return;
    }
    RemoveOldDisplay();
    QString work = m_command;
    const int at =
        m_editPosition < 0 || m_editPosition > work.size() ? work.size() : m_editPosition;
    work.insert(at, clip);
    // Counts what the loop sends. Pasting "X", a return and "Y" behind the A of "AB" gives "AX", a
    // return and "YB": three characters are sent, and the position becomes 1 + 3 - 3 = 1, behind
    // the Y.
    int sentLength = 0;
    for (int end = work.indexOf(QLatin1Char('\r')); end >= 0;
         end = work.indexOf(QLatin1Char('\r'))) {
        m_command = work.left(end + 1);
        work.remove(0, end + 1);
        sentLength += m_command.size();
        // Shown without the line break that its return would give, since OnInsertReply begins a
        // paragraph for the reply.
        InsertDisplayAtEnd(CommandDisplayText(m_command).trimmed());
        m_oldDisplay.clear();
        AddToHistory(m_command.trimmed());
        OnCmdReturnPressed();
    }
    // What follows the last return is not sent; it becomes the command being typed.
    m_command = work;
    InsertDisplayAtEnd(CommandDisplayText(m_command));
    m_editPosition = qBound(0, at + clip.size() - sentLength, m_command.size());
    PlaceCursorAtEditPosition();
    pane->ensureCursorVisible();
    m_trackCursor = true;
    OnCursorChanged();
}

void ToolTerminal::on_actionClearTerminal_triggered()
{
    QTextEdit* pane = m_ui->EditDisplay;
    m_trackCursor = false;
    // The cursor's line less the tail is the prompt, which is kept: for ":MO" with the tail "MO"
    // the ":" is put back first and the tail behind it. Tracking stays off, so m_editPosition
    // survives the clearing and can place the cursor again.
    QString line = pane->textCursor().block().text();
    line.chop(m_oldDisplay.size());
    m_completionHooked = false;
    pane->clear();
    const QString display = m_oldDisplay;
    QTextCursor cursor(pane->document());
    cursor.insertText(line);
    pane->setTextCursor(cursor);
    InsertDisplayAtEnd(display);
    m_completionHooked = true;
    PlaceCursorAtEditPosition();
    m_trackCursor = true;
    OnCursorChanged();
}

// Serves both panes; clearsTerminal picks the slot behind "Clear Window". Copy is offered only
// when the pane has a selection.
void ToolTerminal::ShowContextMenu(QTextEdit* pane, QPoint position, bool clearsTerminal)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Select All"), pane, &QTextEdit::selectAll);
    if (pane->textCursor().hasSelection())
        menu.addAction(QStringLiteral("Copy"), pane, &QTextEdit::copy);
    if (clearsTerminal)
        menu.addAction(QStringLiteral("Clear Window"), this,
                       &ToolTerminal::on_actionClearTerminal_triggered);
    else
        menu.addAction(QStringLiteral("Clear Window"), this,
                       &ToolTerminal::on_actionClearMessage_triggered);
    menu.exec(pane->viewport()->mapToGlobal(position));
}

void ToolTerminal::OnCommandCustomeMenu(QPoint position)
{
    ShowContextMenu(m_ui->EditDisplay, position, true);
}

void ToolTerminal::OnEventCustomeMenu(QPoint position)
{
    ShowContextMenu(m_ui->EditEvent, position, false);
}

void ToolTerminal::on_actionAutoRepeat_triggered(bool checked)
{
    if (!checked) {
        StopAutoRepeat();
        return;
    }
    // Fixed when the repeat starts, so lines entered later do not change what is repeated. With no
    // history it is empty, and the first tick switches the repeat off again.
    m_repeatCommand = !m_history.isEmpty() && m_historyIndex > 0
                          ? m_history.at(qMin(m_historyIndex, m_history.size()) - 1)
                          : QString();
    m_completionHooked = false;
    m_popup->hide();
    // A period of 0 would repeat as fast as the event loop turns.
    m_repeatPeriodMs =
        qBound(kMinAutoRepeatMs, LoadToolSettings(m_settingsGroup).TerminalAutoRepeatTime,
               kMaxAutoRepeatMs);
    // A repeat that is already running keeps its timer and its period.
    if (!m_repeatTimer) m_repeatTimer = startTimer(m_repeatPeriodMs);
}

void ToolTerminal::StopAutoRepeat()
{
    if (m_repeatTimer) killTimer(m_repeatTimer);
    // Zero stands for no timer, which OnTextChanged and timerEvent test. With m_repeatCommand
    // emptied as well, Alt+R goes back to the history.
    m_repeatTimer = 0;
    m_repeatCommand.clear();
    m_completionHooked = true;
}

// ---- Event routing ----

bool ToolTerminal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return CTervoTool::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_ui->EditDisplay) {
        // The pane does not get the key itself. keyPressEvent changes m_command and redraws it,
        // which keeps the command and the text on screen alike.
        keyPressEvent(key);
        return true;
    }
    if (watched == m_popup.get()) {
        switch (key->key()) {
        case Qt::Key_Tab:
            // Tab takes the first entry if none is active and is then turned into a Return, which
            // the menu handles as a choice.
            if (!m_popup->activeAction() && !m_popup->actions().isEmpty())
                m_popup->setActiveAction(m_popup->actions().first());
            QCoreApplication::postEvent(
                m_popup.get(),
                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, key->modifiers(), key->text()));
            key->accept();
            return true;
        case Qt::Key_Return:
            // With an entry active the menu takes the Return itself. Without one the popup closes,
            // and the Return is not passed on, so no command is sent.
            if (m_popup->activeAction()) return false;
            m_popup->hide();
            key->accept();
            m_ui->EditDisplay->setFocus();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            return false;
        default:
            // Other keys close the popup and go on as if pressed in the pane, so the list does not
            // hold up the typing.
            m_popup->hide();
            m_ui->EditDisplay->setFocus();
            keyPressEvent(key);
            return true;
        }
    }
    if (watched == m_ui->EditFindText && key->key() == Qt::Key_F3) {
        Find(key->modifiers() == Qt::ControlModifier);
        key->accept();
        return true;
    }
    return CTervoTool::eventFilter(watched, event);
}

// ---- Completion ----

void ToolTerminal::OnTextChanged()
{
    // Holds back while the pane is written by the program and during auto repeat, when a popup
    // would come up with each repeated line.
    if (!m_completionHooked || m_repeatTimer) return;
    QTextEdit* pane = m_ui->EditDisplay;
    const QTextCursor cursor = pane->textCursor();
    CompletionEngine::Input input;
    input.line = cursor.block().text();
    input.column = cursor.positionInBlock();
    input.names = &m_terminalNames;
    input.controller = m_controller;
    input.side = CompletionSide::Terminal();
    const CompletionResult result = CompletionEngine::Complete(input);
    if (result.hasHelp) OnAutoLoadHelp(HelpTopic, result.helpEntry.helpKey);
    // An immediate completion is inserted without asking. InsertCompletion then queues another
    // look, so no popup is opened from this call.
    if (result.hasImmediate) {
        InsertCompletion(result.immediate.insertText, result.immediate.backCount);
        return;
    }
    const QRect rect = pane->cursorRect();
    // Called with an empty list too, which hides a popup left from the text before.
    ShowCompletionPopup(result.items, pane->viewport()->mapToGlobal(rect.bottomRight()));
}

void ToolTerminal::ShowCompletionPopup(const QList<CompletionItem>& items, QPoint global)
{
    m_popup->hide();
    if (!m_autoComplete || items.isEmpty()) return;
    m_popup->setUpdatesEnabled(false);
    m_popup->clear();
    // clear() takes the actions out of the menu first. They have no parent, so the menu does not
    // delete them, and the list has to.
    qDeleteAll(m_popupActions);
    m_popupActions.clear();
    for (const CompletionItem& item : items) {
        auto* action = new CActionPopInsert(item, nullptr);  // owned by m_popupActions
        m_popupActions.append(action);
        m_popup->addAction(action);
    }
    m_popup->setUpdatesEnabled(true);
    m_popup->popup(global);
    m_popup->setVisible(true);
}

void ToolTerminal::OnVXRPopSelect(QAction* entry)
{
    const QString text = entry->data().toString();
    if (text.isEmpty()) return;
    auto* item = qobject_cast<CActionPopInsert*>(entry);
    const int replace = item ? item->replaceCount : 0;
    const int back = item ? item->backCount : 0;
    if (replace > 0) {
        m_completionHooked = false;
        // Drops the typed characters that the entry replaces: a replaceCount of 2 turns "MG TI"
        // into "MG " before the text is added. The count is held to the command's length.
        m_command.chop(qMin(replace, m_command.size()));
        RemoveOldDisplay();
        InsertDisplayAtEnd(CommandDisplayText(m_command));
        m_completionHooked = true;
    }
    InsertCompletion(text, back);
}

void ToolTerminal::InsertCompletion(const QString& text, int backCount)
{
    QString appended = text;
    // "@SIN[]" with a backCount of 1 is added as "@SIN[", so the command ends where the typing
    // goes on. A negative count removes nothing.
    appended.chop(qMax(0, backCount));
    m_completionHooked = false;
    OnInsertVxr(appended);
    m_completionHooked = true;
    emit FireInternalTextChanged();
}

// Adds the text at the end of the command, wherever the edit position was, and redraws the tail.
// Used for completions and for what the helper dialog inserts.
void ToolTerminal::OnInsertVxr(QString text)
{
    m_trackCursor = false;
    m_command += text;
    RemoveOldDisplay();
    InsertDisplayAtEnd(CommandDisplayText(m_command));
    m_trackCursor = true;
    OnCursorChanged();
}

// ---- Colouring ----

void ToolTerminal::OnApplyHighlight(int position, int, int)
{
    // m_highlighting keeps out a contentsChange that might be raised while the formats are being
    // set.
    if (!m_highlightHooked || m_highlighting) return;
    QTextDocument* document = m_ui->EditDisplay->document();
    QTextBlock block = document->findBlock(position);
    if (!block.isValid()) return;
    m_highlighting = true;
    const QString text = block.text();
    int prompt = 0;
    // Leading prompt characters do not belong to the statement. Of ":PR 100" the checker gets "PR
    // 100", and the ranges it yields are shifted by 1 to fit the line.
    while (prompt < text.size() && QStringLiteral(":?> ").contains(text.at(prompt)))
        ++prompt;
    QVector<QTextLayout::FormatRange> ranges;
    if (prompt < text.size()) {
        SyntaxStatementList statements;
        m_checker.Tokenize(statements, SplitLineTokens(block.blockNumber(), text.mid(prompt)));
        for (const SyntaxStatement& statement : statements) {
            for (const SyntaxToken& token : statement.tokens) {
                SyntaxFormatEntry format;
                if (!ApplyHighlightFormat(format, m_settings.SyntaxFormat, token)) continue;
                QTextLayout::FormatRange range;
                range.start = prompt + token.start;
                // token.end is the last character, not the one behind it: start 0 and end 1 give a
                // length of 2. A negative end reaches to the end of the line.
                range.length =
                    token.end < 0 ? text.size() - range.start : token.end - token.start + 1;
                range.format = format.format;
                ranges.append(range);
            }
        }
    }
    // The formats are set on the layout and not in the text, so colouring changes neither the
    // document's contents nor its undo steps. The block is then marked dirty to have it drawn
    // again.
    block.layout()->setFormats(ranges);
    document->markContentsDirty(block.position(), block.length());
    m_highlighting = false;
}

// ---- Find ----

QTextEdit* ToolTerminal::FindPane() const
{
    return m_ui->ComboFindArea->currentIndex() == 0 ? m_ui->EditDisplay : m_ui->EditEvent;
}

void ToolTerminal::on_actionFind_triggered()
{
    QTextEdit* pane = FindPane();
    // A selection becomes the search text when the bar is being opened; with the bar already open
    // the text entered there is kept.
    if (m_ui->DockFind->isHidden() && pane->textCursor().hasSelection())
        m_ui->EditFindText->setText(pane->textCursor().selectedText());
    m_ui->DockFind->show();
    m_ui->EditFindText->setFocus();
}

void ToolTerminal::on_ToolFindNext_clicked()
{
    Find(false);
}

void ToolTerminal::on_ToolFindPrev_clicked()
{
    Find(true);
}

// Searches on from the cursor of the chosen pane and, if that finds nothing, once more from the
// start, or from the end when going backward. Tracking is off meanwhile, so that the trial moves
// do not touch m_editPosition.
void ToolTerminal::Find(bool backward)
{
    // With the bar closed the first call just opens it; the search itself needs another one.
    if (m_ui->DockFind->isHidden()) {
        on_actionFind_triggered();
        return;
    }
    QTextEdit* pane = FindPane();
    pane->setFocus();
    const QString text = m_ui->EditFindText->text();
    QTextDocument::FindFlags flags;
    if (backward) flags |= QTextDocument::FindBackward;
    if (m_ui->CheckFindCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (m_ui->CheckFindWord->isChecked()) flags |= QTextDocument::FindWholeWords;
    const bool tracking = m_trackCursor;
    m_trackCursor = false;
    const QTextCursor before = pane->textCursor();
    bool found = pane->find(text, flags);
    if (!found) {
        QTextCursor wrap = pane->textCursor();
        wrap.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        pane->setTextCursor(wrap);
        found = pane->find(text, flags);
    }
    if (!found) {
        // Takes back the jump to the other end, so a failed search leaves the cursor and the
        // selection as they were.
        pane->setTextCursor(before);
        QMessageBox::warning(this, QStringLiteral("Find Text"),
                             QStringLiteral("Search string \"") + text +
                                 QStringLiteral("\" not found!"),
                             QMessageBox::Ok);
    }
    m_trackCursor = tracking;
    // A match may lie in the command line, so the edit position is worked out again once the
    // search is over.
    OnCursorChanged();
    m_ui->EditFindText->setFocus();
}

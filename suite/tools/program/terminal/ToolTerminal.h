#pragma once

#include "tools/program/common/CompletionItem.h"
#include "tools/program/common/HelperGroup.h"
#include "tools/program/terminal/TerminalLog.h"

#include "common/TervoTypes.h"
#include "data/commands/CommandNameSet.h"
#include "framework/CReloadingTool.h"
#include "language/checker/SyntaxChecker.h"
#include "settings/ToolSettings.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class AsyncTransfer;
class DialogVxrHelper;
class QAction;
class QMenu;
class QProgressBar;
class QTextCursor;
class QTextEdit;
class QTimer;

namespace Ui {
class ToolTerminal;
}

// The Terminal: the user types controller commands straight into the terminal pane behind the
// controller's prompt and reads the replies there; unsolicited messages and interrupts go to
// the message pane below. One window per connection page; everything runs in the GUI thread,
// and a command's send blocks it until the reply (or the client's time-out).
class ToolTerminal : public CReloadingTool
{
    Q_OBJECT

public:
    static constexpr int kHistoryLimit = 100;
    static constexpr int kTrimPeriodMs = 30000;
    static constexpr int kTerminalTrimAbove = 10000;  // paragraphs
    static constexpr int kTerminalTrimTo = 7000;
    static constexpr int kMessageTrimAbove = 8000;
    static constexpr int kMessageTrimTo = 5000;
    static constexpr int kMinAutoRepeatMs = 10;
    static constexpr int kMaxAutoRepeatMs = 10000;
    static constexpr int kPreferencesPage = 4;
    static constexpr int kPageLines = 15;

    explicit ToolTerminal(QWidget* parent = nullptr);
    ~ToolTerminal() override;

    // The display form of a command: control characters in caret form, CR a line break, the
    // first NUL ends it.
    static QString CommandDisplayText(const QString& command);
    static int IndexToDisplayColumn(const QString& command, int index);
    static int DisplayColumnToIndex(const QString& command, int column);

    void SetClient(CTervoClient* client, CProcCommand* worker) override;
    void SetConnectionInfo(ConnectionStatus status) override;
    void SetFloating(bool floating) override;
    int GetToolKind() const override;
    void UpdateEnableState() override;
    void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                            bool write) override;
    void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                               bool read) override;
    void ApplyPreferences() override;

    // The Preferences dialog's helper options, applied to this window's two View actions.
    void ApplyHelperOptions(bool autoComplete, bool vxrHelper);

    // For tests and the screenshot: the command being typed and what was sent before.
    QString CommandText() const { return m_command; }
    QStringList History() const { return m_history; }
    const CommandNameSet& TerminalNames() const { return m_terminalNames; }
    const QList<HelperGroup>& HelperGroups() const { return m_groups; }
    QMenu* CompletionPopup() const { return m_popup.get(); }
    DialogVxrHelper* Helper() const { return m_helper; }
    bool IsLogging() const { return m_log.IsOpen(); }

signals:
    void FireInternalTextChanged();

public slots:
    void OnCmdReturnPressed();
    void OnInsertReply(QString text);
    void OnDevConnected();
    void OnEvtGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    void OnEvtMessage(TervoId sender, QString text);
    void OnEvtInterrupt(TervoId sender, long status);
    void OnInsertVxr(QString text);
    void OnReloadVxrHelper(QString codeSet);
    void OnVxrHelpMenu(QAction* button);
    void OnVxrHelpSelect(QAction* entry);
    void OnVXRPopSelect(QAction* entry);
    void OnTextChanged();
    void OnApplyHighlight(int position, int charsRemoved, int charsAdded);
    void OnCursorChanged();
    void OnCommandCustomeMenu(QPoint position);
    void OnEventCustomeMenu(QPoint position);

    void on_actionAutoRepeat_triggered(bool checked);
    void on_actionClearTerminal_triggered();
    void on_actionClearMessage_triggered();
    void on_actionLogToFile_toggled(bool checked);
    void on_actionFind_triggered();
    void on_ToolFindPrev_clicked();
    void on_ToolFindNext_clicked();
    void on_actionVXRAutoComplete_toggled(bool checked);
    void on_actionPreferences_triggered();
    void on_actionTerminalHelp_triggered();
    // The transfers, enabled with the commands: program and array files to and from the
    // controller, as jobs of the page's transfer worker.
    void on_actionProgramDownload_triggered();
    void on_actionProgramUpload_triggered();
    void on_actionArrayDownload_triggered();
    void on_actionArrayUpload_triggered();
    // The start steps of a job (the flag is not used).
    void OnAsyncOpStart(bool);
    void OnAsyncOpStart();
    // The end of every Terminal job: a message box when it failed, then the closing steps.
    void OnAsyncOpEnd();

protected slots:
    void OnReloadCurrentDeviceInfo() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Transfers.
    void CloseAsyncOp();
    // The save dialog's file, with the extension appended unless it ends in it (in any case).
    QString ChooseSaveFile(const QString& caption, const QString& lastPath, const QString& filter,
                           const QString& extension);
    void ShowTransferFailure(const QString& title, const QString& text);
    // Sending.
    QString SendAndDescribe(const QString& command, const struct TerminalSendPlan& plan);
    // Command line.
    void RemoveOldDisplay();
    void InsertDisplayAtEnd(const QString& display);
    void PlaceCursorAtEditPosition();
    void MoveCursor(int operation, QKeyEvent* event, int count = 1);
    bool HandleControlKey(QKeyEvent* event);
    void EditWithKey(QKeyEvent* event);
    void ApplyKeyToCommand(QKeyEvent* event, QString& oldDisplay);
    void TypeText(const QString& text);
    void AddToHistory(const QString& line);
    void RepeatLine();
    bool RemoveSelectionFromCommand();
    void Paste();
    bool SelectAllAllowed() const;
    void StopAutoRepeat();
    // Completion.
    void ShowCompletionPopup(const QList<CompletionItem>& items, QPoint global);
    void InsertCompletion(const QString& text, int backCount);
    // Messages and log.
    void WriteLogLine(const QString& text);
    void WriteLogEvent(const QString& text);
    void WriteLog(const QString& line);
    void StopLog();
    void TrimPane(QTextEdit* pane, int above, int keep);
    void FollowEnd(QTextEdit* pane, const QTextCursor& end);
    void ScrollToCursorSoon(QTextEdit* pane);
    void OnScrollToCursor();
    // Find.
    void Find(bool backward);
    QTextEdit* FindPane() const;
    void ShowContextMenu(QTextEdit* pane, QPoint position, bool clearsTerminal);

    std::unique_ptr<Ui::ToolTerminal> m_ui;
    QProgressBar* m_progress = nullptr;
    std::unique_ptr<AsyncTransfer> m_transfer;
    DialogVxrHelper* m_helper = nullptr;  // child dialog
    std::unique_ptr<QMenu> m_popup;
    QList<QAction*> m_popupActions;  // the pop-up's entries, owned
    QList<HelperGroup> m_groups;
    CommandNameSet m_terminalNames;
    SyntaxChecker m_checker;
    ToolSettings m_settings;
    TerminalLog m_log;

    QString m_command;     // the command being typed, control characters included
    QString m_oldDisplay;  // its display form at the end of the pane
    int m_editPosition = -1;
    QStringList m_history;
    int m_historyIndex = 0;
    QString m_savedLine;
    QString m_repeatCommand;
    int m_repeatTimer = 0;
    int m_repeatPeriodMs = 1000;
    int m_trimTimer = 0;
    QTimer* m_scrollTimer = nullptr;  // child
    bool m_scrollTerminal = false;
    bool m_scrollMessages = false;
    bool m_typing = false;
    bool m_autoComplete = true;
    // Hooks of the terminal pane, suspended while the window edits it itself.
    bool m_trackCursor = true;
    bool m_completionHooked = true;
    bool m_highlightHooked = true;
    bool m_highlighting = false;  // inside OnApplyHighlight: its own format change re-enters
};

#pragma once

#include "tools/program/common/HelperGroup.h"
#include "tools/program/common/TransferReport.h"

#include "data/commands/CommandNameSet.h"
#include "framework/CReloadingTool.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <memory>

class AsyncTransfer;
class CEditorManager;
class CEditorTabWidget;
class DialogVxrHelper;
class DockInformation;
class FrameProject;
class FrameSearch;
class QAction;
class QLabel;
class QMimeData;
class QProgressBar;
class QSplitter;

namespace Ui {
class ToolEditor;
}

// The Editor: program documents in tabs, grouped in projects shown in the explorer beside them,
// with the find bar above and the Output dock below. One window per connection page; a document
// can move to the Editor window of another page. It works without a connection; the device
// actions need one.
class ToolEditor : public CReloadingTool
{
    Q_OBJECT

public:
    static constexpr int kPreferencesPage = 5;

    explicit ToolEditor(QWidget* parent = nullptr);
    ~ToolEditor() override;

    // A program file handed over by the launcher (command line, second start).
    void OpenFilePath(const QString& path);
    // Joins the active project's members into its target file; the target's path, empty when
    // there is nothing to build or the build failed. Every step is reported on the Output page.
    QString BuildProject();
    // The Preferences dialog's helper options, applied to the two View actions.
    void ApplyHelperOptions(bool autoComplete, bool vxrHelper);

    void SetClient(CTervoClient* client, CProcCommand* worker) override;
    void SetConnectionInfo(ConnectionStatus status) override;
    void SetFloating(bool floating) override;
    int GetToolKind() const override;
    void UpdateEnableState() override;
    bool SetViewState(int state) override;
    void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                            bool write) override;
    void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                               bool read) override;
    void ApplyPreferences() override;
    void SaveAllFiles() override;

    // The parts, for the tests and the screenshots.
    CEditorManager* Manager() const { return m_manager.get(); }
    CEditorTabWidget* Tabs() const { return m_tabs; }
    FrameProject* Explorer() const { return m_explorer; }
    FrameSearch* FindBar() const { return m_search; }
    DockInformation* Dock() const { return m_dock; }
    DialogVxrHelper* Helper() const { return m_helper; }
    QLabel* CursorLabel() const { return m_cursorLabel; }
    QSplitter* Splitter() const { return m_splitter; }
    const QList<HelperGroup>& HelperGroups() const { return m_groups; }
    const CommandNameSet& ProgramNames() const { return m_programNames; }
    QAction* Action(const char* objectName) const;
    // The menu of other Editor windows that a right click on a document tab shows; null entries
    // are not made. The caller owns the menu.
    QList<QAction*> MoveMenuActions(QObject* owner) const;
    // Sends the document of a move text to the Editor window with this id; false (the document
    // stays, and the Output page says so) when its text would not arrive whole.
    bool MoveDocument(const QString& moveText, int targetWindow);

public slots:
    void OnToolEvent(int type, QString module) override;
    void OnCursorMoved(int line, int column);
    void OnProjectCountChanged(int count);
    void OnEditorCountChanged(int index);
    void OnReloadVxrHelper(QString codeSet);
    void OnVxrHelpMenu(QAction* button);
    void OnVxrHelpSelect(QAction* entry);
    void OnHelpLoadCmd(QString device, QString key, QString reference);
    void OnOutputErrorMessage(QString text, bool show);
    void OnOutputErrorMessage(QString text);
    void OnFileTabRClick(QString moveText, QPoint position);

    void on_actionNewVxr_triggered();
    void on_actionNewProject_triggered();
    void on_actionOpenVxr_triggered();
    void on_actionOpenProject_triggered();
    void on_actionCloseProject_triggered();
    void on_actionCloseAllProjects_triggered();
    void on_actionSave_triggered();
    void on_actionSaveAs_triggered();
    void on_actionSaveAll_triggered();
    void on_actionClose_triggered();
    void on_actionCloseAll_triggered();
    void on_actionPrint_triggered();
    void on_actionUndo_triggered();
    void on_actionRedo_triggered();
    void on_actionCut_triggered();
    void on_actionCopy_triggered();
    void on_actionPaste_triggered();
    void on_actionSelectAll_triggered();
    void on_actionFindReplace_triggered();
    void on_actionProjectProperty_triggered();
    // The transfers and execution: enabled by the rules below. Every result goes to the
    // Output page.
    void on_actionDownloadProject_triggered();
    void on_actionDownloadProgram_triggered();
    void on_actionUploadProgram_triggered();
    void on_actionDownloadArray_triggered();
    void on_actionUploadArray_triggered();
    void on_actionExecuteProgram_triggered();
    void on_actionStopProgram_triggered();
    void on_actionPreferences_triggered();
    void on_actionEditorHelp_triggered();
    // The start and closing steps of a transfer job, and the jobs' done slots.
    void OnAsyncOpStart();
    void OnAsyncOpEnd();
    void OnProgramDownloadDone();
    void OnProgramUploadDone();
    void OnOtherDownloadDone();
    void OnCompressionMsg(int row, int column, QString message);

protected slots:
    void OnReloadCurrentDeviceInfo() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Transfers: the refusal text of a device action (empty: it may go ahead), a job's start
    // with its done slot, Execute and Stop, and a job's report.
    QString DeviceActionRefusal(const QString& disabledText) const;
    void BeginJob(void (ToolEditor::*doneSlot)());
    void RunCommand(const QString& title, const QByteArray& command);
    void ShowReport(const TransferReport::Lines& report);
    void BuildLayout();
    void Wire();
    void Unwire();
    bool HasActiveProject() const;
    void ShowOutput();
    void OpenNewDocument();
    void ReadEditorSettings(int index);
    void WriteEditorSettings(int index, int count);
    // Files dropped at a global point: into the project there, or as lone files.
    void DropFiles(const QMimeData* data, const QPoint& global);
    // The documents' text areas take file drops for the window, text drops for themselves.
    void WatchDocumentDrops();
    // Drop handling: into a target project, or as lone files.
    void DropIntoProject(const QStringList& paths, const QString& projectPath);
    void DropAlone(const QStringList& paths);

    std::unique_ptr<Ui::ToolEditor> m_ui;
    std::unique_ptr<CEditorManager> m_manager;
    CEditorTabWidget* m_tabs = nullptr;
    FrameProject* m_explorer = nullptr;
    FrameSearch* m_search = nullptr;
    DockInformation* m_dock = nullptr;
    DialogVxrHelper* m_helper = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_cursorLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    std::unique_ptr<AsyncTransfer> m_transfer;
    QList<HelperGroup> m_groups;
    CommandNameSet m_programNames;
};

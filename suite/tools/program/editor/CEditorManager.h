#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "settings/ToolSettings.h"
#include "tools/program/editor/CVxrInfo.h"

class CEditorTabWidget;
class FrameEditor;
class QTextCharFormat;
class ThreadHighlighter;

// The open program documents of one Editor window, one FrameEditor per tab: opening, saving,
// closing with the questions that keep edits, reloading, the relays of the current document
// and the window's one background highlighter thread.
//
// The highlighter reaches the documents only through queued signals: each character format it
// sends is deleted here after use, and each document copy handed to it is the thread's to
// delete. Results for a document closed meanwhile are dropped.
class CEditorManager : public QObject
{
    Q_OBJECT

public:
    explicit CEditorManager(CEditorTabWidget* tabs, QObject* parent = nullptr);
    ~CEditorManager() override;

    void SetProfile(const QString& profile) { m_profile = profile; }
    void SetPreferences(const ToolSettings& preferences);
    void SetDeviceInfo(const ControllerInfo& controller, const CommandNameSet& names);

    bool OpenDocument(const CVxrInfo& info);
    bool OpenDocumentWithText(const CVxrInfo& info, const QString& text);
    QString NewDocumentName() const;
    bool IsOpen(const QString& nameOrPath) const;
    int IndexOf(const CVxrInfo& info) const;
    bool SaveFile(int index, bool report);
    bool SaveDocument(const CVxrInfo& info, bool report);
    bool SaveCurrent();
    bool SaveCurrentAs();
    bool AskSaveFile(int index);
    bool AskSaveAll();
    bool CloseDocument(const CVxrInfo& info, bool noAsk);
    void ReloadFile(int index);
    CVxrInfo CurrentInfo() const;
    QString CurrentProgramText() const;
    void ActivateFile(const QString& path);
    QList<CVxrInfo> ListFiles(bool savedOnly) const;

    FrameEditor* Document(int index) const;
    FrameEditor* CurrentDocument() const;
    ThreadHighlighter* Highlighter() const { return m_highlighter; }

signals:
    void FireCursorMoved(int line, int column);
    void FireLoadHelp(QString controllerName, QString helpKey, QString refPage);
    void FireTabRClick(QString moveText, QPoint globalPosition);
    void FireShowFindReplace(QString selection);
    void FireShowReplace(QString selection);
    void FireFindNext(QString selection);
    void FireFindPrev(QString selection);
    void FireUndoAble(bool available);
    void FireRedoAble(bool available);
    void FireCopyAble(bool available);
    void FireModified(bool modified);
    // A line for the window's Output page; the flag asks for the page to be shown.
    void FireErrorMessage(QString message, bool show);

public slots:
    void OnOpenFile(const CVxrInfo& info);
    void OnCloseFile(int index);
    void OnCloseCurrentFile();
    void OnCloseAllFiles();
    void OnCloseAllFilesDiscard();
    void OnSaveAllFiles();
    void OnSaveAllFilesDiscardUnsaved();
    void OnReloadAllFiles();
    void OnCurrentUndo();
    void OnCurrentRedo();
    void OnCurrentCopy();
    void OnCurrentCut();
    void OnCurrentPaste();
    void OnCurrentSelectAll();
    void OnCurrentPrint();
    void OnCurrentInsertVxr(const QString& text);
    void OnCurrentInsertVxrRoutine(const QString& label);
    void OnCurrentFocus();
    void OnFind(const QString& text, bool next, bool caseSensitive, bool wholeWord);
    void OnReplace(const QString& replacement, const QString& findText, bool next,
                   bool caseSensitive, bool wholeWord);
    void OnContentModified(const CVxrInfo& info, bool modified);
    void OnEditorEvent(int type, const QString& text);
    void OnContentModified(QWidget* editor, int line, const QString& text);
    void OnHighlightDoc(QWidget* editor, QTextCharFormat* format, int line, int startColumn,
                        int endColumn);
    void OnClearHighlight(QWidget* editor, int line);
    void OnPaintHighlight(QWidget* editor, int line);
    void OnRequestDoc(QWidget* editor);
    void OnHighlightDone(QWidget* editor);
    void OnVxrPopHelpEnable(bool enabled);

protected slots:
    void OnCurrentFileChanged(int index);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class CloseAnswer {
        Save,
        Discard,
        Cancel
    };
    enum class SaveOutcome {
        Saved,
        Declined,
        Failed
    };
    // AskSaveFile, telling a refusal from a failed write.
    SaveOutcome AskAndSave(int index);
    // The closing question, or its variant without "before closing" for a plain save.
    CloseAnswer AskToSave(const FrameEditor* document, bool beforeClosing) const;
    // The save dialog; empty when cancelled.
    QString AskFileName(const QString& folder) const;
    QString LastProgramFolder() const;
    // Writes a document's text; a failure keeps it modified and is reported.
    bool WriteDocument(FrameEditor* document, const QString& text);
    bool CloseAt(int index, bool ask);
    void RemovePage(int index);
    void ApplyEnableRule();
    QString Expanded(const QString& text) const;
    FrameEditor* PageOf(QWidget* editor) const;
    void ConnectDocument(FrameEditor* document);

    QPointer<CEditorTabWidget> m_tabs;
    ToolSettings m_preferences;
    QString m_profile;
    ControllerInfo m_controller;
    CommandNameSet m_commandNames;
    bool m_popHelpEnabled = true;
    ThreadHighlighter* m_highlighter = nullptr;
    int m_labelTimer = 0;
    QPointer<FrameEditor> m_relayed;  // the document whose edit state reaches the relays
    bool m_closing = false;           // destruction: highlighter results are only freed
};

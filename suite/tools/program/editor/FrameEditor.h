#pragma once

#include <QFrame>
#include <QTextCharFormat>

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "settings/ToolSettings.h"
#include "tools/program/common/CompletionItem.h"
#include "tools/program/editor/CVxrInfo.h"
#include "tools/program/editor/ProgramPrint.h"
#include <memory>
#include <vector>

class CLineBar;
class QComboBox;
class QSpinBox;
class QTextEdit;

namespace Ui {
class FrameEditor;
}
class QAction;
class QMenu;
class QPrinter;

// One open program document: a navigation strip (labels, go-to-line) over the line bar and the
// text. Reports each changed line for the background highlighter and takes its colours back,
// batching the repaint while a large change is being coloured. Lines count from 0.
class FrameEditor : public QFrame
{
    Q_OBJECT

public:
    // A finished pass's colours go onto the layout this many lines at a time, one slice per
    // turn of the event loop: laying out a long program's lines again at once froze the window
    // for a quarter of a second.
    static constexpr int kColourSliceLines = 200;

    FrameEditor(const CVxrInfo& info, QWidget* parent = nullptr);
    ~FrameEditor() override;

    CVxrInfo GetInfo() const { return m_info; }
    // Replaces the record without a signal and without touching any tab text.
    void SetInfo(const CVxrInfo& info) { m_info = info; }

    // Loads a text: not modified, no undo history, cursor at the start.
    void SetText(const QString& text);
    // The text as loaded and edited, line feeds between lines; a no-break space stays one.
    QString GetText() const;
    bool IsModified() const;
    void SetModified(bool modified);
    void GetCursorPosition(int& line, int& column) const;
    // A copy of the document for the highlighter thread, which takes ownership.
    QTextDocument* CloneDocument() const;
    void EmitEditState();
    void RefreshLabels();
    void SetPreferences(const ToolSettings& preferences);
    void SetDeviceInfo(const ControllerInfo& controller, const CommandNameSet& names);
    const ToolSettings& Preferences() const { return m_preferences; }
    const ControllerInfo& Controller() const { return m_controller; }
    const CommandNameSet& CommandNames() const { return m_commandNames; }

    // Inserts at the cursor as the frame's own text: replaceCount characters left of the cursor
    // are replaced, then the cursor moves backCount characters left. Completion runs afterwards,
    // through the queued FireInternalTextChanged.
    void InsertText(const QString& text, int replaceCount = 0, int backCount = 0);
    // Fills the completion pop-up and opens it at the global position; with the pop-up switched
    // off, or for no items, an open pop-up stays as it was.
    void ShowCompletionPopup(const QList<CompletionItem>& items, const QPoint& position);

    // Prints to the given printer without dialogs: the paging routine of OnPrint. With
    // selectionOnly, only the lines the selection touches, with their own numbers.
    // Returns the number of pages.
    int PrintTo(QPrinter& printer, bool selectionOnly) const;
    // What a print-out of the document (or of the lines its selection touches) shows.
    ProgramPrintJob PrintJob(bool selectionOnly) const;
    // The line a routine skeleton ends with.
    static QString RoutineEnding(const QString& label);

    QTextEdit* TextEdit() const;
    QComboBox* LabelCombo() const;
    QSpinBox* LineSpin() const;
    QMenu* PopupMenu() const { return m_popup; }
    CLineBar* LineBar() const { return m_lineBar; }
    bool RepaintsPerLine() const { return m_repaintPerLine; }
    bool PopHelpEnabled() const { return m_popHelpEnabled; }

signals:
    void FireCursorMoved(int line, int column);
    void FireLoadHelp(QString controllerName, QString helpKey, QString refPage);
    void FireShowFindReplace(QString selection);
    void FireShowReplace(QString selection);
    void FireFindNext(QString selection);
    void FireFindPrev(QString selection);
    void FireInternalTextChanged();
    void FireUndoAble(bool available);
    void FireRedoAble(bool available);
    void FireCopyAble(bool available);
    void FireContentModified(CVxrInfo info, bool modified);
    // One per line touched by an edit, for the background highlighter.
    void FireContentModified(QWidget* editor, int line, QString text);

public slots:
    void OnUndo();
    void OnRedo();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnSelectAll();
    void OnInsertVxr(const QString& text);
    void OnInsertVxrRoutine(const QString& label);
    void OnPrint();
    void OnFind(const QString& text, bool next, bool caseSensitive, bool wholeWord);
    void OnReplace(const QString& replacement, const QString& findText, bool next,
                   bool caseSensitive, bool wholeWord);
    void OnRehighlight();
    void OnHighlightDoc(QTextCharFormat* format, int line, int startColumn, int endColumn);
    void OnClearHighlight(int line);
    void OnPaintHighlight(int line);
    void OnHighlighDone();
    void OnVxrPopHelpEnable(bool enabled);

protected slots:
    void OnTextChanged();
    void OnTextChanged(int position, int charsRemoved, int charsAdded);
    void OnDelayedHighlight(int position, int charsRemoved, int charsAdded);
    void OnCursorMoved();
    void OnDocumentModified(bool modified);
    void OnMoveToLine();
    void OnMoveToLabel(int index);
    void OnVXRPopSelect(QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool HandleEditorKey(QKeyEvent* key);
    bool HandlePopupKey(QKeyEvent* key);
    void DeleteCharacter(bool forward);
    void MoveToLine(int line);
    QString SelectedText() const;
    void MarkDirty(int start, int end);
    // A colour range (startColumn < 0: the line cleared) put on its line's layout; false for a
    // line the document does not have. Widens [start, end) by the line's characters.
    bool ApplyLineFormat(int line, int startColumn, int endColumn, const QTextCharFormat* format,
                         int& start, int& end);
    // The batch's colours wait here, off the layout, until the pass ends: a format set on a
    // layout is a change of the document that Qt reports with the next edit, which would then
    // span from the line being typed to the line being coloured.
    struct PendingFormat {
        int line;
        int startColumn;
        int endColumn;
        QTextCharFormat format;
    };
    // After an edit, the waiting colours follow their lines; those of edited lines are dropped
    // (the edit sends them to the highlighter again).
    void ShiftPendingFormats(int position, int charsAdded);
    // Until the last slice the editor stays in batch mode.
    void ApplyPendingSlice();

    std::unique_ptr<Ui::FrameEditor> m_ui;
    CLineBar* m_lineBar = nullptr;
    QMenu* m_popup = nullptr;
    CVxrInfo m_info;
    ControllerInfo m_controller;
    CommandNameSet m_commandNames;
    ToolSettings m_preferences;
    bool m_textHandlingOff = false;  // the frame's own change: no highlighter report, no completion
    bool m_completionOff = false;    // text set by the frame: no completion run
    bool m_popHelpEnabled = true;
    bool m_repaintPerLine = false;  // false: batch mode, colours shown when a pass ends
    bool m_applyingPass = false;    // a finished pass's colours are going on slice by slice
    bool m_sliceQueued = false;     // the next slice waits for the event loop
    std::vector<PendingFormat> m_pendingFormats;  // batch mode: colours not yet on the layout
    int m_blockCount = 1;                         // the line count the pending lines refer to
};

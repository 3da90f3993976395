/*
 * Manages the Editor's documents as pages of a tab widget and feeds the highlighting thread.
 * Documents are found by their CVxrInfo or tab index; saving, closing and reloading share a few
 * helpers, in which the modified flag decides whether there is something to write or to ask. Edits
 * are queued to the highlighter, whose results come back as queued signals and are applied if the
 * page still exists. Preferences, device data and the pop-up help switch are kept for documents
 * opened later. The copy, undo and redo state is relayed from the current document alone.
 */
#include "tools/program/editor/CEditorManager.h"

#include "framework/CToolEvent.h"
#include "language/highlight/ThreadHighlighter.h"
#include "settings/ProfileFolders.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/DocumentMoveText.h"
#include "tools/program/editor/FrameEditor.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimerEvent>

namespace {

// The current document's label list is rebuilt this often, not on every keystroke.
constexpr int kLabelRefreshMs = 10000;
const QString kNewDocumentPrefix = QStringLiteral("Edit");

}  // namespace

CEditorManager::CEditorManager(CEditorTabWidget* tabs, QObject* parent)
    : QObject(parent), m_tabs(tabs)
{
    if (m_tabs) {
        m_tabs->setTabsClosable(true);
        connect(m_tabs, &QTabWidget::tabCloseRequested, this, &CEditorManager::OnCloseFile);
        connect(m_tabs, &CEditorTabWidget::FireTabRClick, this, &CEditorManager::FireTabRClick);
        connect(m_tabs, &QTabWidget::currentChanged, this, &CEditorManager::OnCurrentFileChanged);
        // Without pages the tabs are disabled; ApplyEnableRule turns them on with the first
        // document.
        m_tabs->setEnabled(false);
    }
    m_labelTimer = startTimer(kLabelRefreshMs);

    m_highlighter = new ThreadHighlighter();
    // The highlighter emits from its own thread. Queued delivery runs the slots in this object's
    // thread, where the editors may be touched.
    connect(m_highlighter, &ThreadHighlighter::FireRequestDoc, this, &CEditorManager::OnRequestDoc,
            Qt::QueuedConnection);
    connect(m_highlighter, &ThreadHighlighter::FireHighlightDoc, this,
            &CEditorManager::OnHighlightDoc, Qt::QueuedConnection);
    connect(m_highlighter, &ThreadHighlighter::FireClearHighlight, this,
            &CEditorManager::OnClearHighlight, Qt::QueuedConnection);
    connect(m_highlighter, &ThreadHighlighter::FirePaintHighlight, this,
            &CEditorManager::OnPaintHighlight, Qt::QueuedConnection);
    connect(m_highlighter, &ThreadHighlighter::FireHighlightParseDone, this,
            &CEditorManager::OnHighlightDone, Qt::QueuedConnection);
    // Started after the connections, so that no early signal is lost.
    m_highlighter->start(QThread::InheritPriority);
}

// The order matters. m_closing makes the slots leave the documents alone, the thread is stopped
// and waited for, and then the signals it left in the queue are delivered while this object is
// still whole. Calls still queued when a QObject is destroyed are dropped, and the formats they
// carry would leak.
CEditorManager::~CEditorManager()
{
    m_closing = true;
    m_highlighter->StopThread();
    m_highlighter->wait();
    // Results still on their way carry formats that only this side frees.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_highlighter->disconnect(this);
    delete m_highlighter;
    killTimer(m_labelTimer);
    if (m_tabs) m_tabs->disconnect(this);
}

void CEditorManager::SetPreferences(const ToolSettings& preferences)
{
    m_preferences = preferences;
    // The thread gets the formats as well; pages opened later take m_preferences in OpenDocument.
    m_highlighter->SetFormats(preferences);
    if (!m_tabs) return;
    QPalette palette = m_tabs->palette();
    palette.setColor(QPalette::Text, preferences.DocForeground);
    palette.setColor(QPalette::Base, preferences.DocBackground);
    m_tabs->setPalette(palette);
    for (int i = 0; i < m_tabs->count(); ++i)
        if (FrameEditor* document = Document(i)) document->SetPreferences(preferences);
}

void CEditorManager::SetDeviceInfo(const ControllerInfo& controller, const CommandNameSet& names)
{
    m_controller = controller;
    m_commandNames = names;
    if (FrameEditor* document = CurrentDocument()) document->SetDeviceInfo(controller, names);
    m_highlighter->SetDeviceLists(controller, names);
}

// Null for a negative or too large index and for a page of another type. Callers rely on this
// instead of checking the index themselves.
FrameEditor* CEditorManager::Document(int index) const
{
    if (!m_tabs || index < 0) return nullptr;
    return qobject_cast<FrameEditor*>(m_tabs->widget(index));
}

FrameEditor* CEditorManager::CurrentDocument() const
{
    return m_tabs ? Document(m_tabs->currentIndex()) : nullptr;
}

// A queued result can name an editor whose page is closed; indexOf then gives -1, which Document
// turns into null.
FrameEditor* CEditorManager::PageOf(QWidget* editor) const
{
    // Compared by address only: a closed editor may be gone already.
    return m_tabs ? Document(m_tabs->indexOf(editor)) : nullptr;
}

// FireContentModified has two overloads: one carries the modified state for the tab's title, the
// other a line and its text for the highlighter. RemovePage undoes these connections in one call.
void CEditorManager::ConnectDocument(FrameEditor* document)
{
    connect(document, qOverload<CVxrInfo, bool>(&FrameEditor::FireContentModified), this,
            qOverload<const CVxrInfo&, bool>(&CEditorManager::OnContentModified));
    connect(document, &FrameEditor::FireCursorMoved, this, &CEditorManager::FireCursorMoved);
    connect(document, &FrameEditor::FireLoadHelp, this, &CEditorManager::FireLoadHelp);
    connect(document, &FrameEditor::FireShowFindReplace, this,
            &CEditorManager::FireShowFindReplace);
    connect(document, &FrameEditor::FireShowReplace, this, &CEditorManager::FireShowReplace);
    connect(document, &FrameEditor::FireFindNext, this, &CEditorManager::FireFindNext);
    connect(document, &FrameEditor::FireFindPrev, this, &CEditorManager::FireFindPrev);
    connect(document, qOverload<QWidget*, int, QString>(&FrameEditor::FireContentModified), this,
            qOverload<QWidget*, int, const QString&>(&CEditorManager::OnContentModified));
}

// A document that is already open is brought to the front with its text as it is and is not read
// again.
bool CEditorManager::OpenDocument(const CVxrInfo& info)
{
    if (!m_tabs) return false;
    int index = IndexOf(info);
    if (index < 0) {
        auto* document = new FrameEditor(info);
        // Adding to an empty tab widget makes the page current at once, so OnCurrentFileChanged
        // can run in here, before the page has its text and connections.
        index = m_tabs->addTab(document, info.fileName);
        document->SetPreferences(m_preferences);
        document->SetDeviceInfo(m_controller, m_commandNames);
        ConnectDocument(document);
        if (!info.IsNew()) document->SetText(info.ReadContent());
        document->RefreshLabels();
        document->OnVxrPopHelpEnable(m_popHelpEnabled);
    }
    m_tabs->setCurrentIndex(index);
    ApplyEnableRule();
    // A disabled widget cannot take the focus, so this follows ApplyEnableRule.
    if (QWidget* page = m_tabs->currentWidget()) page->setFocus();
    return true;
}

bool CEditorManager::OpenDocumentWithText(const CVxrInfo& info, const QString& text)
{
    OpenDocument(info);
    FrameEditor* document = Document(IndexOf(info));
    if (!document) return false;
    document->SetText(text);
    // Marks the text as unsaved; for an unmodified document SaveFile would write nothing and
    // closing would not ask.
    document->SetModified(true);
    document->RefreshLabels();
    document->SetDeviceInfo(m_controller, m_commandNames);
    return true;
}

QString CEditorManager::NewDocumentName() const
{
    // Takes the lowest free number: with Edit0 and Edit2 open the name is Edit1. The loop ends
    // because the open tabs can use up just so many names.
    for (int number = 0;; ++number) {
        const QString name = kNewDocumentPrefix + QString::number(number);
        if (IndexOf(CVxrInfo::NewDocument(name)) < 0) return name;
    }
}

// A new document is matched by its file name, a saved one by its full path.
bool CEditorManager::IsOpen(const QString& nameOrPath) const
{
    for (const CVxrInfo& info : ListFiles(false))
        if (info.IsNew() ? info.fileName == nameOrPath : info.FullPath() == nameOrPath) return true;
    return false;
}

int CEditorManager::IndexOf(const CVxrInfo& info) const
{
    if (!m_tabs) return -1;
    for (int i = 0; i < m_tabs->count(); ++i) {
        const FrameEditor* document = Document(i);
        if (!document) continue;
        const CVxrInfo other = document->GetInfo();
        // A new document and a saved one do not match, even with the same file name.
        if (info.IsNew() != other.IsNew()) continue;
        if (info.IsNew() ? info.fileName == other.fileName : info.FullPath() == other.FullPath())
            return i;
    }
    return -1;
}

QString CEditorManager::Expanded(const QString& text) const
{
    QString expanded = text;
    // Each tab becomes TabSize blanks whatever its column: with a size of 4, a tab between "A" and
    // "B" puts four blanks there.
    return expanded.replace(QLatin1Char('\t'), QString(m_preferences.TabSize, QLatin1Char(' ')));
}

QString CEditorManager::LastProgramFolder() const
{
    const QString last = LastProgram(m_profile);
    return last.isEmpty() ? QString() : QFileInfo(last).path();
}

// An empty answer means that the dialog was cancelled; the callers then save nothing.
QString CEditorManager::AskFileName(const QString& folder) const
{
    return QFileDialog::getSaveFileName(
        nullptr, tr("Save VXR File As"), folder,
        tr("VXR Files (*.vxr);;Text Files (*.txt);;All Files (*.*)"));
}

bool CEditorManager::WriteDocument(FrameEditor* document, const QString& text)
{
    const CVxrInfo info = document->GetInfo();
    if (!info.WriteContent(text)) {
        emit FireErrorMessage(tr("Failed to save ") + info.FullPath(), true);
        return false;
    }
    // Cleared after a successful write. A failed one leaves the text marked as unsaved, so that it
    // can be saved again.
    document->SetModified(false);
    return true;
}

// False also when the document is unmodified or the name dialog is cancelled, so a false result
// does not by itself mean a failed write.
bool CEditorManager::SaveFile(int index, bool report)
{
    FrameEditor* document = Document(index);
    if (!document || !document->IsModified()) return false;
    if (document->GetInfo().IsNew()) {
        const QString answer = AskFileName(LastProgramFolder());
        if (answer.isEmpty()) return false;
        SetLastProgram(m_profile, answer);
        const CVxrInfo named(answer, QString());
        // WriteDocument takes the path from the document, so the chosen name must be set before
        // it. If the write fails the name stays, and the title already carries the '*' of unsaved
        // text.
        document->SetInfo(named);
        m_tabs->setTabText(index, named.fileName + QLatin1Char('*'));
    }
    if (!WriteDocument(document, Expanded(document->GetText()))) return false;
    if (report)
        emit FireErrorMessage(tr("Saving changes to ") + document->GetInfo().FullPath(), false);
    return true;
}

bool CEditorManager::SaveDocument(const CVxrInfo& info, bool report)
{
    return SaveFile(IndexOf(info), report);
}

bool CEditorManager::SaveCurrent()
{
    return m_tabs && SaveFile(m_tabs->currentIndex(), false);
}

bool CEditorManager::SaveCurrentAs()
{
    FrameEditor* document = CurrentDocument();
    if (!document) return false;
    const CVxrInfo info = document->GetInfo();
    QString folder = info.folder;
    // A saved document starts the dialog in its own folder, a new one in the folder of the last
    // program, or in the profile's default folder if none is remembered.
    if (info.IsNew())
        folder = LastProgram(m_profile).isEmpty() ? DefaultFolder(m_profile) : LastProgramFolder();
    const QString answer = AskFileName(folder);
    if (answer.isEmpty()) return false;
    SetLastProgram(m_profile, answer);
    document->SetInfo(CVxrInfo(answer, QString()));
    // SaveFile skips unmodified documents, but the text must reach the new file even if nothing
    // was edited.
    document->SetModified(true);
    return SaveFile(m_tabs->currentIndex(), false);
}

CEditorManager::CloseAnswer CEditorManager::AskToSave(const FrameEditor* document,
                                                      bool beforeClosing) const
{
    const CVxrInfo info = document->GetInfo();
    const QString question = beforeClosing
                                 ? tr(" is modified since last save.  Would you like to save it "
                                      "before closing?\nLocation: ")
                                 : tr(" is modified since last save.  Would you like to save "
                                      "it?\nLocation: ");
    QMessageBox box(QMessageBox::Question, tr("Save Modified File"),
                    info.fileName + question + info.FullPath(),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, nullptr);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return CloseAnswer::Save;
    case QMessageBox::Discard:
        return CloseAnswer::Discard;
    // Escape or closing the box ends here too and counts as Cancel.
    default:
        return CloseAnswer::Cancel;
    }
}

bool CEditorManager::AskSaveFile(int index)
{
    return AskAndSave(index) == SaveOutcome::Saved;
}

// Declined also covers a document with nothing to save. Failed is kept apart from it, because
// OnSaveAllFilesDiscardUnsaved must not discard a text whose write failed.
CEditorManager::SaveOutcome CEditorManager::AskAndSave(int index)
{
    FrameEditor* document = Document(index);
    if (!document || !document->IsModified()) return SaveOutcome::Declined;
    // For a new document the name dialog stands in for the question, and cancelling it means
    // Declined.
    if (document->GetInfo().IsNew()) {
        const QString answer = AskFileName(LastProgramFolder());
        if (answer.isEmpty()) return SaveOutcome::Declined;
        SetLastProgram(m_profile, answer);
        const CVxrInfo named(answer, QString());
        document->SetInfo(named);
        m_tabs->setTabText(index, named.fileName + QLatin1Char('*'));
    } else if (AskToSave(document, false) != CloseAnswer::Save) {
        return SaveOutcome::Declined;
    }
    return WriteDocument(document, Expanded(document->GetText())) ? SaveOutcome::Saved
                                                                  : SaveOutcome::Failed;
}

bool CEditorManager::AskSaveAll()
{
    if (!m_tabs) return false;
    bool result = true;
    int index = 0;
    // Stops at the first Cancel or unsuccessful save. What was done to earlier documents by then,
    // saved, reloaded or removed, is not undone.
    while (result && index < m_tabs->count()) {
        FrameEditor* document = Document(index);
        if (!document || !document->IsModified()) {
            ++index;
            continue;
        }
        switch (AskToSave(document, true)) {
        case CloseAnswer::Save:
            result = SaveFile(index, false);
            ++index;
            break;
        case CloseAnswer::Cancel:
            result = false;
            break;
        case CloseAnswer::Discard:
            if (document->GetInfo().IsNew()) {
                RemovePage(index);  // the next page moves to this position
            } else {
                ReloadFile(index);
                ++index;
            }
            break;
        }
    }
    ApplyEnableRule();
    return result;
}

// False means that the page stays, because the user cancelled or the text was not saved. Without
// ask, or with nothing modified, the page goes at once.
bool CEditorManager::CloseAt(int index, bool ask)
{
    FrameEditor* document = Document(index);
    if (document && ask && document->IsModified()) {
        switch (AskToSave(document, true)) {
        case CloseAnswer::Cancel:
            return false;
        case CloseAnswer::Save:
            if (document->GetInfo().IsNew()) {
                if (!SaveFile(index, false)) return false;
            } else if (!WriteDocument(document, document->GetText())) {
                return false;  // the text stays: the write failed
            }
            break;
        case CloseAnswer::Discard:
            break;
        }
    }
    RemovePage(index);
    return true;
}

// Expects m_tabs to be set. The page is disconnected first, so that its signals no longer arrive
// here. removeTab takes the page out without deleting it; deleteLater keeps it alive while
// OnCurrentFileChanged, which the removal can trigger, still disconnects its relays.
void CEditorManager::RemovePage(int index)
{
    QWidget* page = m_tabs->widget(index);
    if (!page) return;
    page->disconnect(this);
    m_tabs->removeTab(index);
    page->deleteLater();
    ApplyEnableRule();
}

void CEditorManager::ApplyEnableRule()
{
    if (m_tabs) m_tabs->setEnabled(m_tabs->count() > 0);
}

bool CEditorManager::CloseDocument(const CVxrInfo& info, bool noAsk)
{
    const int index = IndexOf(info);
    // A document that is not open counts as closed. The index test also keeps CloseAt from running
    // without tabs, since IndexOf gives -1 then.
    return index < 0 || CloseAt(index, !noAsk);
}

void CEditorManager::ReloadFile(int index)
{
    FrameEditor* document = Document(index);
    if (!document) return;
    const CVxrInfo info = document->GetInfo();
    const QString text = info.IsNew() ? QString() : info.ReadContent();
    // A null string is taken as a failed read, an empty one as an empty file. A new document has
    // no file to read and is simply emptied.
    if (text.isNull() && !info.IsNew()) {
        // The text in the window may be the only copy left: keep it, to be saved again.
        document->SetModified(true);
        emit FireErrorMessage(tr("Unable to read ") + info.FullPath(), true);
        return;
    }
    document->SetText(text);
    document->SetModified(false);
    document->RefreshLabels();
}

CVxrInfo CEditorManager::CurrentInfo() const
{
    const FrameEditor* document = CurrentDocument();
    return document ? document->GetInfo() : CVxrInfo();
}

QString CEditorManager::CurrentProgramText() const
{
    const FrameEditor* document = CurrentDocument();
    // Tabs are expanded as in SaveFile, so this is the text that SaveFile would write.
    return document ? Expanded(document->GetText()) : QString();
}

void CEditorManager::ActivateFile(const QString& path)
{
    if (!m_tabs) return;
    for (int i = 0; i < m_tabs->count(); ++i) {
        const FrameEditor* document = Document(i);
        if (document && document->GetInfo().IsSamePath(path)) {
            m_tabs->setCurrentIndex(i);
            // setCurrentIndex emits nothing if the tab is already current, so the state is sent
            // from here. After a real change the slot runs a second time and first drops the
            // relays made by the run before.
            OnCurrentFileChanged(i);
            return;
        }
    }
}

QList<CVxrInfo> CEditorManager::ListFiles(bool savedOnly) const
{
    QList<CVxrInfo> files;
    if (!m_tabs) return files;
    for (int i = 0; i < m_tabs->count(); ++i) {
        const FrameEditor* document = Document(i);
        if (document && (!savedOnly || !document->GetInfo().IsNew()))
            files.append(document->GetInfo());
    }
    return files;
}

void CEditorManager::OnOpenFile(const CVxrInfo& info)
{
    OpenDocument(info);
}

void CEditorManager::OnCloseFile(int index)
{
    if (m_tabs && index >= 0 && index < m_tabs->count()) CloseAt(index, true);
}

void CEditorManager::OnCloseCurrentFile()
{
    if (m_tabs && m_tabs->currentIndex() >= 0) OnCloseFile(m_tabs->currentIndex());
}

void CEditorManager::OnCloseAllFiles()
{
    // The other tabs move up as the first one is closed. A Cancel or an unsuccessful save ends the
    // loop and leaves the rest open.
    while (m_tabs && m_tabs->count() > 0)
        if (!CloseAt(0, true)) return;
}

void CEditorManager::OnCloseAllFilesDiscard()
{
    while (m_tabs && m_tabs->count() > 0)
        RemovePage(0);
}

void CEditorManager::OnSaveAllFiles()
{
    for (int i = 0; m_tabs && i < m_tabs->count(); ++i) {
        FrameEditor* document = Document(i);
        if (!document) continue;
        // A new document asks for a name only when there is something to keep.
        if (document->GetInfo().IsNew() &&
            (!document->IsModified() || document->GetText().isEmpty()))
            continue;
        SaveFile(i, false);  // a failure is reported and the next document is saved
    }
}

// Goes through the tabs and drops what is not saved: a document that is still new is closed, even
// if unmodified, and a modified one with a file is read again from it. Closing moves the next page
// to the same index, so the index does not advance then.
void CEditorManager::OnSaveAllFilesDiscardUnsaved()
{
    int index = 0;
    while (m_tabs && index < m_tabs->count()) {
        const SaveOutcome outcome = AskAndSave(index);
        FrameEditor* document = Document(index);
        if (!document || outcome == SaveOutcome::Failed) {
            ++index;  // a failed write keeps its text, reported, to be saved elsewhere
            continue;
        }
        if (document->GetInfo().IsNew()) {
            CloseDocument(document->GetInfo(), true);
            continue;
        }
        if (document->IsModified()) ReloadFile(index);
        ++index;
    }
}

// Where the file can be read, unsaved edits are replaced without a question; new documents become
// empty.
void CEditorManager::OnReloadAllFiles()
{
    for (int i = 0; m_tabs && i < m_tabs->count(); ++i)
        ReloadFile(i);
}

void CEditorManager::OnCurrentUndo()
{
    // Like the edit slots below, does nothing when no document is open.
    if (FrameEditor* document = CurrentDocument()) document->OnUndo();
}

void CEditorManager::OnCurrentRedo()
{
    if (FrameEditor* document = CurrentDocument()) document->OnRedo();
}

void CEditorManager::OnCurrentCopy()
{
    if (FrameEditor* document = CurrentDocument()) document->OnCopy();
}

void CEditorManager::OnCurrentCut()
{
    if (FrameEditor* document = CurrentDocument()) document->OnCut();
}

void CEditorManager::OnCurrentPaste()
{
    if (FrameEditor* document = CurrentDocument()) document->OnPaste();
}

void CEditorManager::OnCurrentSelectAll()
{
    if (FrameEditor* document = CurrentDocument()) document->OnSelectAll();
}

void CEditorManager::OnCurrentPrint()
{
    if (FrameEditor* document = CurrentDocument()) document->OnPrint();
}

void CEditorManager::OnCurrentInsertVxr(const QString& text)
{
    if (FrameEditor* document = CurrentDocument()) document->OnInsertVxr(text);
}

void CEditorManager::OnCurrentInsertVxrRoutine(const QString& label)
{
    if (FrameEditor* document = CurrentDocument()) document->OnInsertVxrRoutine(label);
}

void CEditorManager::OnCurrentFocus() {}

void CEditorManager::OnFind(const QString& text, bool next, bool caseSensitive, bool wholeWord)
{
    if (FrameEditor* document = CurrentDocument())
        document->OnFind(text, next, caseSensitive, wholeWord);
}

void CEditorManager::OnReplace(const QString& replacement, const QString& findText, bool next,
                               bool caseSensitive, bool wholeWord)
{
    if (FrameEditor* document = CurrentDocument())
        document->OnReplace(replacement, findText, next, caseSensitive, wholeWord);
}

void CEditorManager::OnContentModified(const CVxrInfo& info, bool modified)
{
    const int index = IndexOf(info);
    if (index < 0) return;
    m_tabs->setTabText(index, modified ? info.fileName + QLatin1Char('*') : info.fileName);
    // The tool's modified state describes the current page, so a change in another tab alters just
    // that tab's title.
    if (index == m_tabs->currentIndex()) emit FireModified(modified);
}

void CEditorManager::OnEditorEvent(int type, const QString& text)
{
    DocumentMove move;
    // Other events, and move texts that cannot be read, are ignored.
    if (type != kToolEventMoveDocument || !m_tabs || !ReadDocumentMoveText(text, move)) return;
    if (move.path.isEmpty()) {
        // A text without a path gets a free name here and is marked as unsaved.
        OpenDocumentWithText(CVxrInfo::NewDocument(NewDocumentName()), move.content);
        return;
    }
    const CVxrInfo info(move.path, QString());
    // Opening reads the file, and the moved text replaces it just when it holds unsaved changes.
    // If the file is already open here and the move is unmodified, the page keeps the text it has.
    OpenDocument(info);
    SetLastProgram(m_profile, move.path);
    FrameEditor* document = Document(IndexOf(info));
    if (move.modified && document) {
        document->SetText(move.content);
        document->SetModified(true);
        document->RefreshLabels();
    }
}

void CEditorManager::OnContentModified(QWidget* editor, int line, const QString& text)
{
    // The work is left to the thread; the editor pointer travels along and is what leads the
    // results back to their page.
    m_highlighter->QueueRequest({editor, line, text});
}

void CEditorManager::OnHighlightDoc(QWidget* editor, QTextCharFormat* format, int line,
                                    int startColumn, int endColumn)
{
    if (!format) return;
    // A closed page or a closing manager skips the painting but still comes to the delete below.
    if (FrameEditor* document = m_closing ? nullptr : PageOf(editor))
        document->OnHighlightDoc(format, line, startColumn, endColumn);
    delete format;  // one object per range, made by the thread for this call only
}

void CEditorManager::OnClearHighlight(QWidget* editor, int line)
{
    if (FrameEditor* document = m_closing ? nullptr : PageOf(editor))
        document->OnClearHighlight(line);
}

void CEditorManager::OnPaintHighlight(QWidget*, int)
{
    // The editor and line are not used: the tab widget as a whole is asked to update.
    if (m_tabs && !m_closing) m_tabs->update();
}

void CEditorManager::OnRequestDoc(QWidget* editor)
{
    if (m_closing) return;
    FrameEditor* document = PageOf(editor);
    // The thread is given a clone and not the editor's own document, which goes on changing in
    // this thread. Null answers a request for a page that is gone.
    m_highlighter->SetDocument(document ? document->CloneDocument() : nullptr);
}

void CEditorManager::OnHighlightDone(QWidget* editor)
{
    if (FrameEditor* document = m_closing ? nullptr : PageOf(editor)) document->OnHighlighDone();
}

void CEditorManager::OnVxrPopHelpEnable(bool enabled)
{
    m_popHelpEnabled = enabled;
    for (int i = 0; m_tabs && i < m_tabs->count(); ++i)
        if (FrameEditor* document = Document(i)) document->OnVxrPopHelpEnable(enabled);
}

// Moves the relays from the page left to the page shown, so that the tool hears of one document at
// a time. The index is -1 when the last tab is gone.
void CEditorManager::OnCurrentFileChanged(int index)
{
    if (m_relayed) {
        disconnect(m_relayed, &FrameEditor::FireCopyAble, this, &CEditorManager::FireCopyAble);
        disconnect(m_relayed, &FrameEditor::FireUndoAble, this, &CEditorManager::FireUndoAble);
        disconnect(m_relayed, &FrameEditor::FireRedoAble, this, &CEditorManager::FireRedoAble);
    }
    m_relayed = nullptr;
    // Resets the tool first, so that nothing of the old page lingers when no document follows.
    emit FireCopyAble(false);
    emit FireUndoAble(false);
    emit FireRedoAble(false);
    emit FireModified(false);
    FrameEditor* document = Document(index);
    if (!document) {
        emit FireCursorMoved(0, 0);
        return;
    }
    int line = 0, column = 0;
    document->GetCursorPosition(line, column);
    connect(document, &FrameEditor::FireCopyAble, this, &CEditorManager::FireCopyAble);
    connect(document, &FrameEditor::FireUndoAble, this, &CEditorManager::FireUndoAble);
    connect(document, &FrameEditor::FireRedoAble, this, &CEditorManager::FireRedoAble);
    m_relayed = document;
    // Comes after the connects, since the copy, undo and redo signals it emits would otherwise not
    // reach the tool.
    document->EmitEditState();
    emit FireCursorMoved(line, column);
}

void CEditorManager::timerEvent(QTimerEvent* event)
{
    // Pages in the background are not refreshed; their labels wait for a tick at which they are
    // current.
    if (event->timerId() != m_labelTimer) return;
    if (FrameEditor* document = CurrentDocument()) document->RefreshLabels();
}

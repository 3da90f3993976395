/*
 * Edits one program text and ties colouring, completion, label jumps, searching and printing to
 * it. Content changes are announced line by line; colours come back through OnClearHighlight and
 * OnHighlightDoc, which apply them at once or queue them until OnHighlighDone starts
 * ApplyPendingSlice. Queued colours are kept by line number, so ShiftPendingFormats must follow
 * the text even while m_textHandlingOff is set. That flag keeps the frame's own work on the text
 * from starting more work; m_completionOff holds back completion alone.
 */
#include "tools/program/editor/FrameEditor.h"

#include "tools/program/common/CompletionEngine.h"
#include "tools/program/editor/CActionPopInsert.h"
#include "tools/program/editor/CLineBar.h"
#include "tools/program/editor/ProgramLabels.h"
#include "tools/program/editor/ProgramPrint.h"
#include "ui_FrameEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <limits>

namespace {

// A change spanning more lines than this is coloured in one batch.
constexpr int kBatchLineSpan = 20;
// Device information settles before the whole document is coloured again.
constexpr int kDeviceRehighlightDelayMs = 100;
// What one press of Tab puts into the text.
const QString kTabBlanks = QStringLiteral("  ");

}  // namespace

FrameEditor::FrameEditor(const CVxrInfo& info, QWidget* parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::FrameEditor>()), m_info(info)
{
    m_ui->setupUi(this);
    QFont font(QStringLiteral("Courier"), 10);
    font.setStyleHint(QFont::TypeWriter);  // a monospace face where Courier is missing
    m_ui->EditProgram->setFont(font);

    m_popup = new QMenu();  // no parent: the pop-up floats above the text; deleted below
    m_popup->hide();
    m_lineBar = new CLineBar(this);
    m_lineBar->SetEditor(m_ui->EditProgram);
    m_lineBar->AdjustWidth();
    m_ui->mainLayout->addWidget(m_lineBar, 1, 0);

    QTextEdit* edit = m_ui->EditProgram;
    QTextDocument* document = edit->document();
    // Program text is left to right: said once here, the layout need not look through every
    // line after an edit for the direction of its first letter.
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document->setDefaultTextOption(option);
    // One edit reaches two overloads: textChanged leads to completion, contentsChange with its
    // positions leads to colouring.
    connect(edit, &QTextEdit::textChanged, this, qOverload<>(&FrameEditor::OnTextChanged));
    connect(document, &QTextDocument::contentsChange, this,
            qOverload<int, int, int>(&FrameEditor::OnTextChanged));
    connect(edit, &QTextEdit::cursorPositionChanged, this, &FrameEditor::OnCursorMoved);
    connect(m_ui->ToolMoveToLine, &QToolButton::clicked, this, &FrameEditor::OnMoveToLine);
    connect(m_ui->ComboLabelJump, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FrameEditor::OnMoveToLabel);
    connect(m_popup, &QMenu::triggered, this, &FrameEditor::OnVXRPopSelect);
    // Queued, because OnTextChanged may itself call InsertText, which emits this signal; a direct
    // call would run completion inside completion.
    connect(this, &FrameEditor::FireInternalTextChanged, this,
            qOverload<>(&FrameEditor::OnTextChanged), Qt::QueuedConnection);
    connect(edit, &QTextEdit::copyAvailable, this, &FrameEditor::FireCopyAble);
    connect(edit, &QTextEdit::undoAvailable, this, &FrameEditor::FireUndoAble);
    connect(edit, &QTextEdit::redoAvailable, this, &FrameEditor::FireRedoAble);
    connect(document, &QTextDocument::modificationChanged, this, &FrameEditor::OnDocumentModified);

    // Both filters end in eventFilter, which tells the pop-up's keys from the text's by the
    // watched object.
    m_popup->installEventFilter(this);
    edit->installEventFilter(this);
    edit->setFocus();
}

FrameEditor::~FrameEditor()
{
    // The text widget's signals must not reach a half-destroyed frame.
    m_ui->EditProgram->removeEventFilter(this);
    m_ui->EditProgram->disconnect(this);
    m_ui->EditProgram->document()->disconnect(this);
    m_ui->ComboLabelJump->disconnect(this);
    delete m_popup;
}

QTextEdit* FrameEditor::TextEdit() const
{
    return m_ui->EditProgram;
}

QComboBox* FrameEditor::LabelCombo() const
{
    return m_ui->ComboLabelJump;
}

QSpinBox* FrameEditor::LineSpin() const
{
    return m_ui->SpinLine;
}

void FrameEditor::SetText(const QString& text)
{
    // The replacement announces no lines and offers no completion, so the new text stays without
    // colours until a later pass, such as OnRehighlight.
    m_textHandlingOff = true;
    QTextEdit* edit = m_ui->EditProgram;
    edit->clear();
    edit->setPlainText(text);
    // Undo must not lead back to the text that was replaced, and a freshly set text counts as
    // unmodified.
    edit->document()->clearUndoRedoStacks();
    edit->document()->setModified(false);
    edit->moveCursor(QTextCursor::Start);
    m_popup->hide();
    m_pendingFormats.clear();  // colours of the text that was replaced
    m_applyingPass = false;
    m_blockCount = edit->document()->blockCount();
    m_textHandlingOff = false;
}

QString FrameEditor::GetText() const
{
    // The raw text keeps no-break spaces, which toPlainText would turn into ordinary blanks. In
    // return the separators between lines have to be turned into line feeds here.
    QString text = m_ui->EditProgram->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

bool FrameEditor::IsModified() const
{
    return m_ui->EditProgram->document()->isModified();
}

void FrameEditor::SetModified(bool modified)
{
    m_ui->EditProgram->document()->setModified(modified);
    // The document signals only when the state flips. This emit reaches listeners even when the
    // state was already the same, so a real flip arrives twice.
    emit FireContentModified(m_info, modified);
}

// The column counts characters, a tab as one, unlike the column that OnCursorMoved reports.
void FrameEditor::GetCursorPosition(int& line, int& column) const
{
    const QTextCursor cursor = m_ui->EditProgram->textCursor();
    line = cursor.blockNumber();
    column = cursor.positionInBlock();
}

QTextDocument* FrameEditor::CloneDocument() const
{
    // The clone has no parent, so it belongs to the caller, who must delete it.
    return m_ui->EditProgram->document()->clone(nullptr);
}

// Sends the present state once, for a listener that was not connected when the change signals
// came.
void FrameEditor::EmitEditState()
{
    QTextDocument* document = m_ui->EditProgram->document();
    emit FireUndoAble(document->isUndoAvailable());
    emit FireRedoAble(document->isRedoAvailable());
    emit FireCopyAble(m_ui->EditProgram->textCursor().hasSelection());
    emit FireContentModified(m_info, document->isModified());
}

void FrameEditor::RefreshLabels()
{
    QComboBox* combo = m_ui->ComboLabelJump;
    // Refilling the combo changes its index, and without the blocker that would move the text
    // cursor through OnMoveToLabel.
    const QSignalBlocker quiet(combo);
    const int remembered = combo->currentIndex();
    combo->clear();
    for (const ProgramLabel& label : FindProgramLabels(*m_ui->EditProgram->document()))
        combo->addItem(label.text, label.line);
    // What is remembered is a place in the list, not a label: place 2 is kept while three or more
    // labels remain, and a list of two falls back to place 0.
    if (combo->count() > 0)
        combo->setCurrentIndex(remembered >= 0 && remembered < combo->count() ? remembered : 0);
}

void FrameEditor::SetPreferences(const ToolSettings& preferences)
{
    m_preferences = preferences;
    QTextEdit* edit = m_ui->EditProgram;
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, preferences.DocForeground);
    palette.setColor(QPalette::Base, preferences.DocBackground);
    palette.setColor(QPalette::Window, preferences.DocBackground);
    edit->setPalette(palette);
    edit->setFont(preferences.DocFont);
    edit->update();
    update();
    OnRehighlight();
    // The reported column depends on the tab size, so a new size needs the position sent again.
    OnCursorMoved();
}

void FrameEditor::SetDeviceInfo(const ControllerInfo& controller, const CommandNameSet& names)
{
    m_controller = controller;
    m_commandNames = names;
    // Each call starts a timer of its own, so two calls in quick succession give two passes. The
    // frame is the timer's receiver, so nothing fires once it is gone.
    QTimer::singleShot(kDeviceRehighlightDelayMs, this, &FrameEditor::OnRehighlight);
}

// Replaces the replaceCount characters left of the cursor and then steps back by backCount. With
// "AB" before the cursor, the text "XY()", a count of 2 and a step of 1, the line holds "XY()" and
// the cursor stands between the brackets.
void FrameEditor::InsertText(const QString& text, int replaceCount, int backCount)
{
    QTextEdit* edit = m_ui->EditProgram;
    QTextCursor cursor = edit->textCursor();
    // Holds completion back while the text goes in and the cursor is still on its way; the signal
    // at the end asks for it once, at the final place.
    m_completionOff = true;
    if (replaceCount > 0)
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, replaceCount);
    cursor.insertText(text);
    if (backCount > 0) cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, backCount);
    // textCursor gave a copy, so the step back reaches the widget only through this call.
    edit->setTextCursor(cursor);
    m_completionOff = false;
    emit FireInternalTextChanged();
}

void FrameEditor::OnUndo()
{
    m_ui->EditProgram->undo();
}

void FrameEditor::OnRedo()
{
    m_ui->EditProgram->redo();
}

void FrameEditor::OnCopy()
{
    m_ui->EditProgram->copy();
}

void FrameEditor::OnCut()
{
    m_ui->EditProgram->cut();
}

void FrameEditor::OnPaste()
{
    m_ui->EditProgram->paste();
}

void FrameEditor::OnSelectAll()
{
    m_ui->EditProgram->selectAll();
}

void FrameEditor::OnInsertVxr(const QString& text)
{
    InsertText(text);
    m_ui->EditProgram->setFocus();
}

// Plays a change that added the whole text. The end position equals the character count, so
// OnTextChanged finds no last block and takes the batch way even for a one-line text. Colours
// still waiting from an earlier pass are dropped, as all lines are announced anew.
void FrameEditor::OnRehighlight()
{
    const QTextBlock last = m_ui->EditProgram->document()->lastBlock();
    OnTextChanged(0, 0, last.position() + last.length());
}

void FrameEditor::OnTextChanged(int position, int charsRemoved, int charsAdded)
{
    // Comes before the test of the flag, because queued line numbers must also follow changes made
    // while the flag is set.
    ShiftPendingFormats(position, charsAdded);
    if (m_textHandlingOff) return;
    QTextDocument* document = m_ui->EditProgram->document();
    // Starts charsRemoved characters before the change, at the lowest at 0: position 10 with 4
    // removed begins at the line that holds position 6.
    const QTextBlock first = document->findBlock(qMax(position - charsRemoved, 0));
    const int lastPosition = position + charsAdded;
    const QTextBlock last = lastPosition < document->characterCount()
                                ? document->findBlock(lastPosition)
                                : QTextBlock();
    if (!first.isValid()) return;
    if (!last.isValid() || last.blockNumber() - first.blockNumber() > kBatchLineSpan) {
        m_repaintPerLine = false;
        m_applyingPass = false;  // what waits goes on when this new pass ends
    }
    // Without a valid last block the loop runs on to the end of the document.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        emit FireContentModified(this, block.blockNumber(), block.text());
        if (last.isValid() && block == last) break;
    }
}

void FrameEditor::OnDelayedHighlight(int position, int charsRemoved, int charsAdded)
{
    OnTextChanged(position, charsRemoved, charsAdded);
}

void FrameEditor::OnHighlightDoc(QTextCharFormat* format, int line, int startColumn, int endColumn)
{
    const QTextBlock block = m_ui->EditProgram->document()->findBlockByNumber(line);
    if (!format || line < 0 || !block.isValid()) return;
    // During a batch the format is copied into the queue, so the caller's pointer need only live
    // for this call.
    if (!m_repaintPerLine) {
        m_pendingFormats.push_back({line, startColumn, endColumn, *format});
        return;
    }
    // Equal start and end tell ApplyLineFormat that no span has been gathered yet.
    int start = 0;
    int end = 0;
    // Whatever the document signals while the colour goes on must not announce the line again or
    // open a completion.
    m_textHandlingOff = true;
    if (ApplyLineFormat(line, startColumn, endColumn, format, start, end)) MarkDirty(start, end);
    m_textHandlingOff = false;
}

// Lays one format over a line, or clears the line's formats when startColumn is negative or the
// format null. On success start and end are widened to take in the line, so a caller can gather
// several lines and repaint them together; false means there is no such line.
bool FrameEditor::ApplyLineFormat(int line, int startColumn, int endColumn,
                                  const QTextCharFormat* format, int& start, int& end)
{
    QTextDocument* document = m_ui->EditProgram->document();
    const QTextBlock block = document->findBlockByNumber(line);
    if (line < 0 || !block.isValid()) return false;
    // Layout formats lie over the text without being part of it, so colouring touches neither the
    // undo history nor the modified state.
    QTextLayout* layout = block.layout();
    if (startColumn < 0 || !format) {
        layout->clearFormats();
    } else {
        QTextLayout::FormatRange range;
        // endColumn is included: columns 2 to 4 give a length of 3. A negative endColumn means up
        // to the line's end; the block length counts the separator, so ten characters from column
        // 3 give 11 - 1 - 3 = 7.
        range.start = startColumn;
        range.length =
            endColumn < 0 ? block.length() - 1 - startColumn : endColumn - startColumn + 1;
        range.format = *format;
        // Adds to the ranges already there. A line that is coloured anew needs its clear first, or
        // the old ranges stay.
        QVector<QTextLayout::FormatRange> formats = layout->formats();
        formats.append(range);
        layout->setFormats(formats);
    }
    const int blockStart = block.position();
    const int blockEnd = qMin(block.position() + block.length(), document->characterCount());
    // The first line sets the span and later ones widen it: 0 to 10 and then 20 to 30 give 0 to
    // 30, with the lines between repainted too.
    if (start == end) {
        start = blockStart;
        end = blockEnd;
    } else {
        start = qMin(start, blockStart);
        end = qMin(qMax(end, blockEnd), document->characterCount());
    }
    return true;
}

void FrameEditor::ShiftPendingFormats(int position, int charsAdded)
{
    QTextDocument* document = m_ui->EditProgram->document();
    const int lineDelta = document->blockCount() - m_blockCount;
    // Noted even when nothing waits, so the next difference is counted from this change.
    m_blockCount = document->blockCount();
    if (m_pendingFormats.empty()) return;
    const int firstLine = document->findBlock(qMax(position, 0)).blockNumber();
    const QTextBlock lastBlock = document->findBlock(position + charsAdded);
    // A position past the end finds no block; the change then reaches to the last line.
    const int lastLine = lastBlock.isValid() ? lastBlock.blockNumber() : m_blockCount - 1;
    // The last changed line in the numbering from before the change, which the queued entries
    // still use.
    const int oldLastLine = lastLine - lineDelta;
    std::vector<PendingFormat> kept;
    kept.reserve(m_pendingFormats.size());
    for (PendingFormat& pending : m_pendingFormats) {
        if (pending.line >= firstLine && pending.line <= oldLastLine) continue;
        if (pending.line > oldLastLine) pending.line += lineDelta;
        // Entries keep their order, which matters because a line's clear must stay ahead of its
        // ranges.
        kept.push_back(std::move(pending));
    }
    m_pendingFormats.swap(kept);
}

void FrameEditor::OnClearHighlight(int line)
{
    if (!m_repaintPerLine) {
        // A start column of -1 marks a clear; ApplyPendingSlice turns it into a null format.
        m_pendingFormats.push_back({line, -1, -1, QTextCharFormat()});
        return;
    }
    int start = 0;
    int end = 0;
    m_textHandlingOff = true;
    if (ApplyLineFormat(line, -1, -1, nullptr, start, end)) MarkDirty(start, end);
    m_textHandlingOff = false;
}

void FrameEditor::OnPaintHighlight(int) {}

void FrameEditor::OnHighlighDone()
{
    // In line-by-line mode the colours are already on the text, so nothing waits here.
    if (m_repaintPerLine) return;
    // Opens the queue for applying. Until this call a batch only gathers, so its colours do not
    // show piece by piece as they arrive.
    m_applyingPass = true;
    ApplyPendingSlice();
}

void FrameEditor::ApplyPendingSlice()
{
    m_sliceQueued = false;
    // A slice may still be due when OnTextChanged starts a new batch; with m_applyingPass taken
    // back it does nothing, and OnHighlighDone of the new pass starts the work again.
    if (!m_applyingPass || m_repaintPerLine) return;
    // The waiting colours of the lowest lines, in the order they came (a line's clear before
    // its ranges), go on together and are shown with one repaint.
    int firstLine = std::numeric_limits<int>::max();
    for (const PendingFormat& pending : m_pendingFormats)
        firstLine = qMin(firstLine, pending.line);
    // Keeps the sum from overflowing. With an empty queue firstLine is still the largest int; the
    // loop below then has nothing to do and the pass ends at once.
    const int sliceEnd = firstLine > std::numeric_limits<int>::max() - kColourSliceLines
                             ? std::numeric_limits<int>::max()
                             : firstLine + kColourSliceLines;
    std::vector<PendingFormat> later;
    int start = 0;
    int end = 0;
    m_textHandlingOff = true;
    // Splits by line number and not by place in the queue, so entries for one line go on together;
    // the rest keeps its order for the next slice.
    for (PendingFormat& pending : m_pendingFormats) {
        if (pending.line >= sliceEnd) {
            later.push_back(std::move(pending));
            continue;
        }
        ApplyLineFormat(pending.line, pending.startColumn, pending.endColumn,
                        pending.startColumn < 0 ? nullptr : &pending.format, start, end);
    }
    m_pendingFormats.swap(later);
    end = qMin(end, m_ui->EditProgram->document()->characterCount());
    // Lines that no longer exist add nothing to the span, so it can be empty even though entries
    // were taken.
    if (end > start) MarkDirty(start, end);
    m_textHandlingOff = false;
    // Line-by-line mode returns only with an empty queue. Until then the colours of a small edit
    // are queued as well, so older waiting colours cannot land on top of them.
    if (m_pendingFormats.empty()) {
        m_applyingPass = false;
        m_repaintPerLine = true;
    } else if (!m_sliceQueued) {
        m_sliceQueued = true;
        // The zero delay goes back to the event loop between slices, so typing and painting go on
        // while a long text is coloured.
        QTimer::singleShot(0, this, &FrameEditor::ApplyPendingSlice);
    }
}

void FrameEditor::OnVxrPopHelpEnable(bool enabled)
{
    m_popHelpEnabled = enabled;
}

void FrameEditor::OnTextChanged()
{
    // Stays out while the text is being set or coloured, and while InsertText or OnReplace is
    // writing.
    if (m_textHandlingOff || m_completionOff) return;
    QTextEdit* edit = m_ui->EditProgram;
    const QTextCursor cursor = edit->textCursor();
    CompletionEngine::Input input;
    input.line = cursor.block().text();
    input.column = cursor.positionInBlock();
    input.names = &m_commandNames;
    input.controller = m_controller;
    // The labels come from the combo box and not from the text, so they are those of the last
    // RefreshLabels call.
    for (int i = 0; i < m_ui->ComboLabelJump->count(); ++i)
        input.labels.append(m_ui->ComboLabelJump->itemText(i));
    input.side = CompletionSide::Editor();
    const CompletionResult result = CompletionEngine::Complete(input);
    if (result.hasHelp)
        emit FireLoadHelp(m_controller.name, result.helpEntry.helpKey, result.helpEntry.refPage);
    // Goes into the text without asking. InsertText then queues another round, which completes
    // against the text as it stands after the insertion.
    if (result.hasImmediate)
        InsertText(result.immediate.insertText, result.immediate.replaceCount,
                   result.immediate.backCount);
    // The cursor's place is read after the insertion above, so the pop-up opens at the place where
    // typing goes on.
    ShowCompletionPopup(result.items,
                        edit->viewport()->mapToGlobal(edit->cursorRect().bottomRight()));
}

void FrameEditor::ShowCompletionPopup(const QList<CompletionItem>& items, const QPoint& position)
{
    // An empty offer leaves an open pop-up as it was.
    if (!m_popHelpEnabled || items.isEmpty()) return;
    m_popup->setUpdatesEnabled(false);
    m_popup->hide();
    m_popup->clear();  // the entries are the pop-up's children: deleted here
    for (const CompletionItem& item : items)
        m_popup->addAction(new CActionPopInsert(item, m_popup));
    m_popup->setUpdatesEnabled(true);
    m_popup->popup(position);
    m_popup->setVisible(true);
}

// Decides on a key while the pop-up has the keyboard: true keeps the key from the pop-up, false
// lets the pop-up act on it.
bool FrameEditor::HandlePopupKey(QKeyEvent* key)
{
    QTextEdit* edit = m_ui->EditProgram;
    switch (key->key()) {
    case Qt::Key_Tab:
        // Tab takes the highlighted entry, or the first when none is. The posted Return passes
        // through this filter again, finds an active entry and is let through to trigger it.
        if (!m_popup->activeAction() && !m_popup->actions().isEmpty())
            m_popup->setActiveAction(m_popup->actions().first());
        QCoreApplication::postEvent(m_popup, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                           key->modifiers(), key->text()));
        return true;
    case Qt::Key_Return:
        if (m_popup->activeAction()) return false;  // the pop-up triggers the highlighted entry
        // With no entry highlighted, Return only closes the pop-up; no line break goes into the
        // text.
        m_popup->hide();
        edit->setFocus();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        return false;
    default:
        // Any other key closes the pop-up and is typed into the text.
        m_popup->hide();
        edit->setFocus();
        // Needs an event of its own: Qt deletes a posted event after delivery, while the present
        // one is only lent. The copy then takes the way of a typed key through HandleEditorKey.
        QCoreApplication::postEvent(edit,
                                    new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(),
                                                  key->text(), key->isAutoRepeat(), key->count()));
        return true;
    }
}

// A tab counts with its full size wherever it stands, not up to the next tab stop: with a size of
// 4, a tab and one letter before the cursor give column 5.
void FrameEditor::OnCursorMoved()
{
    const QTextCursor cursor = m_ui->EditProgram->textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    const int tabSize = m_preferences.TabSize;
    int column = 0;
    for (const QChar c : before)
        column += c == QLatin1Char('\t') ? tabSize : 1;
    emit FireCursorMoved(cursor.blockNumber(), column);
}

void FrameEditor::OnDocumentModified(bool modified)
{
    emit FireContentModified(m_info, modified);
}

void FrameEditor::OnMoveToLine()
{
    MoveToLine(m_ui->SpinLine->value());
}

void FrameEditor::OnMoveToLabel(int index)
{
    // The combo reports index -1 when it has no current entry.
    if (index < 0 || index >= m_ui->ComboLabelJump->count()) return;
    MoveToLine(m_ui->ComboLabelJump->itemData(index).toInt());
}

void FrameEditor::OnVXRPopSelect(QAction* action)
{
    const QString text = action->data().toString();
    // An action without text inserts nothing.
    if (text.isEmpty()) return;
    // An action of another class has no counts, so its text goes in at the cursor and replaces
    // nothing.
    const auto* entry = qobject_cast<CActionPopInsert*>(action);
    InsertText(text, entry ? entry->replaceCount : 0, entry ? entry->backCount : 0);
}

void FrameEditor::MoveToLine(int line)
{
    QTextEdit* edit = m_ui->EditProgram;
    QTextDocument* document = edit->document();
    // Lines count from 0 and are held within the text: a value below 0 goes to the first line, one
    // past the end to the last.
    const QTextBlock block =
        document->findBlockByNumber(qBound(0, line, document->blockCount() - 1));
    QTextCursor cursor(block);
    edit->setTextCursor(cursor);
    // Past the end first, then back to the cursor: the line lands at the top of the view.
    QScrollBar* bar = edit->verticalScrollBar();
    // Scrolling to the maximum puts the target above the view unless it is near the end, so
    // ensureCursorVisible has to scroll up to it.
    bar->setValue(bar->maximum());
    edit->ensureCursorVisible();
    edit->setFocus();
}

QString FrameEditor::SelectedText() const
{
    return m_ui->EditProgram->textCursor().selectedText();
}

void FrameEditor::MarkDirty(int start, int end)
{
    m_ui->EditProgram->document()->markContentsDirty(start, end - start);
}

bool FrameEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->EditProgram && event->type() == QEvent::KeyPress)
        return HandleEditorKey(static_cast<QKeyEvent*>(event));
    if (watched == m_popup && event->type() == QEvent::KeyPress)
        return HandlePopupKey(static_cast<QKeyEvent*>(event));
    return QFrame::eventFilter(watched, event);
}

// Sees each key press before the text widget: true keeps the key from it, false leaves the key to
// its normal work.
bool FrameEditor::HandleEditorKey(QKeyEvent* key)
{
    // Keys of the number pad carry this flag as well; taken out, it does not count as a modifier
    // in the tests below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool onlyCtrl = modifiers == Qt::ControlModifier;
    switch (key->key()) {
    case Qt::Key_F:
        // With Shift or Alt added it is another key combination and goes on to the text.
        if (!onlyCtrl) return false;
        emit FireShowFindReplace(SelectedText());
        return true;
    case Qt::Key_H:
        if (!onlyCtrl) return false;
        emit FireShowReplace(SelectedText());
        return true;
    case Qt::Key_F3:
        if (modifiers == Qt::NoModifier)
            emit FireFindNext(SelectedText());
        else if (onlyCtrl)
            emit FireFindPrev(SelectedText());
        else
            return false;
        return true;
    // Tab is replaced by a posted Space key whose text is kTabBlanks. It passes this filter again,
    // falls to the default case and is inserted like typed text.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab indents with blanks; with a modifier it inserts nothing at all.
        if (modifiers == Qt::NoModifier)
            QCoreApplication::postEvent(
                m_ui->EditProgram,
                new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, kTabBlanks));
        else
            QCoreApplication::postEvent(
                this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, key->modifiers(), QString()));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The posted key has no Shift, so on its second way through this test sends it on to the
        // text widget.
        if (!(modifiers & Qt::ShiftModifier)) return false;
        // Always a plain new line, never a soft line break.
        QCoreApplication::postEvent(m_ui->EditProgram,
                                    new QKeyEvent(QEvent::KeyPress, key->key(), Qt::NoModifier,
                                                  key->text(), key->isAutoRepeat(), key->count()));
        return true;
    // Modifiers are not looked at, so Ctrl with Backspace removes one character and not a word.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        DeleteCharacter(key->key() == Qt::Key_Delete);
        return true;
    default:
        return false;
    }
}

void FrameEditor::DeleteCharacter(bool forward)
{
    QTextEdit* edit = m_ui->EditProgram;
    QTextCursor cursor = edit->textCursor();
    // A selection goes as a whole, whichever of the two keys was pressed.
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    else if (forward)
        cursor.deleteChar();
    else
        cursor.deletePreviousChar();
    edit->setTextCursor(cursor);
}

void FrameEditor::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    // The frame takes no typing itself, so focus given to it is handed on to the text.
    m_ui->EditProgram->setFocus(Qt::OtherFocusReason);
}

void FrameEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    QFrame::changeEvent(event);
}

// Gives the closing command for a routine, with its line feed, so the caller can insert it as it
// stands.
QString FrameEditor::RoutineEnding(const QString& label)
{
    // Compared whole: "#AUTOERR" is not "#AUTO".
    static const QHash<QString, QString> endings = {
        {QStringLiteral("#AMPERR"), QStringLiteral("RE 1\n")},
        {QStringLiteral("#AUTOERR"), QStringLiteral("EN\n")},
        {QStringLiteral("#AUTO"), QStringLiteral("EN\n")},
        {QStringLiteral("#CMDERR"), QStringLiteral("EN 1\n")},
        {QStringLiteral("#COMINT"), QStringLiteral("EN 1,1\n")},
        {QStringLiteral("#ININT"), QStringLiteral("RI\n")},
        {QStringLiteral("#LIMSWI"), QStringLiteral("RE 1\n")},
        {QStringLiteral("#MCTIME"), QStringLiteral("EN 1\n")},
        {QStringLiteral("#POSERR"), QStringLiteral("RE\n")},
        {QStringLiteral("#SERERR"), QStringLiteral("RE\n")},
        {QStringLiteral("#TCPERR"), QStringLiteral("RE\n")},
    };
    // A label that is not in the table ends with a plain EN.
    return endings.value(label, QStringLiteral("EN\n"));
}

void FrameEditor::OnInsertVxrRoutine(const QString& label)
{
    QTextEdit* edit = m_ui->EditProgram;
    QComboBox* combo = m_ui->ComboLabelJump;
    // Labels differ by case here. One that is already in the list is jumped to and not inserted a
    // second time.
    const int present = combo->findText(label, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (present >= 0) {
        combo->setCurrentIndex(present);
        // Setting the index signals only when it changes; this call also moves the cursor when the
        // label was already the current one.
        OnMoveToLabel(present);
        edit->setFocus();
        return;
    }
    edit->moveCursor(QTextCursor::End);
    // The leading line feed keeps the label off a last line that does not end with one.
    InsertText(QLatin1Char('\n') + label + QLatin1Char('\n'));
    // Each InsertText queues a completion round; the rounds run after this method has returned and
    // so see the final cursor place.
    InsertText(QStringLiteral("  ' Enter code here\n\n"));
    InsertText(RoutineEnding(label));
    // Onto the empty line between the comment and the ending.
    edit->moveCursor(QTextCursor::Up);
    edit->moveCursor(QTextCursor::Up);
    edit->setFocus();
}

void FrameEditor::OnFind(const QString& text, bool next, bool caseSensitive, bool wholeWord)
{
    QTextEdit* edit = m_ui->EditProgram;
    edit->setFocus();
    QTextDocument::FindFlags flags;
    if (!next) flags |= QTextDocument::FindBackward;
    if (caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord) flags |= QTextDocument::FindWholeWords;
    if (edit->find(text, flags)) return;
    // Nothing lies ahead, so the search wraps once from the other end and covers the whole text. A
    // single hit that is already selected is found again this way.
    const QTextCursor remembered = edit->textCursor();
    edit->moveCursor(next ? QTextCursor::Start : QTextCursor::End);
    if (edit->find(text, flags)) return;
    // A failed search leaves cursor and selection where they were before the wrap.
    edit->setTextCursor(remembered);
    QMessageBox::warning(this, tr("Find and Replace"),
                         tr("Search string ") + QLatin1Char('"') + text + QLatin1Char('"') +
                             tr(" not found!"),
                         QMessageBox::Ok);
}

// Works in step with OnFind, which leaves its hit selected: a call replaces that selection and
// moves on to the next hit, and a call with nothing selected only searches.
void FrameEditor::OnReplace(const QString& replacement, const QString& findText, bool next,
                            bool caseSensitive, bool wholeWord)
{
    QTextEdit* edit = m_ui->EditProgram;
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    if (cursor.hasSelection() && !replacement.isEmpty()) {
        m_completionOff = true;  // no completion pop-up for the replaced text
        cursor.insertText(replacement);
        edit->setTextCursor(cursor);
        m_completionOff = false;
    }
    OnFind(findText, next, caseSensitive, wholeWord);
}

void FrameEditor::OnPrint()
{
    QPrinter printer(QPrinter::ScreenResolution);
    SetUpProgramPrinter(printer, m_info.fileName);
    // Page setup exists for system printers only (none without a print server: then PDF).
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        QPageSetupDialog setup(&printer, this);
        setup.exec();  // a cancelled page setup still prints
    }
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print Document"));
    // The dialog offers printing the selection only when there is one; the choice made there comes
    // back as the print range.
    if (m_ui->EditProgram->textCursor().hasSelection())
        dialog.setOption(QAbstractPrintDialog::PrintSelection);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintTo(printer, printer.printRange() == QPrinter::Selection);
}

int FrameEditor::PrintTo(QPrinter& printer, bool selectionOnly) const
{
    return PrintProgram(printer, PrintJob(selectionOnly)).size();
}

// Copies all that printing needs into one job, lines and settings alike, so the job does not
// depend on the text widget afterwards.
ProgramPrintJob FrameEditor::PrintJob(bool selectionOnly) const
{
    ProgramPrintJob job;
    const QTextDocument* document = m_ui->EditProgram->document();
    int first = 0;
    int last = document->blockCount() - 1;
    const QTextCursor cursor = m_ui->EditProgram->textCursor();
    if (selectionOnly && cursor.hasSelection()) {
        first = document->findBlock(cursor.selectionStart()).blockNumber();
        last = document->findBlock(cursor.selectionEnd()).blockNumber();
    }
    for (QTextBlock block = document->findBlockByNumber(first);
         block.isValid() && block.blockNumber() <= last; block = block.next())
        job.lines.append(block.text());
    // The first line's number counted from 0 in the whole text, so a printed selection need not
    // start again at 0.
    job.firstNumber = first;
    job.fileName = m_info.fileName;
    job.printed = QDateTime::currentDateTime();
    job.preferences = m_preferences;
    job.controller = m_controller;
    job.commandNames = m_commandNames;
    return job;
}

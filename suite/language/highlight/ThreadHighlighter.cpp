/*
 * Colours program lines from a queue on a worker thread and reports the result only through
 * signals, so no editor widget is touched here. Each request taken from the queue is tokenized
 * under the parser lock, then announced as a clear, one format per coloured token and a closing
 * paint signal. Lists and preferences can be replaced between lines because the same lock guards
 * them. Once the queue stays empty for a few polls, each editor coloured since the last report is
 * announced as done. Printing skips queue and signals and formats through a cursor directly.
 */
#include "language/highlight/ThreadHighlighter.h"

#include <QMutexLocker>
#include <QTextCursor>
#include <QTextDocument>

#include "language/highlight/HighlightFormat.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

constexpr unsigned long kIdleSleepMs = 100;  // polling period while the queue is empty
constexpr unsigned long kBurstPauseMs = 50;  // pause before every further 50th line of a burst
constexpr int kBurstLength = 50;
constexpr unsigned long kLineSleepMs = 1;  // after every line, so the GUI thread keeps up
constexpr int kIdlePollsBeforeDone = 2;    // parsing is done after the third empty poll
constexpr int kLabelColouredLength = 8;    // '#' and seven characters
constexpr int kLongLabelLength = 9;

}  // namespace

std::atomic<int> ThreadHighlighter::burstCount_{0};

ThreadHighlighter::ThreadHighlighter(QObject* parent) : QThread(parent) {}

ThreadHighlighter::~ThreadHighlighter() = default;

void ThreadHighlighter::QueueRequest(HighlightRequest request)
{
    if (request.editor == nullptr) {
        return;
    }
    const LineKey key(request.editor, request.line);
    QMutexLocker locker(&queueLock_);
    auto queued = queuedTexts_.find(key);
    if (queued != queuedTexts_.end()) {
        queued.value() = request.text;
        return;
    }
    // List and hash change together under the lock: each key in the list has exactly one text in
    // the hash, which TakeRequest relies on.
    queuedTexts_.insert(key, request.text);
    queueOrder_.append(key);
}

int ThreadHighlighter::QueuedCount() const
{
    QMutexLocker locker(&queueLock_);
    return queueOrder_.size();
}

void ThreadHighlighter::SetDeviceLists(const ControllerInfo& controller,
                                       const CommandNameSet& names)
{
    // One lock spans both updates, so no line is tokenized for one controller and checked against
    // the rules of another.
    QMutexLocker locker(&parserLock_);
    checker_.SetDevice(controller, names.operators, names.operands, names.functions, names.keywords,
                       names.subroutines);
    rules_.SetController(controller);
}

void ThreadHighlighter::SetFormats(const ToolSettings& preferences)
{
    QMutexLocker locker(&parserLock_);
    preferences_ = preferences;
}

void ThreadHighlighter::SetDocument(QTextDocument* document)
{
    {
        QMutexLocker locker(&documentLock_);
        delete document_;
        document_ = document;
    }
    documentChanged_.wakeAll();
}

void ThreadHighlighter::StopThread()
{
    // The loop tests this flag only between passes: a line in progress is finished, while lines
    // still queued stay uncoloured.
    stop_ = true;
    {
        QMutexLocker locker(&documentLock_);
        delete document_;
        document_ = nullptr;
    }
    documentChanged_.wakeAll();
}

void ThreadHighlighter::run()
{
    int idlePolls = 0;
    while (!stop_) {
        HighlightRequest request;
        const bool taken = TakeRequest(request);
        // Three empty polls raise the count to 3, so the report goes out on the fourth pass, after
        // roughly 300 ms. It comes before that pass handles its own request, if it took one.
        if (idlePolls > kIdlePollsBeforeDone) {
            EmitParseDone();
            idlePolls = 0;
        }
        if (!taken) {
            msleep(kIdleSleepMs);
            burstCount_ = 0;
            ++idlePolls;
            continue;
        }
        // After 50 counted lines the next one waits 50 ms and starts the count again at 1. The
        // counter is shared, so lines of other highlighter threads count too, and any idle thread
        // resets it.
        if (burstCount_ >= kBurstLength) {
            msleep(kBurstPauseMs);
            burstCount_ = 0;
        }
        ++burstCount_;
        ProcessRequest(request);
        msleep(kLineSleepMs);
        idlePolls = 0;
    }
}

bool ThreadHighlighter::TakeRequest(HighlightRequest& request)
{
    QMutexLocker locker(&queueLock_);
    if (queueOrder_.isEmpty()) {
        return false;
    }
    const LineKey key = queueOrder_.takeFirst();
    request.editor = key.first;
    request.line = key.second;
    // Removing the text along with the key means a later change to this line queues it anew at the
    // end.
    request.text = queuedTexts_.take(key);
    return true;
}

void ThreadHighlighter::EmitParseDone()
{
    while (!colouredEditors_.isEmpty()) {
        emit FireHighlightParseDone(colouredEditors_.takeFirst());
    }
}

void ThreadHighlighter::ProcessRequest(const HighlightRequest& request)
{
    SyntaxStatementList statements;
    {
        // The lock ends with this block because EmitTokenFormat takes it again for each token, and
        // a non-recursive mutex would deadlock.
        QMutexLocker locker(&parserLock_);
        statements = ParseLine(request.line, request.text);
    }
    // Sent even when the line yields no statements, so the old colours of an emptied line still
    // go. It must precede the formats, or it would wipe them.
    emit FireClearHighlight(request.editor, request.line);
    for (const SyntaxStatement& statement : statements) {
        for (const SyntaxToken& token : statement.tokens) {
            EmitTokenFormat(request.editor, token);
        }
    }
    emit FirePaintHighlight(request.editor, request.line);
    // Keeps one entry per editor, so an editor with many changed lines gets a single done signal.
    if (!colouredEditors_.contains(request.editor)) {
        colouredEditors_.append(request.editor);
    }
}

// Tokenizes a line and checks its first statement. The messages reach no display here, and
// the check changes no token, so the colours come from the tokenizer alone.
SyntaxStatementList ThreadHighlighter::ParseLine(int line, const QString& text)
{
    SyntaxStatementList statements;
    checker_.TokenizeLine(
        line, text, [&statements](SyntaxStatement& statement) { statements.append(statement); });
    if (!statements.isEmpty() && statements.first().status == SyntaxStatement::kValid) {
        rules_.CheckStatement(statements.first());
    }
    return statements;
}

void ThreadHighlighter::EmitTokenFormat(QWidget* editor, const SyntaxToken& token)
{
    // The entry found below points into the preferences, so the lock must last until its format is
    // copied. It is still held during the emit: a slot run directly from here must not call
    // SetFormats or SetDeviceLists.
    QMutexLocker locker(&parserLock_);
    const int type = SyntaxFormatTypeOfToken(token);
    const SyntaxFormatEntry* entry =
        type == 0 ? nullptr : FindSyntaxFormat(preferences_.SyntaxFormat, type);
    if (entry == nullptr) {
        return;
    }
    int end = token.end;
    const bool isLabel = token.Is(TokenKind::Word, TokenType::Label) ||
                         token.Is(TokenKind::Word, TokenType::AutoSub);
    if (isLabel && token.text.size() >= kLongLabelLength) {
        // The end column is inclusive: a ten-character label starting at column 4 is coloured from
        // 4 to 11, which is eight characters.
        end = token.start + kLabelColouredLength - 1;  // only what the controller keeps of a label
    }
    emit FireHighlightDoc(editor, new QTextCharFormat(entry->format), token.line, token.start, end);
}

void ThreadHighlighter::HighlightDocument(QTextCursor& cursor, const QString& lineText)
{
    // Saved first because the cursor moves with every token, while token columns count from the
    // start of the line. The caller must therefore place the cursor there.
    const int lineStart = cursor.position();
    for (const SyntaxStatement& statement : ParseLine(0, lineText)) {
        for (const SyntaxToken& token : statement.tokens) {
            const int type = SyntaxFormatTypeOfToken(token);
            const SyntaxFormatEntry* entry =
                type == 0 ? nullptr : FindSyntaxFormat(preferences_.SyntaxFormat, type);
            if (entry == nullptr || token.start < 0) {
                continue;
            }
            // A negative end runs to the end of the line: start 12 in a line of 20 gives 8
            // characters. Otherwise the end is inclusive, so 3 to 5 gives 3.
            const int length =
                token.end < 0 ? lineText.size() - token.start : token.end - token.start + 1;
            cursor.setPosition(lineStart + token.start);
            cursor.setPosition(lineStart + token.start + length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(entry->format);
        }
    }
}

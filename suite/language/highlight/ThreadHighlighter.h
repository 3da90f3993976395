#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QMutex>
#include <QString>
#include <QTextCharFormat>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "language/checker/SyntaxChecker.h"
#include "language/highlight/HighlightRequest.h"
#include "language/rules/SyntaxRuleSet.h"
#include "settings/ToolSettings.h"

class QTextCursor;
class QTextDocument;
class QWidget;

// Colours controller-program lines outside the GUI thread. The owner queues changed lines;
// the thread tokenizes each with the syntax checker and sends the colours back as signals,
// which the owner connects queued so that its slots run in the GUI thread.
//
// Locks (never two at once): the queue lock guards the request queue; the parser lock guards
// the checker, the rule set and the preferences; the document lock guards the held document.
class ThreadHighlighter : public QThread
{
    Q_OBJECT

public:
    // Reads the rule file; does not start the thread.
    explicit ThreadHighlighter(QObject* parent = nullptr);
    // Neither stops nor waits: the owner calls StopThread and waits first.
    ~ThreadHighlighter() override;

    // Queues a line; a request for a line already waiting replaces its text in place.
    void QueueRequest(HighlightRequest request);
    // The controller and its command lists for the checker and the rule set.
    void SetDeviceLists(const ControllerInfo& controller, const CommandNameSet& names);
    // Replaces the preferences; only their syntax formats are used here.
    void SetFormats(const ToolSettings& preferences);
    // Takes ownership of a copy of an editor's document, deleting the one held before.
    void SetDocument(QTextDocument* document);
    // Colours one line of a document at once, for printing; for an instance never started.
    void HighlightDocument(QTextCursor& cursor, const QString& lineText);
    // Colours one queued line now: what each pass of the thread does with a request.
    void ProcessRequest(const HighlightRequest& request);

    int QueuedCount() const;

public slots:
    // Ends the loop within one pass; does not wait.
    void StopThread();

signals:
    // Apply `format` to columns start..end (inclusive; negative end: to the end of the line) of
    // `line`. The format is made for this one signal: the receiver deletes it.
    void FireHighlightDoc(QWidget* editor, QTextCharFormat* format, int line, int start, int end);
    // Drop every colour of `line`.
    void FireClearHighlight(QWidget* editor, int line);
    // The colours of `line` are complete.
    void FirePaintHighlight(QWidget* editor, int line);
    // Asks the owner for a copy of the editor's document (answered by SetDocument).
    void FireRequestDoc(QWidget* editor);
    // The thread has gone idle after colouring lines of `editor`.
    void FireHighlightParseDone(QWidget* editor);

protected:
    void run() override;

private:
    bool TakeRequest(HighlightRequest& request);
    void EmitParseDone();
    SyntaxStatementList ParseLine(int line, const QString& text);
    void EmitTokenFormat(QWidget* editor, const SyntaxToken& token);

    std::atomic<bool> stop_{false};
    // The queue: lines in arrival order, and the latest text of each. A line that changes again
    // while it waits keeps its place and takes the new text, found without a scan.
    using LineKey = QPair<QWidget*, int>;
    mutable QMutex queueLock_;
    QList<LineKey> queueOrder_;
    QHash<LineKey, QString> queuedTexts_;
    QMutex parserLock_;
    ToolSettings preferences_;
    SyntaxChecker checker_;
    SyntaxRuleSet rules_;
    QMutex documentLock_;
    QWaitCondition documentChanged_;
    QTextDocument* document_ = nullptr;
    QList<QWidget*> colouredEditors_;  // used by the thread only

    // Lines processed since a highlighter thread last found its queue empty, shared by all.
    static std::atomic<int> burstCount_;
};

/*
 * Tests the highlighter that colours editor lines from a queue, by comparing the order and content
 * of its signals with expected text. Some tests call ProcessRequest or HighlightDocument directly,
 * so the work is finished when the call returns. Others queue requests, start the thread and wait
 * on a signal spy before they read the log. The log is filled in whichever thread emits, hence its
 * lock, and the fixture ends the thread before the log and the editors are destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include "LanguageFixture.h"
#include "data/commands/CommandNameSet.h"
#include "data/commands/SyntaxFormatNames.h"
#include "language/LanguageMetaTypes.h"
#include "language/highlight/ThreadHighlighter.h"

namespace {

// Upper limit in milliseconds for one wait, not a fixed delay: a wait returns as soon as the
// signal arrives, and returns false when the time runs out.
constexpr int kSignalWaitMs = 5000;

// Records the highlighter's signals in the order they are emitted, in the thread that emits.
class SignalLog
{
public:
    explicit SignalLog(ThreadHighlighter& highlighter)
    {
        // The direct connection runs the lambda inside the emit call, so the log keeps the true
        // order. A queued one would deliver only when the receiving thread's event loop runs, too
        // late for tests that read the log straight after a direct call.
        QObject::connect(
            &highlighter, &ThreadHighlighter::FireClearHighlight, &highlighter,
            [this](QWidget* editor, int line) {
                Add(editor, QStringLiteral("clear %1").arg(line));
            },
            Qt::DirectConnection);
        QObject::connect(
            &highlighter, &ThreadHighlighter::FireHighlightDoc, &highlighter,
            [this](QWidget* editor, QTextCharFormat* format, int line, int start, int end) {
                Add(editor, QStringLiteral("doc %1 %2-%3 %4")
                                .arg(line)
                                .arg(start)
                                .arg(end)
                                .arg(format->foreground().color().name()));
                delete format;  // the receiver owns it
            },
            Qt::DirectConnection);
        QObject::connect(
            &highlighter, &ThreadHighlighter::FirePaintHighlight, &highlighter,
            [this](QWidget* editor, int line) {
                Add(editor, QStringLiteral("paint %1").arg(line));
            },
            Qt::DirectConnection);
    }

    QStringList Events() const
    {
        // Returns a copy taken under the lock, since the highlighter's thread may append at the
        // same time.
        QMutexLocker locker(&lock_);
        return events_;
    }

    // Call this before the thread starts: Add reads both pointers from the emitting thread, and
    // this setter does not take the lock.
    void SetNames(QWidget* first, QWidget* second)
    {
        first_ = first;
        second_ = second;
    }

private:
    void Add(QWidget* editor, const QString& event)
    {
        QMutexLocker locker(&lock_);
        // An editor that is neither of the two gets no prefix, so its event will not match an
        // expected "A " or "B " entry.
        const QString who = editor == first_    ? QStringLiteral("A ")
                            : editor == second_ ? QStringLiteral("B ")
                                                : QString();
        events_.append(who + event);
    }

    mutable QMutex lock_;
    QStringList events_;
    QWidget* first_ = nullptr;
    QWidget* second_ = nullptr;
};

class ThreadHighlighterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TERVO_DATA_DIR", LanguageFixtureDir().toLocal8Bit());
        // QApplication keeps a reference to argc and uses argv for its whole life, so both must be
        // static rather than locals of this function.
        static int argc = 1;
        static char name[] = "ThreadHighlighterWidgetTest";
        static char* argv[] = {name, nullptr};
        // Kept for the whole run (reachable, so not a leak), as tests of one program share it.
        static QApplication* application = new QApplication(argc, argv);
        Q_UNUSED(application);
        RegisterTervoLanguageMetaTypes();
    }

    void SetUp() override
    {
        CommandNameSet names;
        names.Reload(QStringLiteral("TEST"));
        highlighter_.SetDeviceLists(FixtureController(), names);
        log_.SetNames(&editorA_, &editorB_);
    }

    void TearDown() override
    {
        // A QThread must not be destroyed while it runs, and its signals still use the log, so the
        // thread is stopped and joined here. This also happens in tests that never started it or
        // have already stopped it, so StopThread must allow both.
        highlighter_.StopThread();
        highlighter_.wait();
    }

    QWidget editorA_;
    QWidget editorB_;
    ThreadHighlighter highlighter_;
    // Declared after the highlighter because its constructor connects to it; members are built in
    // declaration order and destroyed in reverse.
    SignalLog log_{highlighter_};
};

TEST_F(ThreadHighlighterTest, ClearThenOneFormatPerColouredTokenThenPaint)
{
    // The columns follow from the text: # is at 0 and the 11 letters fill 1 to 11, so ; is at 12,
    // SP at 13-14, 5 at 16, ~a at 18-19, 1 at 21 and the comment starts at 23.
    highlighter_.ProcessRequest({&editorA_, 4, QStringLiteral("#ABCDEFGHIJK;SP 5;~a=1;' note")});
    EXPECT_EQ(log_.Events(),
              QStringList({QStringLiteral("A clear 4"),
                           QStringLiteral("A doc 4 0-7 #ff0000"),    // a long label: 8 columns
                           QStringLiteral("A doc 4 13-14 #800080"),  // a command
                           QStringLiteral("A doc 4 16-16 #0000ff"),  // a number
                           QStringLiteral("A doc 4 18-19 #000080"),  // a designator: keyword
                           QStringLiteral("A doc 4 21-21 #0000ff"),
                           QStringLiteral("A doc 4 23--1 #008000"), QStringLiteral("A paint 4")}));
}

TEST_F(ThreadHighlighterTest, ALineWithoutColouredTokensIsClearedAndPainted)
{
    highlighter_.ProcessRequest({&editorA_, 0, QString()});
    // Variables, spaces and the equals sign send no format, yet the clear and paint pair is still
    // sent, so old colours vanish from the line.
    highlighter_.ProcessRequest({&editorA_, 1, QStringLiteral("X = Y")});
    EXPECT_EQ(log_.Events(),
              QStringList({QStringLiteral("A clear 0"), QStringLiteral("A paint 0"),
                           QStringLiteral("A clear 1"), QStringLiteral("A paint 1")}));
}

TEST_F(ThreadHighlighterTest, ATypeWithoutFormatStaysUncoloured)
{
    ToolSettings preferences;
    // The format constants count from 1 and the list from 0, hence the -1. Without this entry the
    // 5 at column 9 must give no doc event, while the label keeps its own.
    preferences.SyntaxFormat.removeAt(SyntaxFormatNumber - 1);
    highlighter_.SetFormats(preferences);
    highlighter_.ProcessRequest({&editorA_, 2, QStringLiteral("#SHORT X=5")});
    EXPECT_EQ(log_.Events(),
              QStringList({QStringLiteral("A clear 2"), QStringLiteral("A doc 2 0-5 #ff0000"),
                           QStringLiteral("A paint 2")}));
}

TEST_F(ThreadHighlighterTest, RequestsForOneLineMergeInTheFirstOnesPlace)
{
    // Requests merge by editor and line together: the third replaces the text of the first but
    // keeps its place ahead of B, and the one without an editor is not queued. That leaves 2 of 4.
    highlighter_.QueueRequest({&editorA_, 5, QStringLiteral("X=1")});
    highlighter_.QueueRequest({&editorB_, 5, QStringLiteral("Y=2")});
    highlighter_.QueueRequest({&editorA_, 5, QStringLiteral("SP 1")});
    highlighter_.QueueRequest({nullptr, 7, QStringLiteral("dropped")});
    EXPECT_EQ(highlighter_.QueuedCount(), 2);
    // The log was connected earlier, and Qt calls slots in connection order, so a paint that the
    // spy has counted is already in the log.
    QSignalSpy painted(&highlighter_, &ThreadHighlighter::FirePaintHighlight);
    highlighter_.start();
    while (painted.count() < 2 && painted.wait(kSignalWaitMs)) {
    }
    EXPECT_EQ(log_.Events(),
              QStringList({QStringLiteral("A clear 5"), QStringLiteral("A doc 5 0-1 #800080"),
                           QStringLiteral("A doc 5 3--1 #0000ff"), QStringLiteral("A paint 5"),
                           QStringLiteral("B clear 5"), QStringLiteral("B doc 5 2--1 #0000ff"),
                           QStringLiteral("B paint 5")}));
}

TEST_F(ThreadHighlighterTest, ParsingDoneOncePerEditorAfterTheQueueStaysEmpty)
{
    QSignalSpy done(&highlighter_, &ThreadHighlighter::FireHighlightParseDone);
    // B is queued first and again last, so this shows that B reports once, ahead of A, and not
    // once per line.
    highlighter_.QueueRequest({&editorB_, 0, QStringLiteral("X=1")});
    highlighter_.QueueRequest({&editorA_, 0, QStringLiteral("X=1")});
    highlighter_.QueueRequest({&editorB_, 1, QStringLiteral("X=1")});
    highlighter_.start();
    while (done.count() < 2 && done.wait(kSignalWaitMs)) {
    }
    ASSERT_EQ(done.count(), 2);
    EXPECT_EQ(done.at(0).at(0).value<QWidget*>(), &editorB_);
    EXPECT_EQ(done.at(1).at(0).value<QWidget*>(), &editorA_);
    // Nothing new was coloured: no further parse-done until there is work again.
    EXPECT_FALSE(done.wait(500));
    // New work after the idle period must wake the thread again, and the report names the editor
    // of that work.
    highlighter_.QueueRequest({&editorA_, 3, QStringLiteral("X=2")});
    EXPECT_TRUE(done.wait(kSignalWaitMs));
    EXPECT_EQ(done.last().at(0).value<QWidget*>(), &editorA_);
}

// The lines that once overflowed the checker's stack, coloured by the running thread.
TEST_F(ThreadHighlighterTest, DeeplyNestedLinesAreColouredInTheThread)
{
    const char* const kFixtures[] = {"indexes-5900.vxr", "functions-8000.vxr"};
    QSignalSpy painted(&highlighter_, &ThreadHighlighter::FirePaintHighlight);
    for (int line = 0; line < 2; ++line) {
        QFile file(LanguageFixtureDir() + QStringLiteral("/nesting/") +
                   QLatin1String(kFixtures[line]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        highlighter_.QueueRequest({&editorA_, line, QString::fromLatin1(file.readAll()).trimmed()});
    }
    highlighter_.start();
    // The count is tested before each wait because both paints may arrive during one wait; a
    // timeout ends the loop and the assertion below reports it.
    while (painted.count() < 2 && painted.wait(kSignalWaitMs)) {
    }
    ASSERT_EQ(painted.count(), 2);
    const QStringList events = log_.Events();
    EXPECT_EQ(events.first(), QStringLiteral("A clear 0"));
    EXPECT_EQ(events.last(), QStringLiteral("A paint 1"));
    EXPECT_EQ(events.count(QStringLiteral("A doc 1 0-0 #0000ff")), 0);  // X is a plain variable
    EXPECT_EQ(events.filter(QStringLiteral("A doc 1 ")).size(), 8001);  // every function and the 1
}

TEST_F(ThreadHighlighterTest, StopThreadEndsTheLoop)
{
    highlighter_.start();
    ASSERT_TRUE(highlighter_.isRunning());
    // Hands over a document while the thread is running, so the stop request comes with a document
    // set.
    highlighter_.SetDocument(new QTextDocument(QStringLiteral("X=1")));
    highlighter_.StopThread();
    EXPECT_TRUE(highlighter_.wait(kSignalWaitMs));
}

TEST_F(ThreadHighlighterTest, PrintingColoursLongLabelsWholeWithTheLastFormats)
{
    ToolSettings preferences;
    preferences.SyntaxFormat[SyntaxFormatLabel - 1].format.setForeground(QColor(Qt::cyan));
    highlighter_.SetFormats(preferences);
    QTextDocument document(QStringLiteral("X=1\n#ABCDEFGHIJK;X=2"));
    // The cursor starts in the second block, at document position 4 after "X=1" and its separator,
    // so columns must be counted from the block and not from the document.
    QTextCursor cursor(document.findBlockByNumber(1));
    highlighter_.HighlightDocument(cursor, document.findBlockByNumber(1).text());
    const QTextBlock block = document.findBlockByNumber(1);
    QTextCursor probe(block);
    for (int column : {1, 11}) {
        // Without a selection, charFormat describes the character before the cursor, hence the +
        // 1. Column 11 is the last letter of the label, beyond column 7 where the colouring for an
        // editor ends.
        probe.setPosition(block.position() + column + 1);
        EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::cyan)) << column;
    }
    probe.setPosition(block.position() + 16);  // the 2 of X=2
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::blue));
}

}  // namespace

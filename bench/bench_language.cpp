// Throughput of the syntax checker and the highlighter over a generated program of 10,000
// lines, and how long the highlighter holds the GUI thread while a user types in it.
//
// Prints three figures: lines per second checked (every statement of every line), lines per
// second highlighted (one line's tokenizing, first-statement check and colour signals, without
// the thread's pacing sleeps), and the longest stall of the GUI thread's event loop while the
// running highlighter colours the program and a line is typed every 30 ms.
//
// Beside them, the checker's cost on long lines: for lines of several shapes (1 MB each, and
// the same shapes at a quarter of that, so growth faster than the input shows), the processor
// time a check takes (not the wall clock: a shared machine skews that) and its peak memory per
// input byte (the rise of the process's resident peak over
// what it held before, so it counts the tokens, statements and messages the check builds).

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "data/commands/CommandNameSet.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "language/LanguageMetaTypes.h"
#include "language/checker/ProgramCheck.h"
#include "language/highlight/ThreadHighlighter.h"

namespace {

constexpr int kProgramLines = 10000;
constexpr int kCheckRounds = 5;
constexpr int kTypingIntervalMs = 30;
constexpr int kTypingDurationMs = 4000;
constexpr int kTickIntervalMs = 1;
constexpr int kLongLineBytes = 1 << 20;
constexpr int kShortLineBytes = kLongLineBytes / 4;

// A program made of the statement forms real programs use, in a fixed mix.
QStringList GenerateProgram()
{
    const QStringList shapes = {
        QStringLiteral("#L%1"),
        QStringLiteral("SP 50000,40000,30000,20000"),
        QStringLiteral("PR POS[%1],POS[%1]/2;BG AB"),
        QStringLiteral("X%1=(X%1+1)*3%7"),
        QStringLiteral("JP #L%1,(N<MAX)"),
        QStringLiteral("' comment number %1"),
        QStringLiteral("MG \"value\", N"),
        QStringLiteral("WT 250"),
        QStringLiteral("Y=@ABS[_TC]+@SIN[N*2]"),
        QStringLiteral("SPB=1000;AC 200000,200000"),
    };
    QStringList lines;
    for (int line = 0; line < kProgramLines; ++line) {
        QString text = shapes.at(line % shapes.size());
        if (text.contains(QLatin1String("%1"))) {
            text = text.arg(line % 1000);
        }
        lines.append(text);
    }
    return lines;
}

// The process's resident set and its peak since the last reset, in bytes (Linux).
qint64 StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == field) {
            qint64 kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// Peak memory that `work` adds to the process, in bytes: the heap's free pages go back first
// and the resident peak is reset, so what rises is what the work itself holds at its peak.
qint64 PeakBytesDuring(const std::function<void()>& work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 before = StatusBytes("VmRSS:");
    work();
    return StatusBytes("VmHWM:") - before;
}

// One long line of a given shape: `head` once, then `unit` until the line holds `bytes`.
QString LongLine(const QString& head, const QString& unit, const QString& tail, int bytes)
{
    QString line = head;
    while (line.size() + tail.size() < bytes) {
        line += unit;
    }
    return line + tail;
}

QString RandomLine(int bytes)
{
    std::mt19937 random(25);
    std::uniform_int_distribution<int> printable(32, 126);
    QString line;
    line.reserve(bytes);
    for (int position = 0; position < bytes; ++position) {
        line += QChar(printable(random));
    }
    return line;
}

struct LongLineShape {
    const char* name;
    std::function<QString(int)> make;
};

// Time and memory of checking one line as tervo-check does, for every shape at two sizes.
void PrintLongLineFigures(const SyntaxChecker& checker, const SyntaxRuleSet& rules)
{
    const QString none;
    const QList<LongLineShape> shapes = {
        {"expression X=1+1+...",
         [&](int n) { return LongLine(QStringLiteral("X=1"), QStringLiteral("+1"), none, n); }},
        {"statements X=1;X=1;...",
         [&](int n) { return LongLine(none, QStringLiteral("X=1;"), none, n); }},
        {"glued commands SPA=1;...",
         [&](int n) { return LongLine(none, QStringLiteral("SPA=1;"), none, n); }},
        {"values SP 1,1,...",
         [&](int n) { return LongLine(QStringLiteral("SP 1"), QStringLiteral(",1"), none, n); }},
        {"commas ,,,...", [&](int n) { return LongLine(none, QStringLiteral(","), none, n); }},
        {"brackets X=((...1...))",
         [&](int n) {
             return QStringLiteral("X=") + QString(n / 2 - 2, QLatin1Char('(')) + QLatin1Char('1') +
                    QString(n / 2 - 2, QLatin1Char(')'));
         }},
        {"comment 'aaa...",
         [&](int n) { return LongLine(QStringLiteral("'"), QStringLiteral("a"), none, n); }},
        {"string MG \"a a ...\"",
         [&](int n) {
             return LongLine(QStringLiteral("MG \""), QStringLiteral("a "), QStringLiteral("\""),
                             n);
         }},
        {"words A B C ...",
         [&](int n) { return LongLine(QStringLiteral("X=A"), QStringLiteral(" A"), none, n); }},
        {"random printable", [](int n) { return RandomLine(n); }},
    };
    std::printf(
        "long lines: processor seconds and peak bytes of memory per input byte, at %d KB and %d KB\n",
        kShortLineBytes / 1024, kLongLineBytes / 1024);
    for (const LongLineShape& shape : shapes) {
        double seconds[2] = {0, 0};
        double bytesPerByte[2] = {0, 0};
        const int sizes[2] = {kShortLineBytes, kLongLineBytes};
        for (int which = 0; which < 2; ++which) {
            const QString text = shape.make(sizes[which]);
            std::clock_t started = 0;
            std::clock_t ended = 0;
            const qint64 peak = PeakBytesDuring([&]() {
                started = std::clock();
                CheckProgramText(text, checker, rules);
                ended = std::clock();
            });
            seconds[which] = double(ended - started) / CLOCKS_PER_SEC;
            bytesPerByte[which] = double(peak) / text.size();
        }
        std::printf("  %-26s %7.3f s %6.1f B/B   %7.3f s %6.1f B/B\n", shape.name, seconds[0],
                    bytesPerByte[0], seconds[1], bytesPerByte[1]);
    }
}

// Where checking time goes: splitting, tokenizing, checking the statements.
void PrintCheckingStages(const QStringList& lines, const SyntaxChecker& checker,
                         const SyntaxRuleSet& rules)
{
    qint64 splitNs = 0;
    qint64 tokenizeNs = 0;
    qint64 checkNs = 0;
    QElapsedTimer timer;
    for (int line = 0; line < lines.size(); ++line) {
        timer.start();
        SyntaxTokenList pieces = SplitLineTokens(line, lines.at(line));
        splitNs += timer.nsecsElapsed();
        timer.start();
        SyntaxStatementList statements;
        checker.Tokenize(statements, pieces);
        tokenizeNs += timer.nsecsElapsed();
        timer.start();
        for (SyntaxStatement& statement : statements) {
            rules.CheckStatement(statement);
        }
        checkNs += timer.nsecsElapsed();
    }
    std::printf("checking stages: split %.0f ns, tokenize %.0f ns, check %.0f ns per line\n",
                double(splitNs) / lines.size(), double(tokenizeNs) / lines.size(),
                double(checkNs) / lines.size());
}

double CheckingLinesPerSecond(const QString& program, const SyntaxChecker& checker,
                              const SyntaxRuleSet& rules)
{
    QElapsedTimer timer;
    timer.start();
    int messages = 0;
    for (int round = 0; round < kCheckRounds; ++round) {
        messages += CheckProgramText(program, checker, rules).size();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("checking: %d messages per round\n", messages / kCheckRounds);
    return kProgramLines * kCheckRounds / seconds;
}

double HighlightingLinesPerSecond(ThreadHighlighter& highlighter, const QStringList& lines,
                                  QWidget* editor)
{
    int formats = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &highlighter, &ThreadHighlighter::FireHighlightDoc, &highlighter,
        [&formats](QWidget*, QTextCharFormat* format, int, int, int) {
            ++formats;
            delete format;
        },
        Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    for (int line = 0; line < lines.size(); ++line) {
        highlighter.ProcessRequest({editor, line, lines.at(line)});
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    QObject::disconnect(counting);
    std::printf("highlighting: %d coloured ranges\n", formats);
    return lines.size() / seconds;
}

// The editor's side: applies each colour to its document, as the Editor does.
class EditorStandIn : public QWidget
{
public:
    explicit EditorStandIn(const QStringList& lines) : document_(lines.join(QLatin1Char('\n'))) {}

    void OnHighlight(QWidget*, QTextCharFormat* format, int line, int start, int end)
    {
        const QTextBlock block = document_.findBlockByNumber(line);
        if (block.isValid()) {
            QTextCursor cursor(block);
            const int length = end < 0 ? block.length() - 1 - start : end - start + 1;
            cursor.setPosition(block.position() + start);
            cursor.setPosition(block.position() + qMax(start, start + length),
                               QTextCursor::KeepAnchor);
            cursor.setCharFormat(*format);
        }
        delete format;
    }

private:
    QTextDocument document_;
};

qint64 LongestGuiStallMs(const QStringList& lines)
{
    ThreadHighlighter highlighter;
    CommandNameSet names;
    const ControllerInfo controller = DefaultControllerInfo();
    names.Reload(controller.codeSet);
    highlighter.SetDeviceLists(controller, names);
    EditorStandIn editor(lines);
    QObject::connect(
        &highlighter, &ThreadHighlighter::FireHighlightDoc, &editor,
        [&editor](QWidget* who, QTextCharFormat* format, int line, int start, int end) {
            editor.OnHighlight(who, format, line, start, end);
        },
        Qt::QueuedConnection);
    highlighter.start();

    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QElapsedTimer held;
    // Opening the program queues every line, in the GUI thread.
    held.start();
    for (int line = 0; line < lines.size(); ++line) {
        highlighter.QueueRequest({&editor, line, lines.at(line)});
    }
    longest = held.elapsed();
    std::printf("queueing %d lines on open: %lld ms\n", static_cast<int>(lines.size()),
                static_cast<long long>(longest));
    longest = 0;

    QTimer tick;
    tick.setInterval(kTickIntervalMs);
    sinceTick.start();
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        longest = qMax(longest, sinceTick.elapsed() - kTickIntervalMs);
        sinceTick.restart();
    });
    int typed = 0;
    QTimer typing;
    typing.setInterval(kTypingIntervalMs);
    QObject::connect(&typing, &QTimer::timeout, [&]() {
        const int line = (typed * 37) % lines.size();
        highlighter.QueueRequest({&editor, line, lines.at(line) + QString::number(typed)});
        ++typed;
    });
    tick.start();
    typing.start();
    QTimer::singleShot(kTypingDurationMs, qApp, &QCoreApplication::quit);
    QApplication::exec();
    highlighter.StopThread();
    highlighter.wait();
    // Colours still on their way are delivered, so that their formats are deleted.
    QCoreApplication::sendPostedEvents();
    return longest;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    RegisterTervoLanguageMetaTypes();

    const ControllerInfo controller = DefaultControllerInfo();
    CommandNameSet names;
    names.Reload(controller.codeSet);
    SyntaxChecker checker;
    checker.SetDevice(controller, names.operators, names.operands, names.functions, names.keywords,
                      names.subroutines);
    SyntaxRuleSet rules;
    rules.SetController(controller);

    const QStringList lines = GenerateProgram();
    PrintCheckingStages(lines, checker, rules);
    const QString program = lines.join(QLatin1Char('\n'));
    std::printf("checking: %.0f lines per second\n",
                CheckingLinesPerSecond(program, checker, rules));
    const qint64 programPeak =
        PeakBytesDuring([&]() { CheckProgramText(program, checker, rules); });
    std::printf("checking: %.1f bytes of memory per input byte (%d lines)\n",
                double(programPeak) / program.size(), kProgramLines);
    PrintLongLineFigures(checker, rules);

    ThreadHighlighter highlighter;
    highlighter.SetDeviceLists(controller, names);
    QWidget editor;
    std::printf("highlighting: %.0f lines per second\n",
                HighlightingLinesPerSecond(highlighter, lines, &editor));

    std::printf("GUI thread held at most %lld ms while typing\n",
                static_cast<long long>(LongestGuiStallMs(lines)));
    std::fflush(stdout);
    return 0;
}

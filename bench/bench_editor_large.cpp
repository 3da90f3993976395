// An Editor document of 10,000 lines (typical statements, a label every 50 lines), as a user
// opens, types into, saves and prints it, offscreen and, where xvfb-run exists, on a virtual
// X display.
//
// Prints: the time until OpenDocument returns and the first page is painted; the longest gap of
// the event loop while the highlighter's colours arrive, and when its pass is done (the pacing
// of the highlighter sets that one: about 1 ms a line); keystroke cost (key to text changed,
// line queued and repainted), median and 99th percentile, while the highlighter works and after;
// the label refresh; a save; CurrentProgramText; a line-bar paint scrolled to the end; printing
// to PDF; the process's peak memory.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Percentiles.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "framework/RegisterSuiteMetaTypes.h"
#include "language/highlight/ThreadHighlighter.h"
#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/CLineBar.h"
#include "tools/program/editor/FrameEditor.h"

namespace {

constexpr int kProgramLines = 10000;
constexpr int kLabelEvery = 50;
constexpr int kKeystrokes = 200;
constexpr int kTickMs = 1;
constexpr int kColouringLimitMs = 120000;
const char* const kXcbFlag = "--xcb";

QString GenerateProgram()
{
    const QStringList shapes = {
        QStringLiteral("  SP 50000,40000,30000,20000"),
        QStringLiteral("  PR POS[%1],POS[%1]/2;BG AB"),
        QStringLiteral("  X%1=(X%1+1)*3%7"),
        QStringLiteral("  JP #L%1,(N<MAX)"),
        QStringLiteral("  ' comment number %1"),
        QStringLiteral("  MG \"value\", N"),
        QStringLiteral("  WT 250"),
        QStringLiteral("  Y=@ABS[_TC]+@SIN[N*2]"),
    };
    QStringList lines;
    for (int line = 0; line < kProgramLines; ++line) {
        if (line % kLabelEvery == 0) {
            lines.append(QStringLiteral("#L%1").arg(line / kLabelEvery));
            continue;
        }
        QString text = shapes.at(line % shapes.size());
        if (text.contains(QLatin1String("%1"))) text = text.arg(line % 200);
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

double Ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == "VmHWM:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

bool Coloured(FrameEditor* document)
{
    const QTextBlock last = document->TextEdit()->document()->findBlockByNumber(kProgramLines - 1);
    return document->RepaintsPerLine() && !last.layout()->formats().isEmpty();
}

// Key to text changed, line queued and repainted.
benchfigures::Percentiles Keystrokes(FrameEditor* document)
{
    QTextEdit* edit = document->TextEdit();
    std::vector<double> samples;
    for (int i = 0; i < kKeystrokes; ++i) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(edit, &key);
        edit->viewport()->repaint();
        samples.push_back(Ms(timer));
        QApplication::processEvents();
    }
    return benchfigures::Measure(samples);
}

void Run(const char* platform)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.vxr"));
    const CVxrInfo file(path, QString());
    file.WriteContent(GenerateProgram());

    const ControllerInfo controller = DefaultControllerInfo();
    CommandNameSet names;
    names.Reload(controller.codeSet);
    CEditorTabWidget tabs;
    tabs.resize(900, 700);
    tabs.show();
    CEditorManager manager(&tabs);
    manager.SetDeviceInfo(controller, names);
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    manager.OpenDocument(file);
    FrameEditor* document = manager.CurrentDocument();
    tabs.repaint();
    std::printf("[%s] open and first page: %.1f ms\n", platform, Ms(timer));

    // Event-loop gaps while the colours arrive; keystrokes part way through.
    QElapsedTimer colouring;
    colouring.start();
    double longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, Ms(sinceTick));
        sinceTick.restart();
    });
    ticker.start(kTickMs);
    bool typedWhileColouring = false;
    benchfigures::Percentiles during;
    while (!Coloured(document) && colouring.elapsed() < kColouringLimitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!typedWhileColouring && colouring.elapsed() > 2000) {
            typedWhileColouring = true;
            ticker.stop();
            during = Keystrokes(document);
            sinceTick.restart();
            ticker.start(kTickMs);
        }
    }
    // The pass's end puts its colours on the layout in one go; the tick it delays comes after
    // the loop above has seen the colours, so wait for it before reading the longest gap.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3 * kTickMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    std::printf("[%s] colouring done after %.1f s (%s), longest event-loop gap %.1f ms\n", platform,
                colouring.elapsed() / 1000.0, Coloured(document) ? "complete" : "not complete",
                longestGap);
    std::printf("[%s] keystroke while colouring: p50 %.2f ms, p99 %.2f ms\n", platform, during.P50,
                during.P99);
    const benchfigures::Percentiles after = Keystrokes(document);
    std::printf("[%s] keystroke after: p50 %.2f ms, p99 %.2f ms\n", platform, after.P50, after.P99);

    timer.restart();
    document->RefreshLabels();
    std::printf("[%s] label refresh: %.2f ms\n", platform, Ms(timer));
    timer.restart();
    const bool saved = manager.SaveCurrent();
    std::printf("[%s] save: %.2f ms (%s)\n", platform, Ms(timer), saved ? "written" : "failed");
    timer.restart();
    const QString text = manager.CurrentProgramText();
    std::printf("[%s] CurrentProgramText: %.2f ms (%d characters)\n", platform, Ms(timer),
                text.size());

    QScrollBar* bar = document->TextEdit()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    timer.restart();
    document->LineBar()->repaint();
    std::printf("[%s] line-bar paint at the end: %.3f ms\n", platform, Ms(timer));

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("large.pdf")));
    SetUpProgramPrinter(printer, file.fileName);
    timer.restart();
    const int pages = document->PrintTo(printer, false);
    std::printf("[%s] printing to PDF: %.2f s (%d pages)\n", platform, Ms(timer) / 1000.0, pages);
    std::printf("[%s] peak memory: %.1f MB\n", platform, PeakKilobytes() / 1024.0);
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool xcb = argc > 1 && std::string(argv[1]) == kXcbFlag;
    if (!xcb) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());  // never the user's own settings
    QApplication application(argc, argv);
    RegisterSuiteMetaTypes();
    Run(xcb ? "xcb" : "offscreen");
    if (!xcb && std::system("command -v xvfb-run >/dev/null 2>&1") == 0) {
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        const std::string command = "QT_QPA_PLATFORM=xcb xvfb-run -a '" + self + "' " + kXcbFlag;
        if (std::system(command.c_str()) != 0)
            std::printf("[xcb] the run under a virtual display failed\n");
    }
    return 0;
}

// A Terminal window flooded by its controller, as when a program prints in a tight loop: for 60 s
// (or --seconds N) another thread feeds the window through its slots by queued signals, with
// logging on: message pieces at the client's largest display rate (10000 characters every
// 100 ms), 2000 interrupts a second and 1000 unsolicited lines (event 2050) a second. A 10 ms
// timer in the GUI thread measures the event loop's gaps. Runs offscreen and, where xvfb-run
// exists (and --offscreen-only is not given), on a virtual X display.
//
// Prints: items handled a second; GUI time per item (median, 99th percentile), in all and by
// kind; the longest gap outside the 30 s trims, with the part of it the GUI thread was running
// (the rest it waited for a processor) and the items it handled meanwhile; the items that cut a
// pane back as it passed its bound; the cost of each timed trim and the memory right after it
// (the trim due at the flood's end is waited for); the panes'
// paragraph counts; the log's bytes; and a keystroke's cost with a full terminal pane (10000
// paragraphs): the display form removed and inserted, the line coloured, the cursor placed.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Percentiles.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "framework/RegisterSuiteMetaTypes.h"
#include "settings/ToolSettings.h"
#include "support/suite/FakeTervoService.h"
#include "tools/program/terminal/ToolTerminal.h"

namespace {

const char* const kXcbFlag = "--xcb";
const char* const kOffscreenOnlyFlag = "--offscreen-only";  // no second run on a virtual display
constexpr TervoEvent kEventUnsolicited = 2050;              // a line the controller sent unasked
const char* const kProfile = "Default";
constexpr int kDefaultSeconds = 60;
constexpr int kTickMs = 10;
constexpr int kMessageEveryMs = 100;
constexpr int kMessageCharacters = 10000;
constexpr int kMessageLineLength = 80;  // the controller's lines end with CR LF
constexpr int kInterruptsPerTick = 20;  // 2000 a second
constexpr int kLinesPerTick = 10;       // 1000 a second
constexpr int kKeystrokes = 200;
constexpr int kFullPane = 10000;
constexpr int kTrimGraceMs = 3000;
constexpr int kInterruptStatuses[] = {0xD0, 0xD8, 0xF4, 0xE3, 0xC8, 0xDB};

double Ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The calling thread's processor time: a gap longer than it waited for a processor, not for
// the window's work.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == field) {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

QString MessagePiece(int number)
{
    QString piece;
    piece.reserve(kMessageCharacters);
    int line = 0;
    while (piece.size() + kMessageLineLength <= kMessageCharacters) {
        QString text = QStringLiteral("piece %1 line %2 ").arg(number).arg(line++);
        text = text.leftJustified(kMessageLineLength - 2, QLatin1Char('.'));
        piece += text + QStringLiteral("\r\n");
    }
    return piece.leftJustified(kMessageCharacters, QLatin1Char(' '));
}

// The controller's side: signals emitted from a thread of their own, on the pace of a clock.
class Feeder : public QObject
{
    Q_OBJECT

public:
    std::atomic<bool> stop{false};
    std::atomic<long> emitted{0};

    void Run()
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        int tick = 0;
        int pieces = 0;
        while (!stop) {
            if (tick % (kMessageEveryMs / kTickMs) == 0) {
                emit FireMessage(0, MessagePiece(pieces++));
                ++emitted;
            }
            for (int i = 0; i < kInterruptsPerTick; ++i) {
                const int index = (tick + i) % int(std::size(kInterruptStatuses));
                emit FireInterrupt(0, kInterruptStatuses[index]);
            }
            emitted += kInterruptsPerTick;
            for (int i = 0; i < kLinesPerTick; ++i) {
                const QByteArray line =
                    "stray " + QByteArray::number(tick) + "." + QByteArray::number(i) + "\r\n";
                emit FireGeneric(kEventUnsolicited, 0, 0, line + '\0');
            }
            emitted += kLinesPerTick;
            ++tick;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * kTickMs));
        }
    }

signals:
    void FireMessage(TervoId sender, QString text);
    void FireInterrupt(TervoId sender, long status);
    void FireGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
};

// The GUI thread's side: each queued signal reaches the window's slot through here, timed.
class TimedSlots : public QObject
{
    Q_OBJECT

public:
    TimedSlots(ToolTerminal* terminal, const QTextDocument* terminalPane,
               const QTextDocument* messagePane)
        : m_terminal(terminal), m_panes{terminalPane, messagePane}
    {}
    std::vector<double> itemMs;
    std::vector<double> messageMs;  // the same by kind
    std::vector<double> interruptMs;
    std::vector<double> lineMs;
    std::vector<double> boundTrimMs;  // items that cut a pane back as it passed its bound
    double itemMsSinceTick = 0;
    int itemsSinceTick = 0;

    // Room for the flood's samples made beforehand, so that their growth is not counted as the
    // window's memory growth.
    void Reserve(int seconds)
    {
        const std::size_t perSecond = 1000 / kTickMs;
        const std::size_t slack = 2;
        const std::size_t messages = slack * seconds * (1000 / kMessageEveryMs);
        const std::size_t interrupts = slack * seconds * perSecond * kInterruptsPerTick;
        const std::size_t lines = slack * seconds * perSecond * kLinesPerTick;
        // Filled once and emptied: reserved pages are only resident once written.
        for (auto [samples, count] :
             {std::pair{&messageMs, messages}, std::pair{&interruptMs, interrupts},
              std::pair{&lineMs, lines}, std::pair{&itemMs, messages + interrupts + lines}}) {
            samples->assign(count, 0.0);
            samples->clear();
        }
    }

public slots:
    void OnMessage(TervoId sender, QString text)
    {
        Time([&] { m_terminal->OnEvtMessage(sender, text); }, messageMs);
    }
    void OnInterrupt(TervoId sender, long status)
    {
        Time([&] { m_terminal->OnEvtInterrupt(sender, status); }, interruptMs);
    }
    void OnGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data)
    {
        Time([&] { m_terminal->OnEvtGeneric(event, sender, error, data); }, lineMs);
    }

private:
    template <typename Call>
    void Time(Call call, std::vector<double>& ofKind)
    {
        const int before[] = {m_panes[0]->blockCount(), m_panes[1]->blockCount()};
        QElapsedTimer timer;
        timer.start();
        call();
        itemMs.push_back(Ms(timer));
        ofKind.push_back(itemMs.back());
        if (m_panes[0]->blockCount() < before[0] || m_panes[1]->blockCount() < before[1])
            boundTrimMs.push_back(itemMs.back());
        itemMsSinceTick += itemMs.back();
        ++itemsSinceTick;
    }

    ToolTerminal* m_terminal;
    const QTextDocument* m_panes[2];
};

// Times the window's trims: they run in its timer event, the only one it has during the flood.
// The memory right after each trim tells growth from the panes' own filling between trims.
class TrimTimer : public QObject
{
public:
    explicit TrimTimer(ToolTerminal* terminal) : m_terminal(terminal) {}
    std::vector<double> trimMs;
    std::vector<long> rssAfterTrim;
    bool trimmedSinceTick = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_terminal || event->type() != QEvent::Timer) return false;
        QElapsedTimer timer;
        timer.start();
        static_cast<QObject*>(m_terminal)->event(event);
        trimMs.push_back(Ms(timer));
        rssAfterTrim.push_back(StatusKilobytes("VmRSS:"));
        trimmedSinceTick = true;
        return true;
    }

private:
    ToolTerminal* m_terminal;
};

QTextEdit* Pane(ToolTerminal& terminal, const char* name)
{
    return terminal.findChild<QTextEdit*>(QLatin1String(name));
}

int Paragraphs(ToolTerminal& terminal, const char* pane)
{
    return Pane(terminal, pane)->document()->blockCount();
}

void StartLog(ToolTerminal& terminal, const QString& path)
{
    // The log's file dialog, answered as a user would: the file chosen, accepted.
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
    });
    terminal.findChild<QAction*>(QStringLiteral("actionLogToFile"))->setChecked(true);
}

// A pane at its trimming bound: cleared, then filled with replies to 10000 paragraphs.
void FillTerminalPane(ToolTerminal& terminal)
{
    terminal.on_actionClearTerminal_triggered();
    for (int i = 0; Paragraphs(terminal, "EditDisplay") < kFullPane; ++i)
        terminal.OnInsertReply(QStringLiteral("reply %1").arg(i));
}

// A keystroke typed at the prompt of a full pane: text changed, display redone, line coloured.
benchfigures::Percentiles Keystrokes(ToolTerminal& terminal)
{
    QTextEdit* pane = terminal.findChild<QTextEdit*>(QStringLiteral("EditDisplay"));
    const QString typed = QStringLiteral("MG _TPA");
    std::vector<double> samples;
    for (int i = 0; i < kKeystrokes; ++i) {
        const QChar c = typed.at(i % typed.size());
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(pane, &press);
        pane->viewport()->repaint();
        samples.push_back(Ms(timer));
        QApplication::processEvents();
        if (i % typed.size() == typed.size() - 1) {
            // Start the line again rather than let it grow without end.
            for (int k = 0; k < typed.size(); ++k) {
                QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier,
                               QStringLiteral("\b"));
                QApplication::sendEvent(pane, &back);
            }
            QApplication::processEvents();
        }
    }
    return benchfigures::Measure(samples);
}

void Run(const char* platform, int seconds)
{
    QTemporaryDir folder;
    ToolSettings settings = LoadToolSettings(QLatin1String(kProfile));
    settings.DefaultFolder = folder.path();
    SaveToolSettings(QLatin1String(kProfile), settings);

    // A client connected to a scripted stand-in of the service, so the window types as when
    // connected; nothing is sent during the flood.
    testsupport::FakeTervoService service;
    service.SetHandler([](const testsupport::FakeRequest& request) {
        using testsupport::FakeTervoService;
        if (request.Header.Cmd == tervo::CMD_INFO)
            return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                request.Header, 0,
                FakeTervoService::ClientInfoPayload(2001, 1005, "eth:tcp:127.0.0.2:23")));
        if (request.Header.Cmd == tervo::CMD_DATA)
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, QByteArray(":")));
        return FakeTervoService::DefaultAnswer(request);
    });
    CTervoClient client;
    CProcCommand worker;
    client.SetEventPortForTesting(service.EventPort());
    QString connectReply;
    if (client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), connectReply) != 0) {
        std::printf("[%s] the client could not connect to the stand-in service\n", platform);
        return;
    }
    ToolTerminal terminal;
    terminal.resize(1000, 750);
    terminal.show();
    terminal.RestoreWindowSettings(QLatin1String(kProfile), 0, {}, false);
    terminal.SetClient(&client, &worker);
    QApplication::processEvents();
    const QString logPath = folder.filePath(QStringLiteral("flood.log"));
    StartLog(terminal, logPath);
    if (!terminal.IsLogging()) std::printf("[%s] the log could not be started\n", platform);

    // Looked up once: a search of the window's children every turn would be timed as the loop's.
    const QTextDocument* terminalPane = Pane(terminal, "EditDisplay")->document();
    const QTextDocument* messagePane = Pane(terminal, "EditEvent")->document();
    TimedSlots timed(&terminal, terminalPane, messagePane);
    timed.Reserve(seconds);
    TrimTimer trims(&terminal);
    terminal.installEventFilter(&trims);
    Feeder feeder;
    QThread thread;
    feeder.moveToThread(&thread);
    QObject::connect(&feeder, &Feeder::FireMessage, &timed, &TimedSlots::OnMessage,
                     Qt::QueuedConnection);
    QObject::connect(&feeder, &Feeder::FireInterrupt, &timed, &TimedSlots::OnInterrupt,
                     Qt::QueuedConnection);
    QObject::connect(&feeder, &Feeder::FireGeneric, &timed, &TimedSlots::OnGeneric,
                     Qt::QueuedConnection);

    double longestGap = 0;
    double longestGapRunMs = 0;   // of it, the time the GUI thread was on a processor
    double longestGapItemMs = 0;  // of it, the time in the window's slots
    int longestGapItems = 0;
    double longestGapWithTrim = 0;
    QElapsedTimer sinceTick;
    double cpuAtTick = ThreadCpuMs();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = Ms(sinceTick);
        const double cpu = ThreadCpuMs();
        sinceTick.restart();
        if (trims.trimmedSinceTick) {
            longestGapWithTrim = std::max(longestGapWithTrim, gap);
        } else if (gap > longestGap) {
            longestGap = gap;
            longestGapRunMs = cpu - cpuAtTick;
            longestGapItemMs = timed.itemMsSinceTick;
            longestGapItems = timed.itemsSinceTick;
        }
        timed.itemMsSinceTick = 0;
        timed.itemsSinceTick = 0;
        cpuAtTick = cpu;
        trims.trimmedSinceTick = false;
    });

    int peakTerminal = 0;
    int peakMessages = 0;
    const long rssAtStart = StatusKilobytes("VmRSS:");
    QElapsedTimer flood;
    flood.start();
    sinceTick.start();
    ticker.start(kTickMs);
    thread.start();
    QMetaObject::invokeMethod(
        &feeder, [&feeder] { feeder.Run(); }, Qt::QueuedConnection);
    while (flood.elapsed() < seconds * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        peakTerminal = std::max(peakTerminal, terminalPane->blockCount());
        peakMessages = std::max(peakMessages, messagePane->blockCount());
    }
    feeder.stop = true;
    thread.quit();
    thread.wait();
    const double floodSeconds = flood.elapsed() / 1000.0;
    ticker.stop();
    const long handled = long(timed.itemMs.size());
    // What was still queued is drained, untimed, so the figures above are the flood's own. The
    // trim due at the flood's end (the window's timer started a moment before the flood) is
    // waited for, so a 60 s flood shows two.
    QApplication::processEvents();
    const std::size_t trimsDue = std::size_t(seconds * 1000 / ToolTerminal::kTrimPeriodMs);
    QElapsedTimer grace;
    grace.start();
    while (trims.trimMs.size() < trimsDue && grace.elapsed() < kTrimGraceMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const long rssAtEnd = StatusKilobytes("VmRSS:");

    const benchfigures::Percentiles perItem = benchfigures::Measure(timed.itemMs);
    std::printf("[%s] %.0f s flood: %ld items emitted, %ld handled in time, %.0f handled/s\n",
                platform, floodSeconds, feeder.emitted.load(), handled, handled / floodSeconds);
    std::printf("[%s] GUI time per item: p50 %.3f ms, p99 %.3f ms\n", platform, perItem.P50,
                perItem.P99);
    const struct {
        const char* name;
        const std::vector<double>& samples;
    } kinds[] = {{"message piece", timed.messageMs},
                 {"interrupt", timed.interruptMs},
                 {"unsolicited line", timed.lineMs}};
    for (const auto& kind : kinds) {
        const benchfigures::Percentiles figures = benchfigures::Measure(kind.samples);
        const double longest =
            kind.samples.empty() ? 0 : *std::max_element(kind.samples.begin(), kind.samples.end());
        std::printf("[%s]   %s: p50 %.3f ms, p99 %.3f ms, longest %.1f ms\n", platform, kind.name,
                    figures.P50, figures.P99, longest);
    }
    std::printf("[%s] longest event-loop gap outside the trims: %.1f ms, the GUI thread running "
                "%.1f ms of it, %.1f ms in %d items (with a trim: %.1f ms)\n",
                platform, longestGap, longestGapRunMs, longestGapItemMs, longestGapItems,
                longestGapWithTrim);
    if (!timed.boundTrimMs.empty()) {
        const benchfigures::Percentiles figures = benchfigures::Measure(timed.boundTrimMs);
        std::printf("[%s] items that cut a pane back as it passed its bound (in the gaps above): "
                    "%zu, p50 %.1f ms, longest %.1f ms\n",
                    platform, timed.boundTrimMs.size(), figures.P50,
                    *std::max_element(timed.boundTrimMs.begin(), timed.boundTrimMs.end()));
    }
    for (std::size_t i = 0; i < trims.trimMs.size(); ++i)
        std::printf("[%s] trim %zu: %.1f ms, memory right after it %.1f MB\n", platform, i + 1,
                    trims.trimMs[i], trims.rssAfterTrim[i] / 1024.0);
    std::printf("[%s] paragraphs: terminal pane %d now, %d at most; message pane %d now, %d at "
                "most\n",
                platform, Paragraphs(terminal, "EditDisplay"), peakTerminal,
                Paragraphs(terminal, "EditEvent"), peakMessages);
    std::printf("[%s] log: %lld bytes (%s)\n", platform,
                static_cast<long long>(QFileInfo(logPath).size()),
                terminal.IsLogging() ? "still logging" : "closed");
    const long rssAfterFirstTrim = trims.rssAfterTrim.empty() ? 0 : trims.rssAfterTrim.front();
    const long rssAfterLastTrim = trims.rssAfterTrim.empty() ? 0 : trims.rssAfterTrim.back();
    std::printf("[%s] memory: %.1f MB at start, %.1f MB after the first trim, %.1f MB after the "
                "last, %.1f MB at the end\n",
                platform, rssAtStart / 1024.0, rssAfterFirstTrim / 1024.0,
                rssAfterLastTrim / 1024.0, rssAtEnd / 1024.0);

    terminal.removeEventFilter(&trims);
    FillTerminalPane(terminal);
    QApplication::processEvents();
    const benchfigures::Percentiles keys = Keystrokes(terminal);
    std::printf(
        "[%s] keystroke with %d paragraphs in the terminal pane: p50 %.2f ms, p99 %.2f ms\n",
        platform, Paragraphs(terminal, "EditDisplay"), keys.P50, keys.P99);
    terminal.findChild<QAction*>(QStringLiteral("actionLogToFile"))->setChecked(false);
    terminal.SetClient(nullptr, nullptr);
    client.Disconnect();
}

}  // namespace

int main(int argc, char* argv[])
{
    bool xcb = false;
    bool offscreenOnly = false;
    int seconds = kDefaultSeconds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == kXcbFlag) xcb = true;
        if (argument == kOffscreenOnlyFlag) offscreenOnly = true;
        if (argument == "--seconds" && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    }
    if (!xcb) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());  // never the user's own settings
    QApplication application(argc, argv);
    RegisterSuiteMetaTypes();
    Run(xcb ? "xcb" : "offscreen", seconds);
    if (!xcb && !offscreenOnly && std::system("command -v xvfb-run >/dev/null 2>&1") == 0) {
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        const std::string command = "QT_QPA_PLATFORM=xcb xvfb-run -a '" + self + "' " + kXcbFlag +
                                    " --seconds " + std::to_string(seconds);
        if (std::system(command.c_str()) != 0)
            std::printf("[xcb] the run under a virtual display failed\n");
    }
    return 0;
}

#include "bench_terminal_flood.moc"

// The Scope live, end to end, in a private network namespace: the service in this process, four
// simulated controllers (tervo-sim on 127.0.0.2 to 127.0.0.5), the launcher with four connected pages,
// and the Scope started from the first page's dashboard as a user does, with two operands per
// connection: the analog input of axis A and the motor position of axis A while the bench jogs
// that axis. It plots for 60 s at the rates the Scope subscribes, then prints per connection
// the records the simulator sent, those that reached the Scope and those its engine took, the snapshot frames' times
// (the Scope's 100 ms timer: snapshots, curves and the synchronous repaint; p50, p99, max) and
// the longest time the GUI thread was busy with one event. Targets: no record lost; snapshot
// p99 <= 16.7 ms. "--seconds N" runs for N seconds instead.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Percentiles.h"
#include "ServiceSession.h"
#include "ServiceGlobals.h"
#include "client/channel/CTervoClient.h"
#include "device/DeviceIoThread.h"
#include "framework/ToolKind.h"
#include "helper/TervoHelper.h"
#include "include/TervoSrv.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/launcher/CMainTabBar.h"
#include "shell/launcher/MainLauncher.h"
#include "support/PrivateNetwork.h"
#include "tools/scope/ToolScope.h"

namespace {

constexpr int kConnections = 4;
constexpr int kDefaultSeconds = 60;
constexpr int kConnectWaitMs = 20000;
constexpr int kStartWaitMs = 10000;
// Records still on their way when the counts are read arrive within this time.
constexpr int kCatchUpMs = 3000;
const char* const kAddresses[kConnections] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
const QString kAnalog = QStringLiteral("MAP_M4:Axis:AxisA:Analog");
const QString kPosition = QStringLiteral("MAP_M4:Axis:AxisA:Motor");

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Times every event the GUI thread handles: the longest at the top of the loop, and those the
// Scope's snapshot timer delivers.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const double start = NowMs();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double took = NowMs() - start;
        if (!m_measuring) return handled;
        if (m_depth == 0) m_longestBusyMs = std::max(m_longestBusyMs, took);
        if (receiver == m_scope && event->type() == QEvent::Timer) m_frames.push_back(took);
        return handled;
    }

    void Measure(QObject* scope)
    {
        m_scope = scope;
        m_frames.clear();
        m_longestBusyMs = 0.0;
        m_measuring = true;
    }
    void StopMeasuring() { m_measuring = false; }
    const std::vector<double>& Frames() const { return m_frames; }
    double LongestBusyMs() const { return m_longestBusyMs; }

private:
    int m_depth = 0;
    bool m_measuring = false;
    QObject* m_scope = nullptr;
    std::vector<double> m_frames;
    double m_longestBusyMs = 0.0;
};

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The four simulators as tervo-sim programs beside the bench: each listens on thousands of event
// ports, more than one process may hold open. Each prints the records it sent when it ends.
struct SimulatedControllers {
    std::array<std::unique_ptr<QProcess>, kConnections> programs;

    bool Start()
    {
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/tervo-sim");
        for (int k = 0; k < kConnections; ++k) {
            programs[k] = std::make_unique<QProcess>();
            QProcess& sim = *programs[k];
            sim.setProcessChannelMode(QProcess::SeparateChannels);
            sim.start(program, {QStringLiteral("--eth"), QLatin1String(kAddresses[k]),
                                QStringLiteral("--no-search")});
            const bool ready = WaitFor(
                [&] {
                    return sim.state() == QProcess::NotRunning ||
                           sim.peek(4096).contains("ready\n");
                },
                kConnectWaitMs);
            if (!ready || sim.state() == QProcess::NotRunning) {
                std::printf("bench_scope_live: %s did not start: %s\n", qPrintable(program),
                            sim.readAllStandardError().constData());
                return false;
            }
        }
        return true;
    }
    // Ends every simulator; the records each sent (-1 when it did not say).
    std::array<qint64, kConnections> Stop()
    {
        std::array<qint64, kConnections> sent{};
        sent.fill(-1);
        for (int k = 0; k < kConnections; ++k) {
            if (!programs[k]) continue;
            QProcess& sim = *programs[k];
            sim.terminate();
            if (!sim.waitForFinished(kConnectWaitMs)) sim.kill();
            const QByteArray output = sim.readAllStandardOutput();
            const int at = output.lastIndexOf("records sent: ");
            if (at >= 0) sent[k] = output.mid(at + 14).trimmed().toLongLong();
        }
        return sent;
    }
};

bool ConnectPages(MainLauncher& launcher)
{
    while (launcher.PageCount() < kConnections)
        launcher.CreatePage(-1, QString(), false);
    for (int k = 0; k < kConnections; ++k) {
        WidgetTervoDashBoard* page = launcher.Page(k);
        bool described = false;
        const QMetaObject::Connection watch = QObject::connect(
            page, &WidgetTervoDashBoard::FireDeviceInfoChanged, [&described] { described = true; });
        page->Connect(QStringLiteral("eth:tcp:%1:23").arg(QLatin1String(kAddresses[k])), true);
        const bool connected =
            WaitFor([&] { return described && page->GetClient()->IsConnected(); }, kConnectWaitMs);
        QObject::disconnect(watch);
        if (!connected) {
            std::printf("bench_scope_live: page %d did not connect: %s\n", k,
                        qPrintable(page->GetConnectionStatus().status));
            return false;
        }
    }
    return true;
}

// The bench's jog of axis A on every controller, through each page's client.
bool JogAxes(MainLauncher& launcher)
{
    for (int k = 0; k < kConnections; ++k) {
        for (const char* command : {"SHA\r", "JGA=2000\r", "BGA\r"}) {
            QByteArray reply;
            if (launcher.Page(k)->GetClient()->SendCommand(command, reply) < 0 ||
                reply.contains('?')) {
                std::printf("bench_scope_live: controller %d refused %s\n", k, command);
                return false;
            }
        }
    }
    return true;
}

ToolScope* StartScope(MainLauncher& launcher, std::array<int, kConnections>& windows)
{
    launcher.TabBar()->setCurrentIndex(0);
    launcher.OnStartTool(ToolKindScope);
    for (int k = 0; k < kConnections; ++k)
        windows[k] = launcher.Page(k)->GetConnectionStatus().window;
    DialogToolContainer* container = launcher.Container(ToolKindScope);
    auto* scope = container ? qobject_cast<ToolScope*>(container->DockedTool(windows[0])) : nullptr;
    if (scope == nullptr) {
        std::printf("bench_scope_live: the Scope did not start\n");
        return nullptr;
    }
    for (int window : windows) {
        scope->OnAddDataFromMap(window, kAnalog);
        scope->OnAddDataFromMap(window, kPosition);
    }
    scope->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBoxStart"))
        ->button(QDialogButtonBox::Ok)
        ->click();
    const bool taking = WaitFor(
        [&] {
            return std::all_of(windows.begin(), windows.end(), [&](int window) {
                return scope->Engine().RecordsTaken(window) > 0;
            });
        },
        kStartWaitMs);
    if (!scope->IsPlotting() || !taking) {
        std::printf("bench_scope_live: the Scope is not plotting every connection\n");
        return nullptr;
    }
    return scope;
}

int Run(TimingApplication& application, int seconds)
{
    SimulatedControllers simulators;
    if (!simulators.Start()) {
        simulators.Stop();
        return 1;
    }
    if (StartTervoService() != 0) {
        std::printf("bench_scope_live: the service did not start\n");
        simulators.Stop();
        return 1;
    }
    Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
    int result = 1;
    std::array<qint64, kConnections> delivered{};
    std::array<qint64, kConnections> taken{};
    std::vector<double> frames;
    double longestBusyMs = 0.0;
    {
        MainLauncher launcher;
        launcher.show();
        std::array<int, kConnections> windows{};
        ToolScope* scope = nullptr;
        if (launcher.IsServiceAvailable() && ConnectPages(launcher) && JogAxes(launcher)) {
            // Every record a page's client hands to the suite, counted as the Scope gets it.
            for (int k = 0; k < kConnections; ++k) {
                QObject::connect(launcher.Page(k)->GetClient(), &CTervoClient::EventDataRecord,
                                 &launcher, [&delivered, k] { ++delivered[k]; });
            }
            scope = StartScope(launcher, windows);
        }
        if (scope != nullptr) {
            application.Measure(scope);
            RunFor(seconds * 1000);
            application.StopMeasuring();
            frames = application.Frames();
            longestBusyMs = application.LongestBusyMs();
            scope->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBoxStart"))
                ->button(QDialogButtonBox::Cancel)
                ->click();
            // What was on its way when the subscriptions ended still arrives.
            RunFor(kCatchUpMs);
            for (int k = 0; k < kConnections; ++k)
                taken[k] = scope->Engine().RecordsTaken(windows[k]);
            result = 0;
        }
    }
    StopTervoService();
    WaitForDeviceThreads(10000);
    const std::array<qint64, kConnections> sent = simulators.Stop();
    if (result != 0) return result;

    std::printf("Scope live for %d s, %d connections x 2 operands (analog input, motor position "
                "of a jogging axis), DR at the models' fastest rate:\n",
                seconds, kConnections);
    qint64 lost = 0;
    for (int k = 0; k < kConnections; ++k) {
        const qint64 missing = std::max<qint64>(0, sent[k] - delivered[k]);
        lost += missing;
        std::printf("  connection %d (%s): %lld records sent, %lld reached the Scope, %lld taken "
                    "by its engine while recording, %lld lost\n",
                    k, kAddresses[k], static_cast<long long>(sent[k]),
                    static_cast<long long>(delivered[k]), static_cast<long long>(taken[k]),
                    static_cast<long long>(missing));
    }
    std::printf("  (the engine records from 100 ms after Start until Stop: the records of those "
                "edges reach the Scope but are not taken)\n");
    if (!frames.empty()) {
        const benchfigures::Percentiles p = benchfigures::Measure(frames);
        std::printf("  %zu snapshot frames: p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", frames.size(),
                    p.P50, p.P99, *std::max_element(frames.begin(), frames.end()));
    }
    std::printf("  longest the GUI thread was busy with one event: %.2f ms\n", longestBusyMs);
    std::printf("targets: no record lost (%lld lost); snapshot p99 <= 16.7 ms\n",
                static_cast<long long>(lost));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = kDefaultSeconds;
    if (argc > 2 && std::string(argv[1]) == "--seconds") seconds = std::max(1, std::atoi(argv[2]));
    if (!benchservice::PrepareProcess("bench_scope_live")) return 0;
    QTemporaryDir devices;
    qputenv("TERVO_DEVICE_DIR", devices.path().toLocal8Bit());
    QTemporaryDir settings;
    benchservice::UseOwnSettings(settings);
    TimingApplication application(argc, argv);
    const int result = Run(application, seconds);
    std::fflush(stdout);
    return result;
}

// The program tools' own share of a transfer, in the GUI thread, with a client connected to the
// tests' scripted stand-in of the service (the controller's answers come at once, so what is
// timed is the tool and not the link):
//  - the Editor's Download Program for a 10,000-line document with tabs, from the action to the
//    worker's job started: the document's text, tab expansion, Latin-1, the compressor's
//    set-up and the starter (target: at most 200 ms);
//  - an array download of a file of 20 arrays of 5,000 values, from reading the file to the
//    job started: reading, checking, the preparation's 22 commands (the recording check, the
//    list, one "DM" each) and the starter (target: at most 300 ms plus those round trips, whose
//    own time is measured apart and printed);
//  - the GUI time spent on the progress signals during a download of a program of the model's
//    maxProgLine lines by the transfer worker, through the real service in this process to the
//    in-process simulator in a private network namespace, with a progress bar wired by the
//    program tools' job frame: the queued calls that reach the bar and the repaints of its
//    window, over the download's wall time, as a share of one core (target: at most 10 %).
//    Skipped, with a line saying why, where no private network namespace can be made.
// Prints the median and the worst of several runs.

#include <time.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ServiceSession.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/TervoProtocol.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "framework/RegisterSuiteMetaTypes.h"
#include "settings/ToolSettings.h"
#include "sim/Controller.h"
#include "sim/ControllerIdentity.h"
#include "sim/EthernetFrontEnd.h"
#include "support/PrivateNetwork.h"
#include "support/suite/FakeTervoService.h"
#include "tools/program/common/ArrayTablePreparation.h"
#include "tools/program/common/AsyncTransfer.h"
#include "tools/program/common/CompressorSetup.h"
#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CVxrInfo.h"
#include "tools/program/editor/ToolEditor.h"

namespace {

constexpr int kRuns = 7;
constexpr int kDocumentLines = 10000;
constexpr int kArrays = 20;
constexpr int kArrayValues = 5000;
constexpr int kPreparationCommands = 2 + kArrays;
// The progress figure: downloads to the simulator's default model over Ethernet TCP.
constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kSimConnection = "eth:tcp:127.0.0.2:23";
constexpr int kDownloadRuns = 5;
constexpr int kDownloadLimitMs = 120000;
constexpr double kProgressTarget = 10;

using Clock = std::chrono::steady_clock;

// The time the GUI thread spends on one progress bar: the queued calls that deliver the
// worker's and the client's signals to it (both are emitted in the worker's thread) and the
// repaints of its window. An event inside a timed one is counted with it, not again.
class ProgressTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    void Watch(QWidget* bar)
    {
        m_bar = bar;
        m_window = bar ? bar->window() : nullptr;
        m_nanoseconds = 0;
        m_events = 0;
    }
    qint64 Nanoseconds() const { return m_nanoseconds; }
    int Events() const { return m_events; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool timed = m_depth == 0 && m_bar != nullptr &&
                           ((receiver == m_bar && event->type() == QEvent::MetaCall) ||
                            (receiver == m_window && event->type() == QEvent::UpdateRequest));
        if (!timed) return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        m_nanoseconds += timer.nsecsElapsed();
        ++m_events;
        --m_depth;
        return handled;
    }

private:
    QObject* m_bar = nullptr;
    QObject* m_window = nullptr;
    qint64 m_nanoseconds = 0;
    int m_events = 0;
    int m_depth = 0;
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double Worst(const std::vector<double>& samples)
{
    return *std::max_element(samples.begin(), samples.end());
}

QString Document()
{
    QString text;
    for (int line = 0; line < kDocumentLines; ++line)
        text += QStringLiteral("\tMG \"LINE %1\";\tSPX=%1\n").arg(line);
    return text;
}

QByteArray ArrayFile()
{
    QByteArray file;
    for (int array = 0; array < kArrays; ++array)
        file += (array ? "," : "") + QByteArray("ARR") + QByteArray::number(array);
    file += "\r\n";
    for (int row = 0; row < kArrayValues; ++row) {
        for (int array = 0; array < kArrays; ++array)
            file += (array ? "," : "") + QByteArray::number(row * 0.25 - array, 'f', 4);
        file += "\r\n";
    }
    return file;
}

// maxProgLine lines of maxProgCol - 1 characters, which the compressor leaves as they are.
QByteArray Program(const ControllerInfo& controller)
{
    QByteArray program;
    for (int i = 0; i < controller.maxProgLine; ++i) {
        QByteArray line = "V" + QByteArray::number(i) + "=" + QByteArray::number(i);
        line += QByteArray(controller.maxProgCol - 1 - line.size(), '0');
        program += line + "\r";
    }
    return program;
}

void Print(const char* what, const std::vector<double>& ms, double target)
{
    std::printf("%-58s median %8.2f ms, worst %8.2f ms (target %.0f ms)\n", what, Median(ms),
                Worst(ms), target);
}

// Program downloads by the transfer worker through the service to the simulator, the bar wired
// as the program tools wire it; prints the GUI time on the bar over each download's wall time.
void MeasureProgressShare(ProgressTimingApplication& application)
{
    const ControllerInfo controller =
        ControllerInfoByName(QString::fromLatin1(ctlsim::kDefaultModelName));
    if (controller.name.isEmpty()) {
        std::printf("progress signals: the catalogue has no %s\n", ctlsim::kDefaultModelName);
        return;
    }
    ctlsim::Controller simulator;
    ctlsim::EthernetConfig config;
    config.Address = kSimAddress;
    ctlsim::EthernetFrontEnd ethernet(simulator, config);
    std::string why;
    if (!ethernet.Start(why)) {
        std::printf("progress signals: the simulator did not start: %s\n", why.c_str());
        return;
    }
    std::vector<double> shares;
    std::vector<double> cpuShares;
    double seconds = 0;
    int events = 0;
    {
        benchservice::ServiceSession session("bench_tool_transfer");
        if (!session.Start(QString::fromLatin1(kSimConnection))) {
            ethernet.Stop();
            return;
        }
        CTervoClient& client = session.Client();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new QProgressBar(&window);
        bar->hide();
        layout->addWidget(bar);
        window.resize(480, 60);
        window.show();
        QApplication::processEvents();

        const QByteArray program = Program(controller);
        CProcCommand worker;
        Clock::time_point end{};
        QObject::connect(&worker, &CProcCommand::FireProcessDone, &window,
                         [&end] { end = Clock::now(); });
        // The first run warms the service, the simulator and the caches and is not counted.
        for (int run = -1; run < kDownloadRuns; ++run) {
            if (!CompressorSetup::Apply(&worker, controller, ToolSettings())) {
                std::printf("progress signals: the compressor was refused\n");
                break;
            }
            AsyncTransfer transfer;
            QEventLoop loop;
            QObject::connect(&worker, &CProcCommand::FireProcessDone, &loop, &QEventLoop::quit);
            QTimer::singleShot(kDownloadLimitMs, &loop, &QEventLoop::quit);
            end = Clock::time_point{};
            application.Watch(bar);
            const double cpuStart = ThreadCpuSeconds();
            const Clock::time_point start = Clock::now();
            transfer.Begin(&client, &worker, bar, true);
            if (!worker.StartProgramDownload(&client, CompressorSetup::ModelByte(controller),
                                             controller.maxAxis, program,
                                             QStringLiteral("bench.dmc"), false)) {
                std::printf("progress signals: the download did not start: %s\n",
                            qPrintable(worker.ResultText()));
                transfer.End();
                break;
            }
            loop.exec();
            const double cpu = ThreadCpuSeconds() - cpuStart;
            const qint64 barNanoseconds = application.Nanoseconds();
            const int barEvents = application.Events();
            transfer.End();
            application.Watch(nullptr);
            if (end == Clock::time_point{} || worker.ResultCode() != 0) {
                std::printf("progress signals: the download failed: %s\n",
                            qPrintable(worker.ResultText()));
                break;
            }
            const double wall = std::chrono::duration<double>(end - start).count();
            if (run < 0) continue;
            shares.push_back(100.0 * barNanoseconds / 1e9 / wall);
            cpuShares.push_back(100.0 * cpu / wall);
            seconds = wall;
            events = barEvents;
        }
        application.Watch(nullptr);
    }
    ethernet.Stop();
    if (shares.empty()) return;
    std::printf("%-58s median %7.3f %%, worst %7.3f %% of one core (target %.0f %%: %s)\n",
                "GUI time on progress signals during a download", Median(shares), Worst(shares),
                kProgressTarget, Median(shares) <= kProgressTarget ? "met" : "NOT met");
    std::printf(
        "  %d lines of %s over Ethernet TCP, %.3f s, %d bar events in the last run; the GUI "
        "thread's whole CPU time: median %.3f %%\n",
        controller.maxProgLine, qPrintable(controller.name), seconds, events, Median(cpuShares));
}

}  // namespace

int main(int argc, char* argv[])
{
    // Before any thread starts: the progress figure needs the service's fixed ports to itself.
    std::string noNamespace;
    const bool privateNetwork = testsupport::EnterPrivateNetwork(noNamespace);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TERVO_DATA_DIR"))
        qputenv("TERVO_DATA_DIR", QByteArrayLiteral(TERVO_SOURCE_DIR "/data"));
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());  // never the user's own settings
    ProgressTimingApplication application(argc, argv);
    RegisterSuiteMetaTypes();

    testsupport::FakeTervoService service;
    service.SetHandler([](const testsupport::FakeRequest& request) {
        using testsupport::FakeTervoService;
        if (request.Header.Cmd == tervo::CMD_INFO)
            return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                request.Header, 0,
                FakeTervoService::ClientInfoPayload(2001, 1005, "eth:tcp:127.0.0.2:23")));
        if (request.Header.Cmd == tervo::CMD_DATA) {
            const QByteArray reply =
                request.Data.startsWith("MG_") ? QByteArray(" 0.0000\r\n:") : QByteArray(":");
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, reply));
        }
        return FakeTervoService::DefaultAnswer(request);
    });
    CTervoClient client;
    client.SetEventPortForTesting(service.EventPort());
    QString connectReply;
    if (client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), connectReply) != 0) {
        std::printf("the client could not connect to the stand-in service\n");
        return 1;
    }

    ToolEditor editor;
    editor.RestoreWindowSettings(QString(), 0, {}, false);
    ControllerInfo controller;
    controller.maxProgLine = 2000;
    controller.maxProgCol = 80;
    controller.maxAxis = 4;
    editor.SetDeviceInfo(controller, CommandNameSet());
    editor.Manager()->OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit0")),
                                           Document());

    std::vector<double> download;
    for (int run = 0; run < kRuns; ++run) {
        // A worker of its own for every run: its destructor cancels the job the stand-in never
        // finishes.
        auto worker = std::make_unique<CProcCommand>();
        editor.SetClient(&client, worker.get());
        QApplication::processEvents();
        QAction* action = editor.Action("actionDownloadProgram");
        if (!action->isEnabled()) {
            std::printf("Download Program is not enabled (connected %d, commands %d)\n",
                        client.IsConnected(), editor.IsCmdEnabled());
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        action->trigger();
        download.push_back(timer.nsecsElapsed() / 1e6);
        if (!worker->isRunning()) std::printf("run %d: the download job did not start\n", run);
        // The job is dropped: its closing steps as its end would run them.
        editor.OnAsyncOpEnd();
        QApplication::processEvents();
        editor.SetClient(nullptr, nullptr);
        worker.reset();
    }
    Print("Editor download start (10,000 lines)", download, 200);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("arrays.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(ArrayFile());
    }
    std::vector<double> preparation;
    std::vector<double> roundTrips;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int command = 0; command < kPreparationCommands; ++command) {
            QByteArray reply;
            client.SendCommand(QByteArrayLiteral("MG_RC\r"), reply);
        }
        roundTrips.push_back(timer.nsecsElapsed() / 1e6);

        auto worker = std::make_unique<CProcCommand>();
        timer.restart();
        QStringList names;
        QList<QStringList> values;
        QString failure = ArrayTablePreparation::ReadFile(path, names, values);
        if (failure.isEmpty()) failure = ArrayTablePreparation::Prepare(&client, names, values);
        const bool started =
            failure.isEmpty() && worker->StartArrayDownload(&client, names, values);
        preparation.push_back(timer.nsecsElapsed() / 1e6);
        if (!started) std::printf("run %d: not started: %s\n", run, qPrintable(failure));
        worker.reset();
    }
    Print("Array download preparation (20 x 5,000 values)", preparation, 300);
    std::printf("%-58s median %8.2f ms\n", "  of which the 22 commands' round trips (apart)",
                Median(roundTrips));
    std::printf("%-58s median %8.2f ms (target 300 ms)\n", "  the preparation less its round trips",
                Median(preparation) - Median(roundTrips));
    client.Disconnect();

    if (privateNetwork)
        MeasureProgressShare(application);
    else
        std::printf("GUI time on progress signals: skipped, needs a private network namespace: "
                    "%s\n",
                    noNamespace.c_str());
    std::fflush(stdout);
    return 0;
}

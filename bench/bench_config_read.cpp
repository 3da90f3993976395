// The Configuration tool's reading job, end to end, in a private network namespace: the service
// in this process, a simulated controller of our largest layout (VXR4080: eight axes, planes,
// an imaginary axis and the I/O channels) and the tool as its container makes it for a
// connected page. Each run is a Refresh: from the job's first step to its end. Once over
// Ethernet and once over a serial pseudo-terminal paced at 115200 baud.
//
// Prints the rows, the commands the controller received, the job's time and its bound: the
// commands times one round trip (measured through the same client with a get command of the
// table) plus the timer step the job waits before each of its steps (1 ms on Ethernet, 5 ms on
// a serial line). Target: within 20 % of the bound on Ethernet. Also prints the job's own
// commands sent back to back (a floor with every reply's real length, which one get command's
// round trip does not see), and how often the table and the progress bar were painted during a
// job.

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ConfigToolBench.h"
#include "Percentiles.h"
#include "ServiceSession.h"
#include "ServiceGlobals.h"
#include "device/DeviceIoThread.h"
#include "include/TervoSrv.h"
#include "sim/Transcript.h"
#include "support/PrivateNetwork.h"

namespace {

using configbench::NowMs;

constexpr const char* kModel = "VXR4080";
constexpr int kEthernetRuns = 7;
constexpr int kSerialRuns = 3;
constexpr int kEthernetTrips = 150;
constexpr int kSerialTrips = 30;
constexpr int kReplays = 3;
// The steps of a job that schedule the next one besides its row batches: start, the command
// check, the clearing, the formats, the identification, the removals, the formats put back and
// the end line.
constexpr int kStepsBesideBatches = 8;

// Counts the paint events a widget receives: how often the job makes the window repaint.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double Mean(const std::vector<double>& samples)
{
    double sum = 0.0;
    for (const double sample : samples)
        sum += sample;
    return sum / samples.size();
}

long long CommandsIn(const std::string& bytes)
{
    return std::count(bytes.begin(), bytes.end(), '\r');
}

// The commands in what the controller received, each with its carriage return.
std::vector<QByteArray> CommandsOf(const std::string& bytes)
{
    std::vector<QByteArray> commands;
    std::size_t from = 0;
    for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', from)) {
        commands.emplace_back(bytes.data() + from, static_cast<int>(at - from + 1));
        from = at + 1;
    }
    return commands;
}

int RunTransport(bool serial)
{
    const char* name = serial ? "serial 115200" : "Ethernet";
    configbench::SimulatedConfigController sim;
    if (!sim.Start(kModel, serial)) return 1;
    configbench::ConfigToolSession session;
    if (!session.Start(sim.Connection())) return 1;
    ToolSystem* tool = session.Tool();
    QAction* refresh = tool->findChild<QAction*>(QStringLiteral("actionRefresh"));
    const int rows = tool->RowItems().size();

    CTervoClient* client = session.Page()->GetClient();
    const int batchRows = serial ? 1 : ConfigReadJob::kBatchRows;
    const int batches = (rows + batchRows - 1) / batchRows;
    const int steps = batches + kStepsBesideBatches;
    const double stepMs = ConfigReadJob::NextStepDelayMs(serial, false);

    std::vector<double> totals;
    std::vector<double> bounds;
    std::vector<double> ratios;
    std::vector<double> trips;
    std::vector<double> tablePaints;
    std::vector<double> progressPaints;
    PaintCount tablePainted(
        tool->findChild<QTableWidget*>(QStringLiteral("TableData"))->viewport());
    PaintCount progressPainted(tool->findChild<QProgressBar*>());
    long long commands = 0;
    const int runs = serial ? kSerialRuns : kEthernetRuns;
    for (int run = 0; run < runs; ++run) {
        // The round trip just before the job, under the same load: one exchange of the job's
        // kind, a get command of the table as the tool sends it.
        std::vector<double> runTrips;
        const int tripCount = serial ? kSerialTrips : kEthernetTrips;
        for (int trip = 0; trip < tripCount; ++trip) {
            QByteArray reply;
            const double start = NowMs();
            client->SendCommand(QByteArrayLiteral("KPA=?\r"), reply, CTervoClient::MODE_NORMAL,
                                ToolSystem::kCommandWaitMs);
            runTrips.push_back(NowMs() - start);
        }
        const double roundTrip = Mean(runTrips);
        trips.insert(trips.end(), runTrips.begin(), runTrips.end());

        const int jobs = tool->ReadJob().completedJobs;
        sim.Controller().Received().Clear();
        refresh->trigger();
        // The first step runs after the refresh's delay: the job is timed from there.
        if (!configbench::WaitFor([&] { return tool->ReadJob().step != ConfigReadJob::StepStart; },
                                  configbench::kLoadWaitMs)) {
            std::printf("bench_config_read: the job did not start\n");
            return 1;
        }
        const double start = NowMs();
        tablePainted.count = progressPainted.count = 0;
        if (!configbench::WaitQuietlyFor([&] { return tool->ReadJob().completedJobs > jobs; },
                                         configbench::kLoadWaitMs)) {
            std::printf("bench_config_read: the job did not end\n");
            return 1;
        }
        totals.push_back(NowMs() - start);
        tablePaints.push_back(tablePainted.count);
        progressPaints.push_back(progressPainted.count);
        commands = CommandsIn(sim.Controller().Received().Bytes());
        bounds.push_back(commands * roundTrip + steps * stepMs);
        ratios.push_back(totals.back() / bounds.back());
    }
    // The job's own commands, as the controller received them in the last run, sent back to
    // back through the same client: what the exchanges alone take, replies of every length
    // included. The job over this, its steps added, is the tool's own share.
    const std::vector<QByteArray> jobCommands = CommandsOf(sim.Controller().Received().Bytes());
    std::vector<double> replays;
    for (int replay = 0; replay < kReplays; ++replay) {
        const double start = NowMs();
        for (const QByteArray& command : jobCommands) {
            QByteArray reply;
            client->SendCommand(command, reply, CTervoClient::MODE_NORMAL,
                                ToolSystem::kCommandWaitMs);
        }
        replays.push_back(NowMs() - start);
    }
    const double replayed = Median(replays);
    const QString output = session.Output();
    const bool loaded = output.endsWith(QStringLiteral(" loaded"));
    const benchfigures::Percentiles trip = benchfigures::Measure(trips);

    std::printf("%s (%s): %d rows, %lld commands, job %.1f ms (median of %d, worst %.1f)%s\n", name,
                kModel, rows, commands, Median(totals), runs,
                *std::max_element(totals.begin(), totals.end()),
                loaded ? "" : " - the job did not load the table");
    std::printf("  round trip mean %.3f ms (median %.3f, p99 %.3f, %zu exchanges measured before "
                "the runs)\n",
                Mean(trips), trip.P50, trip.P99, trips.size());
    std::printf("  bound %.1f ms = %lld commands x the run's mean round trip + %d steps x %.0f ms "
                "(median of the runs); job / bound = %.2f (median of the runs' ratios)\n",
                Median(bounds), commands, steps, stepMs, Median(ratios));
    std::printf("  the job's commands sent back to back: %.1f ms (median of %d); job / (that + "
                "the steps) = %.2f\n",
                replayed, kReplays, Median(totals) / (replayed + steps * stepMs));
    std::printf("  paints during the job: table %.0f, progress bar %.0f (medians)\n",
                Median(tablePaints), Median(progressPaints));
    return loaded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!benchservice::PrepareProcess("bench_config_read")) return 0;
    QTemporaryDir devices;
    qputenv("TERVO_DEVICE_DIR", devices.path().toLocal8Bit());
    QTemporaryDir settings;
    benchservice::UseOwnSettings(settings);
    QApplication application(argc, argv);
    benchservice::ServiceSession service("bench_config_read");
    if (!service.StartService()) return 1;
    int result = RunTransport(false);
    if (result == 0) result = RunTransport(true);
    std::printf("target: the job within 20 %% of its bound on Ethernet\n");
    std::fflush(stdout);
    return result;
}

// The Tuner's Manual capture end to end, in a private network namespace: the service and the
// simulated controller (controller time 50 times the clock's) in this process, a Manual panel
// driven offscreen with the suite's client and transfer worker. For each "RC Rate" item 1 to 8 it
// records the step response with the largest record count the array space allows and prints:
// the record interval; the samples per trace against the record count; whether the reference
// position's two step edges lie the step time apart in samples, as the record interval predicts
// (a lost or doubled sample moves them); the recording time; the upload time of the four arrays;
// and the run's total time against the time its ticks spent in commands. The run's own overhead
// is what is left when the commands, the transfers and the recording itself are taken away.

#include <cmath>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimerEvent>

#include "bench/ServiceSession.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "tools/tuner/panels/FormProfileSetting.h"
#include "tools/tuner/panels/TunerManual.h"
#include "tools/tuner/run/TunerReplies.h"
#include "tools/tuner/run/TuningRun.h"

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kDevice = "eth:tcp:127.0.0.2:23";
constexpr std::uint32_t kTimeScale = 50;
constexpr int kMaxPerTrace = 2000;
constexpr int kRateItems = 8;
constexpr qint64 kRunLimitMs = 600000;

// Times the run's ticks as the application delivers them: the time inside each tick is the
// time its commands block the GUI thread; between ticks the run waits for its timer, a
// transfer or the recording.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        auto* run = event->type() == QEvent::Timer ? qobject_cast<TuningRun*>(receiver) : nullptr;
        if (!run) return QApplication::notify(receiver, event);
        const int before = run->StateNow();
        const qint64 start = clock.nsecsElapsed();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 end = clock.nsecsElapsed();
        const int after = run->StateNow();
        busyNs += end - start;
        if (before == TuningRun::kWaitRecord) recordBusyNs += end - start;
        ++ticks;
        if (before != TuningRun::kWaitTransfer && after == TuningRun::kWaitTransfer)
            transferStartNs = end;
        if (before == TuningRun::kWaitTransfer && after != TuningRun::kWaitTransfer)
            transferNs += start - transferStartNs;
        if (before == TuningRun::kRecord && after == TuningRun::kWaitRecord) recordStartNs = end;
        if (before == TuningRun::kWaitRecord && after == TuningRun::kUpload)
            recordNs = end - recordStartNs;
        if (before == TuningRun::kUpload) uploadNs = end - start;
        return handled;
    }

    void Reset()
    {
        busyNs = recordBusyNs = transferNs = recordNs = uploadNs = 0;
        ticks = 0;
        clock.restart();
    }

    QElapsedTimer clock;
    qint64 busyNs = 0;
    qint64 recordBusyNs = 0;  // the polls of the recording
    qint64 transferNs = 0;
    qint64 transferStartNs = 0;
    qint64 recordStartNs = 0;
    qint64 recordNs = 0;
    qint64 uploadNs = 0;
    int ticks = 0;
};

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// The indexes where the trace changes value.
QList<int> Edges(const QList<qint32>& trace)
{
    QList<int> edges;
    for (int i = 1; i < trace.size(); ++i)
        if (trace[i] != trace[i - 1]) edges << i;
    return edges;
}

int Run(TimedApplication& application)
{
    ctlsim::Controller controller;
    ctlsim::SimBehaviour behaviour;
    behaviour.TimeScale = kTimeScale;
    controller.SetBehaviour(behaviour);
    ctlsim::EthernetConfig config;
    config.Address = kSimAddress;
    ctlsim::EthernetFrontEnd ethernet(controller, config);
    std::string why;
    if (!ethernet.Start(why)) {
        std::printf("bench_tuner_capture: the simulator did not start: %s\n", why.c_str());
        return 1;
    }
    int result = 0;
    {
        benchservice::ServiceSession session("bench_tuner_capture");
        CProcCommand worker;
        if (!session.Start(QString::fromLatin1(kDevice))) {
            result = 1;
        } else {
            CTervoClient& client = session.Client();
            const ctlsim::SimModel& model = controller.GetModel();
            ControllerInfo info;
            info.flag = controller.GetIdentity().ModelId;
            info.maxAxis = model.MaxAxis;
            info.maxProgLine = model.MaxProgLine;
            info.maxProgCol = model.MaxProgCol;
            info.rcPower2 = model.RcPower2;
            info.rcNOffset = model.RcNOffset;

            QByteArray answer;
            client.SendCommand(QByteArrayLiteral("MG_DM\r"), answer);
            const int space = static_cast<int>(ReplyToDouble(answer));
            const int count = qMin(kMaxPerTrace, space / 4);
            const double tm = 1000.0;

            TunerManual panel;
            panel.SetControllerInfo(info);
            panel.findChild<QComboBox*>(QStringLiteral("ComboProfile"))->setCurrentIndex(0);
            TunerProfileSetting profile;
            QObject::connect(&panel, &TunerPanel::FireStartTuning, &panel,
                             [&] { panel.BeginSession(profile, &client, &worker); });
            int stops = 0;
            QObject::connect(&panel, &TunerPanel::FireStopTuning, &panel, [&] { ++stops; });
            QPushButton* tune =
                panel.findChild<QDialogButtonBox*>(QStringLiteral("ButtonOperation"))
                    ->button(QDialogButtonBox::Ok);

            std::printf("bench_tuner_capture: array space %d, %d samples per trace, controller "
                        "time x%u\n",
                        space, count, kTimeScale);
            std::printf("%4s %10s %12s %8s %12s %11s %10s %10s %10s %10s\n", "item", "interval",
                        "samples", "edges", "record (ms)", "upload (ms)", "total (ms)", "cmds (ms)",
                        "overhead", "ratio");
            for (int item = 1; item <= kRateItems; ++item) {
                profile.RCRate = item;
                profile.RecordCount = count;
                const double interval = FormProfileSetting::RecordIntervalMs(item - 1, info, tm);
                panel.SetTuneEnabled(true);
                application.Reset();
                const int before = stops;
                tune->click();
                QElapsedTimer limit;
                limit.start();
                while (stops == before && limit.elapsed() < kRunLimitMs)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                const qint64 totalNs = application.clock.nsecsElapsed();
                if (stops == before) {
                    std::printf("%4d run did not end\n", item);
                    result = 1;
                    break;
                }
                QList<qint32> rp, tp, te;
                QList<double> tt;
                panel.GetTuningData(rp, tp, te, tt);
                const bool complete = rp.size() == count && tp.size() == count &&
                                      te.size() == count && tt.size() == count;
                // The step goes up and, the step time later, back down.
                const QList<int> edges = Edges(rp);
                const double predicted = profile.StepTime / interval;
                const bool inPlace =
                    edges.size() == 2 && std::fabs((edges[1] - edges[0]) - predicted) <= 1.0;
                // Outside the recording and the transfers, the run either sends commands
                // (inside a tick) or waits for its next tick: that wait is its own overhead.
                const qint64 commandsNs = application.busyNs - application.recordBusyNs;
                const qint64 overheadNs =
                    totalNs - application.recordNs - application.transferNs - commandsNs;
                std::printf("%4d %8.3fms %5d/%-6d %8s %12.1f %11.1f %10.1f %10.1f %10.1f %9.2f%s\n",
                            item, interval, int(rp.size()), count, inPlace ? "in place" : "MOVED",
                            Ms(application.recordNs), Ms(application.uploadNs), Ms(totalNs),
                            Ms(commandsNs), Ms(overheadNs), double(overheadNs) / double(commandsNs),
                            complete ? "" : "  INCOMPLETE");
                if (!inPlace)
                    std::printf(
                        "     edges at %s (predicted %.2f apart)\n",
                        [&] {
                            QStringList at;
                            for (int e : edges)
                                at << QString::number(e);
                            return at.join(QLatin1Char(',')).toStdString();
                        }()
                            .c_str(),
                        predicted);
            }
            std::printf("cmds: time inside the run's ticks outside the recording; overhead: the "
                        "run's time less the recording, the transfers and cmds (the waits for "
                        "the next tick); ratio = overhead / cmds (target 0.20)\n");
        }
    }
    ethernet.Stop();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!benchservice::PrepareProcess("bench_tuner_capture")) return 0;
    // The preferences the run reads come from a home of the bench's own, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    TimedApplication application(argc, argv);
    return Run(application);
}

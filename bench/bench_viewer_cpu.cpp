// The Viewer's CPU time end to end, in a private network namespace: the service and a simulated
// PCI card (VXR1800) in this process, the suite's client attached to it through the card, and the
// Viewer subscribed at the card's rate ("DR 8", 128 records a second at TM 1000). Prints the GUI
// thread's and the whole process's CPU time over 20 s with the Viewer shown against the same
// 20 s without it. Target: the Viewer at most 5 % of one core.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/ServiceSession.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "helper/TervoHelper.h"
#include "sim/Controller.h"
#include "sim/PciFrontEnd.h"
#include "tools/monitor/viewer/ToolViewer.h"

namespace {

constexpr const char* kCard = "HXPCI0";
constexpr int kRunMs = 20000;

double Seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

struct CpuTimes {
    double thread = 0;
    double process = 0;
};

CpuTimes CpuNow()
{
    CpuTimes times;
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        times.thread = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        times.process = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return times;
}

// Runs the event loop for kRunMs; the CPU time it took, in percent of one core.
CpuTimes Measure()
{
    const CpuTimes before = CpuNow();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
    loop.exec();
    const CpuTimes after = CpuNow();
    const double seconds = double(wall.elapsed()) / 1000.0;
    return {100.0 * (after.thread - before.thread) / seconds,
            100.0 * (after.process - before.process) / seconds};
}

int Run()
{
    ctlsim::ControllerIdentity identity;
    if (!ctlsim::ControllerIdentity::FromModelName("VXR1800", 12345, identity)) return 1;
    ctlsim::Controller controller(identity);
    ctlsim::PciFrontEnd card(controller, ctlsim::PciFrontEnd::SocketPathFor(kCard));
    std::string why;
    if (!card.Start(why)) {
        std::printf("bench_viewer_cpu: the card did not start: %s\n", why.c_str());
        return 1;
    }
    int result = 0;
    {
        benchservice::ServiceSession session("bench_viewer_cpu");
        CProcCommand worker;
        if (!session.Start(QStringLiteral("pci:") + QLatin1String(kCard))) {
            result = 1;
        } else {
            CTervoClient& client = session.Client();
            const CpuTimes idle = Measure();
            long records = 0;
            QObject::connect(&client, &CTervoClient::EventDataRecord, &client,
                             [&records] { ++records; });
            ToolViewer viewer;
            viewer.SetClient(&client, &worker);
            viewer.SetDeviceInfo(ControllerInfoById(MODEL_VXR1800), CommandNameSet());
            viewer.show();
            viewer.SetViewState(CTervoTool::ViewShown);
            const CpuTimes shown = Measure();
            std::printf("Viewer at \"DR 8\" through a PCI card, page %d, %ld records in %d s\n",
                        viewer.CurrentPage(), records, kRunMs / 1000);
            std::printf("  GUI thread: %.2f %% of one core (idle %.2f %%), the Viewer %.2f %% "
                        "(target <= 5 %%)\n",
                        shown.thread, idle.thread, shown.thread - idle.thread);
            std::printf("  whole process (service and card included): %.2f %% (idle %.2f %%)\n",
                        shown.process, idle.process);
            viewer.SetViewState(CTervoTool::ViewHidden);
            viewer.SetClient(nullptr, nullptr);
        }
    }
    card.Stop();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!benchservice::PrepareProcess("bench_viewer_cpu")) return 0;
    // The card and the service meet in a device-name folder of the bench's own.
    QTemporaryDir devices;
    qputenv("TERVO_DEVICE_DIR", devices.path().toLocal8Bit());
    QApplication application(argc, argv);
    const int result = Run();
    std::fflush(stdout);
    return result;
}

// The Watch's polling step end to end, in a private network namespace: the service and the
// simulated controller in this process, the suite's client attached to it, and a Watch whose one
// window holds ten variables and two arrays of 100 elements. Each call of ApplyCommandChannels
// hands that window's turn to the Watch's poller of the page; the bench prints the time one call
// blocks the GUI thread, the time of the whole turn (from the call to its values in the rows)
// and the round trip of a single short command, so they can be compared.

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>

#include "bench/Percentiles.h"
#include "bench/ServiceSession.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "tools/monitor/watch/ToolWatch.h"

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kDevice = "eth:tcp:127.0.0.2:23";
constexpr int kVariables = 10;
constexpr int kArraySize = 100;
constexpr int kCalls = 100;
constexpr int kRoundTrips = 500;
constexpr unsigned long kTurnCheckUs = 50;

double MillisecondsOf(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void Print(const char* what, const std::vector<double>& samples)
{
    const benchfigures::Percentiles figures = benchfigures::Measure(samples);
    std::printf("%-52s median %8.3f ms   p99 %8.3f ms\n", what, figures.P50, figures.P99);
}

bool Send(CTervoClient& client, const QString& command)
{
    QByteArray reply;
    return client.SendCommand(command.toLatin1(), reply) == 0 && !reply.contains('?');
}

int Run()
{
    ctlsim::Controller controller;
    ctlsim::EthernetConfig config;
    config.Address = kSimAddress;
    ctlsim::EthernetFrontEnd ethernet(controller, config);
    std::string why;
    if (!ethernet.Start(why)) {
        std::printf("bench_watch_polling: the simulator did not start: %s\n", why.c_str());
        return 1;
    }
    int result = 0;
    {
        benchservice::ServiceSession session("bench_watch_polling");
        CProcCommand worker;
        if (!session.Start(QString::fromLatin1(kDevice))) {
            result = 1;
        } else {
            CTervoClient& client = session.Client();
            ToolWatch watch;
            watch.SetViewState(CTervoTool::ViewShown);
            bool filled = Send(client, QStringLiteral("DM a[%1],b[%1]\r").arg(kArraySize));
            for (int variable = 0; variable < kVariables; ++variable) {
                filled = filled && Send(client, QStringLiteral("v%1=%1\r").arg(variable));
                watch.AddVariable(1, QStringLiteral("v%1").arg(variable));
            }
            for (int element = 0; filled && element < kArraySize; ++element)
                filled = Send(client, QStringLiteral("a[%1]=%1;b[%1]=-%1\r").arg(element));
            watch.AddArray(1, QStringLiteral("a[-%1]").arg(kArraySize));
            watch.AddArray(1, QStringLiteral("b[-%1]").arg(kArraySize));
            if (!filled) std::printf("bench_watch_polling: the simulator refused the set-up\n");

            ChannelRecord record;
            record.status.window = 1;
            record.client = &client;
            record.worker = &worker;
            record.commandEnabled = true;
            std::vector<double> calls;
            std::vector<double> turns;
            for (int call = 0; call < kCalls; ++call) {
                QElapsedTimer timer;
                timer.start();
                watch.ApplyCommandChannels({record});
                calls.push_back(MillisecondsOf(timer));
                // The poller reports the turn's end (queued) before it counts as done.
                while (watch.HasTurnsRunning())
                    QThread::usleep(kTurnCheckUs);
                QCoreApplication::sendPostedEvents(&watch, QEvent::MetaCall);
                turns.push_back(MillisecondsOf(timer));
            }
            std::vector<double> roundTrips;
            for (int trip = 0; trip < kRoundTrips; ++trip) {
                QElapsedTimer timer;
                timer.start();
                Send(client, QStringLiteral("MG v0\r"));
                roundTrips.push_back(MillisecondsOf(timer));
            }
            std::printf("Watch polling: one window of %d variables and two arrays of %d elements\n",
                        kVariables, kArraySize);
            Print("GUI thread blocked per polling call", calls);
            Print("one turn, from the call to its values shown", turns);
            // What the calls read, so that a silent failure does not pass for a fast poll.
            QTreeWidgetItem* variables = ToolWatch::FindWindowRow(watch.VariableTree(), 1);
            QTreeWidgetItem* arrays = ToolWatch::FindWindowRow(watch.ArrayTree(), 1);
            if (variables != nullptr && arrays != nullptr && arrays->childCount() == 2) {
                QTreeWidgetItem* b = arrays->child(1);
                std::printf("  read: %s = %s, %s%s = %s\n",
                            qPrintable(variables->child(kVariables - 1)->text(0)),
                            qPrintable(variables->child(kVariables - 1)->text(1)),
                            qPrintable(b->text(0)), qPrintable(b->child(kArraySize - 1)->text(0)),
                            qPrintable(b->child(kArraySize - 1)->text(1)));
            }
            Print("round trip of one \"MG\" through the client", roundTrips);
        }
    }
    ethernet.Stop();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!benchservice::PrepareProcess("bench_watch_polling")) return 0;
    QApplication application(argc, argv);
    const int result = Run();
    std::fflush(stdout);
    return result;
}

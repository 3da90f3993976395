// The Viewer's refresh: for each page, the GUI time of one refresh (every panel of the page
// shows the record, then the repaint it causes) with a record in which every value changes and
// with an unchanged record. Prints the figures; targets: page 1 at most 5 ms changing and
// 0.5 ms unchanged. Runs offscreen unless QT_QPA_PLATFORM says otherwise. Beside the wall-clock
// time it prints the GUI thread's CPU time, which other work on a busy machine does not inflate.

#include "tools/monitor/viewer/ToolViewer.h"

#include "ResidentMemory.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRounds = 400;
constexpr int kRecordBytes = 400;

struct PageModel {
    int page;
    const char* mapSet;
};

const PageModel kPages[] = {
    {1, "MAP_M8"}, {2, "MAP_RIO_3"}, {3, "MAP_S1"}, {4, "MAP_RA2"}, {5, "MAP_M4"}};

QByteArray Filled(char pattern)
{
    QByteArray record(kRecordBytes, pattern);
    record[0] = char(0x80);
    return record;
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Figures {
    double median = 0;
    double p95 = 0;
    double cpuMedian = 0;
};

// Median and 95th percentile of one refresh, and the median CPU time, in milliseconds.
Figures Measure(ToolViewer& viewer, bool changing)
{
    const QByteArray records[2] = {Filled(char(0x55)), Filled(char(0xAA))};
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int round = 0; round < kRounds; ++round) {
        viewer.OnEventDataRecord(0, changing ? records[round % 2] : records[0]);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = ThreadCpuMs();
        viewer.Refresh();
        // The repaint the changes asked for (an unchanged record asks for none).
        QApplication::processEvents();
        cpuTimes.push_back(ThreadCpuMs() - cpuStart);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    return {times[times.size() / 2], times[times.size() * 95 / 100], cpuTimes[cpuTimes.size() / 2]};
}

// 1,000 records a second for 60 s, the refresh every 150 ms: records replace each other, so
// the memory stays where it was after the first seconds.
void MeasureMemory(ToolViewer& viewer)
{
    constexpr int kRecordsPerRefresh = 150;
    constexpr int kRecords = 60000;
    constexpr int kWarmUpRecords = 5000;
    const QByteArray records[2] = {Filled(char(0x55)), Filled(char(0xAA))};
    long afterWarmUp = 0;
    for (int record = 0; record < kRecords; ++record) {
        if (record == kWarmUpRecords) afterWarmUp = benchfigures::ResidentKib();
        viewer.OnEventDataRecord(0, records[record % 2]);
        if (record % kRecordsPerRefresh == 0) {
            viewer.Refresh();
            QApplication::processEvents();
        }
    }
    std::printf("  resident memory under 1,000 records a second: %ld KiB after 5 s, %ld KiB "
                "after 60 s\n",
                afterWarmUp, benchfigures::ResidentKib());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ToolViewer viewer;
    viewer.show();
    viewer.SetViewState(CTervoTool::ViewShown);
    std::printf("Viewer refresh (%d rounds each, milliseconds: median / 95th percentile, "
                "[median CPU time])\n",
                kRounds);
    for (const PageModel& model : kPages) {
        ControllerInfo info;
        info.name = QStringLiteral("bench");
        info.watchId = model.page;
        info.mapSet = QLatin1String(model.mapSet);
        info.qzInfo2 = 60;
        viewer.SetDeviceInfo(info, CommandNameSet());
        const Figures changing = Measure(viewer, true);
        const Figures steady = Measure(viewer, false);
        std::printf("  page %d (%s, %d fields): every value changing %.3f / %.3f [%.3f], "
                    "unchanged %.3f / %.3f [%.3f]\n",
                    model.page, model.mapSet, int(viewer.FieldTable().size()), changing.median,
                    changing.p95, changing.cpuMedian, steady.median, steady.p95, steady.cpuMedian);
    }
    MeasureMemory(viewer);
    return 0;
}

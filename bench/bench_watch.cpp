// The Watch and the Source tool in the GUI thread: the 50 ms refresh of data-record rows, a drop
// of a whole map set, and the Source's merge of an "LA" reply (changed and unchanged). Prints
// medians and 99th percentiles in microseconds; targets: refresh p99 at most 5 ms, the drop and
// the merge at most 100 ms each.

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "tools/monitor/source/ToolSource.h"
#include "tools/monitor/watch/ToolWatch.h"

#include "Percentiles.h"
#include "ResidentMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRefreshTicks = 1200;  // 60 s of 50 ms ticks
constexpr int kWarmUpTicks = 100;    // the first 5 s
constexpr int kRecordLength = 364;   // the eight-axis model's record
constexpr int kArrayCount = 16;
constexpr int kArraySize = 1000;  // 16,000 elements in all

double MicrosecondsOf(QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1000.0;
}

void Print(const char* what, const std::vector<double>& samples)
{
    const benchfigures::Percentiles figures = benchfigures::Measure(samples);
    std::printf("%-44s median %9.1f us   p99 %9.1f us\n", what, figures.P50, figures.P99);
}

void BenchWatchRefresh()
{
    ToolWatch watch;
    watch.SetViewState(CTervoTool::ViewShown);
    watch.SetConnected(true);
    QElapsedTimer timer;
    timer.start();
    watch.AddDataRecordItem(1, QStringLiteral("MAP_M8"));
    std::printf("%-44s %9.1f us\n", "drop of the whole map set MAP_M8", MicrosecondsOf(timer));
    int rows = 0;
    QTreeWidgetItem* window = ToolWatch::FindWindowRow(watch.DataRecordTree(), 1);
    for (QTreeWidgetItemIterator it(window); *it && (*it == window || (*it)->parent()); ++it)
        ++rows;

    // One granted channel (a client that is not connected sends nothing).
    CTervoClient client;
    CProcCommand worker;
    ChannelRecord record;
    record.status.window = 1;
    record.client = &client;
    record.worker = &worker;
    record.commandEnabled = true;
    record.controller.mapSet = QStringLiteral("MAP_M8");
    watch.ApplyCommandChannels({record});

    std::vector<double> ticks;
    QByteArray data(kRecordLength, '\0');
    long residentAfterWarmUp = 0;
    for (int tick = 0; tick < kRefreshTicks; ++tick) {
        if (tick == kWarmUpTicks) residentAfterWarmUp = benchfigures::ResidentKib();
        // Two records per tick (25 a second), each a little different.
        for (int record = 0; record < 2; ++record) {
            data[20 + (tick % 300)] = char(tick);
            watch.OnEventDataRecord(0, data);
        }
        timer.restart();
        watch.RefreshDataRecordRows();
        ticks.push_back(MicrosecondsOf(timer));
    }
    std::printf("data-record rows refreshed per tick: %d\n", rows - 1);
    Print("refresh tick, every 50 ms", ticks);
    std::printf("%-44s %9ld KiB after 5 s, %ld KiB after 60 s\n", "resident memory",
                residentAfterWarmUp, benchfigures::ResidentKib());
}

void BenchSourceMerge()
{
    ToolSource source;
    source.SetViewState(CTervoTool::ViewHidden);
    ControllerInfo model;
    model.flag = 1;
    model.mapSet = QStringLiteral("MAP_M8");
    source.SetDeviceInfo(model, CommandNameSet());
    source.OnReloadCurrentDeviceInfo();
    QList<SourceListEntry> arrays;
    for (int array = 0; array < kArrayCount; ++array)
        arrays.append({QStringLiteral("A%1").arg(array, 2, 10, QLatin1Char('0')),
                       QString::number(kArraySize)});
    QElapsedTimer timer;
    timer.start();
    source.MergeArrays(arrays);
    std::printf("%-44s %9.1f us\n", "LA merge, 16 arrays of 1,000 elements", MicrosecondsOf(timer));
    timer.restart();
    source.MergeArrays(arrays);
    std::printf("%-44s %9.1f us\n", "LA merge, the same reply again", MicrosecondsOf(timer));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (qEnvironmentVariableIsEmpty("TERVO_DATA_DIR"))
        qputenv("TERVO_DATA_DIR", QByteArrayLiteral(TERVO_SOURCE_DIR "/data"));
    QApplication application(argc, argv);
    BenchWatchRefresh();
    BenchSourceMerge();
    return 0;
}

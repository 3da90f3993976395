// The Scope's drawing road, one 100 ms frame at a time: four capture windows fed with the
// records of four connections (TM 62.5, a record every 2 samples, 12.5 s of plot time: about
// 100,000 samples per curve), then what the Scope's timer does: the snapshots of the four
// windows under the write lock, each curve's copy and time window, and one replot of a
// 1200 x 500 canvas painted synchronously. Prints per-frame p50, p99 and max, as wall time and
// as the thread's CPU time (on a loaded machine the wall time also holds the waits for a core).
#include "Percentiles.h"
#include "tools/scope/engine/CRecordDbHolder.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <qwt_plot.h>
#include <vector>

namespace {

constexpr double kTm = 62.5;
constexpr double kPlotTimeMs = 12500.0;
constexpr int kSamplesPerRecord = 2;
constexpr int kWindows = 4;
constexpr int kFrames = 30;
// Independent runs from fresh windows, pooled: the curves stay near 100,000 points (a live
// window keeps filling towards its capacity), and p99 is not simply the slowest frame.
constexpr int kRuns = 6;
// Frames drawn before the measured ones (first paint, array growth).
constexpr int kWarmUpFrames = 3;
// Records a connection sends in 100 ms: 1024 * 1000 / 62.5 / 2 a second.
constexpr int kRecordsPerFrame = 819;
const QString kConnection = QStringLiteral("eth:tcp:127.0.0.1:23");

QByteArray Record(quint16 counter, const std::vector<qint32>& values)
{
    QByteArray record(2 + 4 * static_cast<int>(values.size()), '\0');
    qToLittleEndian<quint16>(counter, record.data());
    for (size_t k = 0; k < values.size(); ++k)
        qToLittleEndian<qint32>(values[k], record.data() + 2 + 4 * static_cast<int>(k));
    return record;
}

DataRecordField ValueField(int operand)
{
    return DataRecordField(QStringLiteral("Value"), 4, 1, 4, 2 + 4 * operand, 0, 0, 0, 1.0, 0.0);
}

// CPU time of this thread.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    double cpuP50 = 0;
    double cpuP99 = 0;
    int points = 0;
    // Medians of the frame's three steps.
    double snapshotMs = 0;
    double curvesMs = 0;
    double replotMs = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The times of every measured frame, and the points a curve drew.
struct FrameSamples {
    std::vector<double> times;
    std::vector<double> cpuTimes;
    std::vector<double> snapshotTimes;
    std::vector<double> curveTimes;
    std::vector<double> replotTimes;
    int points = 0;
};

void RunOnce(int operands, FrameSamples& out)
{
    CRecordDbHolder holder;
    holder.SetPlotTime(kPlotTimeMs);
    for (int window = 0; window < kWindows; ++window) {
        for (int operand = 0; operand < operands; ++operand) {
            holder.AssignWindow(window, kConnection, QStringLiteral("V%1").arg(operand),
                                window * operands + operand, QString(), ValueField(operand));
        }
        holder.SetTimeBase(window, kTm);
        holder.SetDeviceId(window, static_cast<qint16>(window + 1));
        holder.SetCounterField(
            window, DataRecordField(QStringLiteral("Sample"), 3, 2, 2, 0, 0, 0, 0, 1.0, 0.0));
    }
    holder.SetPlotTime(kPlotTimeMs);
    holder.SetRecording(true);

    QwtPlot plot;
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 2000.0);
    plot.setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0);
    plot.setCanvasBackground(QBrush(Qt::black));
    plot.resize(1200, 500);
    plot.show();
    std::vector<std::unique_ptr<CScopePlotCurveInfo>> curves;
    for (int window = 0; window < kWindows; ++window) {
        for (int operand = 0; operand < operands; ++operand) {
            auto curve = std::make_unique<CScopePlotCurveInfo>(
                window * operands + operand, QStringLiteral("V%1").arg(operand), nullptr, window,
                &plot, QColor::fromHsv((window * operands + operand) * 20 % 360, 255, 255));
            curve->SetDeviceAndField(ControllerInfo(), ValueField(operand));
            curve->division = 1000.0;
            curves.push_back(std::move(curve));
        }
    }

    quint16 counter = 0;
    qint64 step = 0;
    std::vector<qint32> values(static_cast<size_t>(operands));
    auto feed = [&](int records) {
        for (int k = 0; k < records; ++k) {
            counter = static_cast<quint16>(counter + kSamplesPerRecord);
            ++step;
            for (int operand = 0; operand < operands; ++operand)
                values[static_cast<size_t>(operand)] =
                    static_cast<qint32>(500000 * std::sin(step * 0.001 + operand));
            const QByteArray record = Record(counter, values);
            for (int window = 0; window < kWindows; ++window)
                holder.DispatchDataRecord(static_cast<TervoId>(window + 1), record);
        }
    };
    const int span = static_cast<int>(kPlotTimeMs / kTm * 1024);
    feed(span / kSamplesPerRecord);  // full windows before the first frame

    std::vector<ChannelBufferList> snapshots(kWindows);
    for (int frame = 0; frame < kWarmUpFrames + kFrames; ++frame) {
        feed(kRecordsPerFrame);
        QElapsedTimer timer;
        const double cpuStart = ThreadCpuMs();
        timer.start();
        holder.LockForWrite();
        for (int window = 0; window < kWindows; ++window)
            holder.Snapshot(window, snapshots[static_cast<size_t>(window)]);
        holder.Unlock();
        const qint64 snapshotNs = timer.nsecsElapsed();
        for (auto& curve : curves) {
            for (const auto& copy : snapshots[static_cast<size_t>(curve->windowId)]) {
                if (copy->id == curve->plotId) CopyChannelBuffer(*copy, &curve->buffer);
            }
            curve->SetTimeWindow(0.0, span);
        }
        const qint64 curvesNs = timer.nsecsElapsed();
        plot.replot();
        plot.canvas()->grab();  // paints the invalidated canvas now
        const qint64 frameNs = timer.nsecsElapsed();
        const double cpuMs = ThreadCpuMs() - cpuStart;
        if (frame < kWarmUpFrames) continue;
        out.times.push_back(frameNs / 1e6);
        out.cpuTimes.push_back(cpuMs);
        out.snapshotTimes.push_back(snapshotNs / 1e6);
        out.curveTimes.push_back((curvesNs - snapshotNs) / 1e6);
        out.replotTimes.push_back((frameNs - curvesNs) / 1e6);
    }
    out.points = std::max(out.points, curves.front()->PointsPlotted());
}

Figures Run(int operands)
{
    FrameSamples samples;
    for (int run = 0; run < kRuns; ++run)
        RunOnce(operands, samples);
    const std::vector<double>& times = samples.times;
    Figures figures;
    figures.snapshotMs = Median(samples.snapshotTimes);
    figures.curvesMs = Median(samples.curveTimes);
    figures.replotMs = Median(samples.replotTimes);
    const benchfigures::Percentiles p = benchfigures::Measure(times);
    figures.p50 = p.P50;
    figures.p99 = p.P99;
    figures.max = *std::max_element(times.begin(), times.end());
    const benchfigures::Percentiles cpu = benchfigures::Measure(samples.cpuTimes);
    figures.cpuP50 = cpu.P50;
    figures.cpuP99 = cpu.P99;
    figures.points = samples.points;
    return figures;
}

void Print(const char* label, int curves, const Figures& f)
{
    std::printf(
        "%-28s %2d curves x %6d points at most, %d frames: p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  "
        "(%.0f frames/s at p99)\n",
        label, curves, f.points, kRuns * kFrames, f.p50, f.p99, f.max, 1000.0 / f.p99);
    std::printf("%-28s thread CPU per frame: p50 %6.2f ms  p99 %6.2f ms\n", "", f.cpuP50, f.cpuP99);
    std::printf("%-28s medians: snapshots %.2f ms, curves %.2f ms, replot %.2f ms\n", "",
                f.snapshotMs, f.curvesMs, f.replotMs);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Print("one operand per window", kWindows, Run(1));
    Print("four operands per window", kWindows * 4, Run(4));
    std::printf("target: p99 <= 16.7 ms with 4 x 100,000 points\n");
    return 0;
}

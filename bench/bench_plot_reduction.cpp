// One curve of 1,000,000 points (a noisy sine over the full width) redrawn on a 1200 x 500
// canvas, with the per-column reduction and without it. Prints the median redraw of each: with
// the reduction once for unchanged data (a cursor drag, a rubber band: the reduced points are
// kept) and once with the arrays handed over again before every redraw (as the Scope does with
// each snapshot: every point is looked at again). "--reduced-only" leaves the full drawing
// out (it takes seconds a redraw).
#include "suite/plot/MillionPointPlot.h"
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRedraws = 30;

// CPU time of this thread: on a busy machine it shows the work apart from the waiting.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Redraw {
    double wallMs = 0;
    double cpuMs = 0;
};

enum class Data {
    Unchanged,
    HandedOver
};

Redraw MedianRedraw(bool reduced, Data data)
{
    MillionPointPlot plot(reduced);
    plot.Plot().show();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int k = 0; k < kRedraws; ++k) {
        QElapsedTimer timer;
        const double cpuStart = ThreadCpuMs();
        timer.start();
        if (data == Data::HandedOver) plot.HandOverAgain();
        plot.Plot().replot();
        plot.Plot().canvas()->grab();  // paints the invalidated canvas now
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool reducedOnly = argc > 1 && qstrcmp(argv[1], "--reduced-only") == 0;
    const Redraw reduced = MedianRedraw(true, Data::Unchanged);
    const Redraw handedOver = MedianRedraw(true, Data::HandedOver);
    std::printf("1,000,000 points on 1200 x 500, median of %d redraws:\n", kRedraws);
    std::printf("  reduced, data unchanged   %8.2f ms (thread CPU %8.2f ms)\n", reduced.wallMs,
                reduced.cpuMs);
    std::printf("  reduced, data handed over %8.2f ms (thread CPU %8.2f ms)\n", handedOver.wallMs,
                handedOver.cpuMs);
    if (!reducedOnly) {
        const Redraw full = MedianRedraw(false, Data::Unchanged);
        std::printf("  full                      %8.2f ms (thread CPU %8.2f ms)\n", full.wallMs,
                    full.cpuMs);
    }
    std::printf("target: <= 10 ms with the reduction\n");
    return 0;
}

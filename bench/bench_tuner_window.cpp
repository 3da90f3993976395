// The Tuner's own work, as a user feels it:
//  - a full read of an axis's filter parameters with the ceramic group (26 queries) through the
//    service and the in-process simulator (in a private network namespace), against 26 times
//    the round trip of one query measured alongside (target: within 20 %);
//  - loading a tuner data file of 100,000 lines and its first draw as an overlay;
//  - a redraw of the plot with four traces and four overlays of 100,000 points each, through the
//    reduced curve (target: 16.7 ms or less, one frame at 60 Hz), the first after the run's
//    data among them, and the first redraw after each of the runs that follow.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "bench/Percentiles.h"
#include "bench/ServiceSession.h"
#include "client/channel/CTervoClient.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "support/PrivateNetwork.h"
#include "tools/tuner/TunerFilterExchange.h"
#include "tools/tuner/trace/TunerDataFile.h"
#include "tools/tuner/trace/TunerPlotArea.h"
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kDevice = "eth:tcp:127.0.0.2:23";
constexpr int kReads = 20;
constexpr int kQueriesPerRead = 26;
constexpr int kRoundTrips = 500;
constexpr int kLines = 100000;
constexpr int kRedraws = 30;
constexpr int kNextRuns = 10;

double MillisecondsOf(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void Print(const char* what, const std::vector<double>& samples)
{
    const benchfigures::Percentiles figures = benchfigures::Measure(samples);
    std::printf("%-58s median %9.3f ms   p99 %9.3f ms\n", what, figures.P50, figures.P99);
}

int FilterReads()
{
    ctlsim::Controller controller;
    ctlsim::EthernetConfig config;
    config.Address = kSimAddress;
    ctlsim::EthernetFrontEnd ethernet(controller, config);
    std::string why;
    if (!ethernet.Start(why)) {
        std::printf("bench_tuner_window: the simulator did not start: %s\n", why.c_str());
        return 1;
    }
    int result = 0;
    {
        benchservice::ServiceSession session("bench_tuner_window");
        if (!session.Start(QString::fromLatin1(kDevice))) {
            result = 1;
        } else {
            CTervoClient& client = session.Client();
            std::vector<double> reads;
            TunerAdvanceSetting record;
            record.CeramicAvailable = true;
            for (int read = 0; read < kReads; ++read) {
                QElapsedTimer timer;
                timer.start();
                if (!TunerFilterExchange::Read(client, QStringLiteral("A"), true, record, nullptr))
                    std::printf("bench_tuner_window: a read failed\n");
                reads.push_back(MillisecondsOf(timer));
            }
            std::vector<double> trips;
            for (int trip = 0; trip < kRoundTrips; ++trip) {
                QByteArray answer;
                QElapsedTimer timer;
                timer.start();
                client.SendCommand(QByteArrayLiteral("MG_KPA\r"), answer);
                trips.push_back(MillisecondsOf(timer));
            }
            const double read = benchfigures::Measure(reads).P50;
            const double trip = benchfigures::Measure(trips).P50;
            Print("full filter read with the ceramic group (26 queries)", reads);
            Print("round trip of one \"MG_KPA\"", trips);
            std::printf("  read / (26 x round trip) = %.3f (target 1.2 or less); TM %g KP %g\n",
                        read / (kQueriesPerRead * trip), record.TM, record.KP);
        }
    }
    ethernet.Stop();
    return result;
}

// A step response whose position error rings with amplitude ring after each step.
TunerDataColumns Response(int samples, double ring)
{
    TunerDataColumns columns;
    for (int i = 0; i < samples; ++i) {
        const double t = i * 0.125;
        columns.time.append(t);
        columns.rp.append(std::floor(i / 5000) * 40);
        columns.tp.append(columns.rp.last() -
                          ring * std::exp(-0.001 * (i % 5000)) * std::cos(i / 50.0));
        columns.te.append(columns.rp.last() - columns.tp.last());
        columns.tt.append(3 * std::sin(i / 300.0));
    }
    return columns;
}

void PlotFigures()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.tdf"));
    const TunerDataColumns columns = Response(kLines, 20.0);
    TunerDataFile::Save(path, columns);

    QAction readOut;
    QAction showOverlay;
    readOut.setCheckable(true);
    showOverlay.setCheckable(true);
    TunerPlotArea area;
    area.UseActions(&readOut, &showOverlay);
    QObject::connect(&showOverlay, &QAction::triggered, &area, &TunerPlotArea::OnShowOverlay);
    area.resize(1280, 720);
    area.show();
    QImage image(area.Plot()->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    // replot() first: the canvas keeps a picture of its last paint, which render() would reuse.
    const auto draw = [&area, &image] {
        area.Plot()->replot();
        image.fill(Qt::white);
        QPainter painter(&image);
        area.Plot()->canvas()->render(&painter);
    };

    QElapsedTimer timer;
    timer.start();
    const bool loaded = area.LoadDataFile(path);
    const double load = MillisecondsOf(timer);
    timer.restart();
    draw();
    const double first = MillisecondsOf(timer);
    std::printf("load of a %d-line tuner data file %s: %.1f ms; first draw %.1f ms\n", kLines,
                loaded ? "as overlay" : "FAILED", load, first);

    // A run's data as the controller records it: RP, TP and TE in whole counts.
    const auto setRun = [&area](const TunerDataColumns& run) {
        QVector<int> rp, tp, te;
        for (int i = 0; i < run.rp.size(); ++i) {
            rp.append(int(run.rp.at(i)));
            tp.append(int(run.tp.at(i)));
            te.append(int(run.te.at(i)));
        }
        area.SetTuningData(rp, tp, te, run.tt);
    };
    area.SetRecordInterval(0.125);
    setRun(columns);
    std::vector<double> redraws;
    for (int redraw = 0; redraw < kRedraws; ++redraw) {
        timer.restart();
        draw();
        redraws.push_back(MillisecondsOf(timer));
    }
    Print("redraw, four traces and four overlays of 100,000 points", redraws);
    std::printf("  target 16.7 ms or less; the first after the run's data %.3f ms, the slowest "
                "of the others %.3f ms\n",
                redraws.front(), *std::max_element(redraws.begin() + 1, redraws.end()));
    // Runs that follow: every trace changes and the overlays of the traces whose range
    // changed move, so the first redraw after each draws those curves anew.
    std::vector<double> nextRuns;
    for (int run = 0; run < kNextRuns; ++run) {
        setRun(Response(kLines, run % 2 == 0 ? 35.0 : 20.0));
        timer.restart();
        draw();
        nextRuns.push_back(MillisecondsOf(timer));
    }
    Print("first redraw after each of the next runs", nextRuns);
    // Where the time goes: the same without the dotted overlays.
    area.OnShowOverlay(false);
    std::vector<double> liveOnly;
    for (int redraw = 0; redraw < kRedraws; ++redraw) {
        timer.restart();
        draw();
        liveOnly.push_back(MillisecondsOf(timer));
    }
    Print("redraw, the four traces alone", liveOnly);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    std::string why;
    const bool isolated = testsupport::EnterPrivateNetwork(why);
    QApplication application(argc, argv);
    int result = 0;
    if (isolated)
        result = FilterReads();
    else
        std::printf("bench_tuner_window: filter reads skipped, need a private network namespace: "
                    "%s\n",
                    why.c_str());
    PlotFigures();
    std::fflush(stdout);
    return result;
}

// The plot glue both tools use: the reduced curve, the zoom picker, marker hits, printing.
#include "plot/MarkerHit.h"
#include "plot/PlotPrinter.h"
#include "plot/RectZoomPicker.h"
#include "plot/ReducedPlotCurve.h"
#include "suite/framework/WidgetApplication.h"
#include "suite/plot/MillionPointPlot.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include <gtest/gtest.h>
#include <qwt_painter.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

namespace {

// Checks the plot helpers by their results: the pixels a plot renders, the points the curve keeps,
// the rectangle a drag selects, the distance to a marker and the page a print leaves in a PDF.
// WalkedReduction is the plain reference for the reduction: it visits every point, and the curve
// must give the same polygon for the same arrays and scale maps. An empty polygon from the curve
// means that it did not reduce. Each test starts with EnsureWidgetApplication, because Qt allows
// no widget before the application object exists.
TEST(ReducedPlotCurveTest, ReducedDrawingOfAMillionPointsMatchesTheFullOne)
{
    EnsureWidgetApplication();
    // Qwt draws long polylines in chunks of a few points, each with its own square caps, which
    // adds stray pixels wherever a chunk happens to end; both drawings go in one piece here,
    // so that only the reduction is compared.
    const bool splitting = QwtPainter::polylineSplitting();
    QwtPainter::setPolylineSplitting(false);
    MillionPointPlot reduced(true);
    MillionPointPlot full(false);
    const QImage a = reduced.Render();
    const QImage b = full.Render();
    // The switch is static and holds for the whole process, so it is put back before the first
    // ASSERT, which could leave the test early and carry the setting into later tests.
    QwtPainter::setPolylineSplitting(splitting);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
        }
    }
    // Measured: 0 of 600,000 pixels differ (the curve is drawn without anti-aliasing); a few
    // stray pixels where line ends meet would still be the same picture.
    EXPECT_LE(differing, 20);
    // The range takes the index of its last point, not a count, hence the minus one.
    const QPolygonF kept = reduced.Curve().ReducedPoints(
        reduced.Plot().canvasMap(QwtPlot::xBottom), reduced.Plot().canvasMap(QwtPlot::yLeft), 0,
        static_cast<int>(reduced.Curve().dataSize()) - 1);
    EXPECT_GT(kept.size(), 0);
    // A column keeps at most four points: first, lowest, highest and last. For 1200 pixels, with
    // one more column for the right edge, that is 4 * 1201 = 4804 of the 1,000,000 points.
    EXPECT_LE(kept.size(), 4 * (MillionPointPlot::kWidth + 1));
}

TEST(ReducedPlotCurveTest, FallingXOrFewPointsAreNotReduced)
{
    EnsureWidgetApplication();
    QwtScaleMap xMap;
    xMap.setScaleInterval(0.0, 100.0);
    xMap.setPaintInterval(0.0, 100.0);
    // Both maps turn 0..100 into pixels 0..100, so one unit of x is one column: 10000 points put
    // 100 into each column, 150 points only one or two.
    QwtScaleMap yMap = xMap;
    struct ReduceCase {
        const char* name;
        bool falling;
        int points;
        bool reduced;
    };
    for (const ReduceCase& c : {ReduceCase{"rising, many", false, 10000, true},
                                ReduceCase{"falling once", true, 10000, false},
                                ReduceCase{"rising, few", false, 150, false}}) {
        SCOPED_TRACE(c.name);
        QVector<QPointF> points;
        for (int k = 0; k < c.points; ++k)
            points.append(QPointF(100.0 * k / c.points, (k * 37) % 100));
        // One swapped pair is enough: x goes from 0.11 back to 0.10 and rises everywhere else. A
        // column is then no longer sure to be one unbroken run of points.
        if (c.falling) std::swap(points[10], points[11]);
        ReducedPlotCurve curve;
        curve.setSamples(points);
        EXPECT_EQ(!curve.ReducedPoints(xMap, yMap, 0, c.points - 1).isEmpty(), c.reduced);
    }
}

// The reduction as a walk over every point: first, lowest, highest (the first of each, in the
// order they occur) and last point of each pixel column.
QPolygonF WalkedReduction(const std::vector<double>& xs, const std::vector<double>& ys,
                          const QwtScaleMap& xMap, const QwtScaleMap& yMap, bool round)
{
    const auto align = [round](double pixel) { return round ? std::round(pixel) : pixel; };
    const auto pixelOf = [&](size_t k) {
        return QPointF(align(xMap.transform(xs[k])), align(yMap.transform(ys[k])));
    };
    // The column has to fit the pixel that align gives. At x = 12.7 the column is 12 without
    // rounding and 13 with it. Adding 0.5 before floor agrees with std::round for pixels from 0
    // up, which is the range these tests use.
    const auto columnOf = [&](size_t k) {
        return static_cast<long long>(std::floor(xMap.transform(xs[k]) + (round ? 0.5 : 0.0)));
    };
    QPolygonF points;
    size_t first = 0;
    while (first < xs.size()) {
        size_t last = first;
        // Relies on x never falling: the points of a column then stand side by side, and the run
        // ends at the first point of another column.
        while (last + 1 < xs.size() && columnOf(last + 1) == columnOf(first))
            ++last;
        size_t lowest = first;
        size_t highest = first;
        for (size_t k = first; k <= last; ++k) {
            // The strict comparisons keep the first of several equal values, so the choice stays
            // the same when a column holds its extreme more than once.
            if (ys[k] < ys[lowest]) lowest = k;
            if (ys[k] > ys[highest]) highest = k;
        }
        // Sorted by index, not by value, so that the polygon passes through the points in the
        // order of the data.
        const size_t early = std::min(lowest, highest);
        const size_t late = std::max(lowest, highest);
        points += pixelOf(first);
        // One point can fill several roles and must appear once. Values 5, 1, 9, 3 give all four
        // points; 1, 5, 9 give two, since the first is the lowest and the last is the highest; a
        // column of one point gives just that point.
        if (early != first) points += pixelOf(early);
        if (late != early && late != first) points += pixelOf(late);
        if (last != late && last != first) points += pixelOf(last);
        first = last + 1;
    }
    return points;
}

TEST(ReducedPlotCurveTest, ColumnsMatchAWalkOverEveryPoint)
{
    EnsureWidgetApplication();
    struct WalkCase {
        const char* name;
        int points;      // over 100 columns
        bool repeatX;    // runs of equal x values
        bool invertedY;  // y drawn downwards, as on a plot's canvas
        bool round;
    };
    for (const WalkCase& c : {WalkCase{"dense", 100000, false, true, false},
                              WalkCase{"few a column", 250, false, true, true},
                              WalkCase{"uneven, equal x", 5000, true, false, false},
                              WalkCase{"rounded, equal x", 5000, true, true, true}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(-50.0, 50.0);
        std::uniform_real_distribution<double> gap(0.0, 2.0);
        std::vector<double> xs;
        std::vector<double> ys;
        double x = 0.0;
        for (int k = 0; k < c.points; ++k) {
            // With repeatX, x moves only at every seventh point, which makes runs of seven equal
            // values. The gap averages 1, so a step averages 100 / points.
            if (!c.repeatX || k % 7 == 0) x += gap(random) * 100.0 / c.points;
            xs.push_back(x);
            ys.push_back(value(random));
        }
        QwtScaleMap xMap;
        // The random steps add up to no fixed sum. Ending the scale at the last x spreads the
        // points over the pixels 0 to 100 in every case.
        xMap.setScaleInterval(0.0, xs.back());
        xMap.setPaintInterval(0.0, 100.0);
        QwtScaleMap yMap;
        yMap.setScaleInterval(-50.0, 50.0);
        if (c.invertedY)
            yMap.setPaintInterval(400.0, 0.0);
        else
            yMap.setPaintInterval(0.0, 400.0);
        ReducedPlotCurve curve;
        curve.setRawSamples(xs.data(), ys.data(), c.points);
        const QPolygonF reduced = curve.ReducedPoints(xMap, yMap, 0, c.points - 1, c.round);
        // Two empty polygons would not be a useful match, so the reduction must have taken place.
        // Even 250 points over 100 columns are reduced, while the 150 of the test above are not.
        ASSERT_FALSE(reduced.isEmpty());
        EXPECT_EQ(reduced, WalkedReduction(xs, ys, xMap, yMap, c.round));
    }
}

TEST(ReducedPlotCurveTest, ArraysHandedOverAgainAndNewScalesAreReducedAnew)
{
    EnsureWidgetApplication();
    constexpr int kPoints = 10000;
    std::vector<double> xs(kPoints);
    std::vector<double> ys(kPoints);
    for (int k = 0; k < kPoints; ++k) {
        xs[size_t(k)] = k;
        // The scale puts 100 points into a column. Column 0 holds the points 0 to 99 and keeps
        // three of them: 0 is both first and lowest, 9 is the first of the highest, and 99 is the
        // last.
        ys[size_t(k)] = k % 10;
    }
    QwtScaleMap xMap;
    xMap.setScaleInterval(0.0, kPoints);
    xMap.setPaintInterval(0.0, 100.0);
    QwtScaleMap yMap;
    yMap.setScaleInterval(0.0, 100.0);
    yMap.setPaintInterval(100.0, 0.0);
    ReducedPlotCurve curve;
    curve.setRawSamples(xs.data(), ys.data(), kPoints);
    const QPolygonF before = curve.ReducedPoints(xMap, yMap, 0, kPoints - 1);
    EXPECT_EQ(before, WalkedReduction(xs, ys, xMap, yMap, false));

    // Changed in place and handed over again, as both tools do after a rebuild.
    for (double& y : ys)
        y += 50.0;
    // The pointers, the count and the scales are the same as before, so nothing in the arguments
    // shows that the values changed. The call itself has to make the curve drop an earlier result.
    curve.setRawSamples(xs.data(), ys.data(), kPoints);
    const QPolygonF after = curve.ReducedPoints(xMap, yMap, 0, kPoints - 1);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, WalkedReduction(xs, ys, xMap, yMap, false));

    // Another scale (a zoom) or another range of points is reduced for itself.
    yMap.setScaleInterval(0.0, 200.0);
    EXPECT_EQ(curve.ReducedPoints(xMap, yMap, 0, kPoints - 1),
              WalkedReduction(xs, ys, xMap, yMap, false));
    // WalkedReduction takes whole arrays, so the half range needs copies. The x scale stays as it
    // was, which leaves these points in the columns 0 to 49.
    const std::vector<double> firstHalfX(xs.begin(), xs.begin() + kPoints / 2);
    const std::vector<double> firstHalfY(ys.begin(), ys.begin() + kPoints / 2);
    EXPECT_EQ(curve.ReducedPoints(xMap, yMap, 0, kPoints / 2 - 1),
              WalkedReduction(firstHalfX, firstHalfY, xMap, yMap, false));

    // A value that is not a number gives the points no order, and an infinite one no pixel:
    // every point is drawn.
    xs[5000] = std::nan("");
    curve.setRawSamples(xs.data(), ys.data(), kPoints);
    EXPECT_TRUE(curve.ReducedPoints(xMap, yMap, 0, kPoints - 1).isEmpty());
    xs[5000] = 5000.0;
    // Placed at the end, infinity still leaves x rising, so a check of the order alone would let
    // it through. The NaN was taken back first, to have one cause at a time.
    xs[kPoints - 1] = std::numeric_limits<double>::infinity();
    curve.setRawSamples(xs.data(), ys.data(), kPoints);
    EXPECT_TRUE(curve.ReducedPoints(xMap, yMap, 0, kPoints - 1).isEmpty());
}

TEST(RectZoomPickerTest, CtrlLeftDragSelectsARectanglePlainDragNothing)
{
    EnsureWidgetApplication();
    QwtPlot plot;
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 2000.0);
    plot.setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0);
    plot.resize(600, 400);
    plot.show();
    plot.replot();
    RectZoomPicker picker(plot.canvas());
    std::vector<QRectF> rects;
    // The signal selected has several overloads, and qOverload names the one that carries a
    // rectangle.
    QObject::connect(&picker, qOverload<const QRectF&>(&QwtPlotPicker::selected),
                     [&](const QRectF& rect) { rects.push_back(rect); });
    // Sends the three events straight to the canvas with the button states of a real drag: the
    // move names no button of its own but has the left one held, and the release has none held any
    // more.
    auto drag = [&](Qt::KeyboardModifiers modifiers) {
        QWidget* canvas = plot.canvas();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 40), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(canvas, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(canvas, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 150), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QApplication::sendEvent(canvas, &release);
    };
    drag(Qt::NoModifier);
    EXPECT_TRUE(rects.empty());
    drag(Qt::ControlModifier);
    // One drag must report exactly once. ASSERT stops here otherwise, because rects[0] is read
    // below.
    ASSERT_EQ(rects.size(), 1u);
    const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
    // Pixels grow downwards and the y scale upwards, so pixel 40 has a greater value than pixel
    // 150 and the height comes out negative. Both rectangles are normalized before their edges are
    // compared.
    const QRectF expected = QRectF(QPointF(xMap.invTransform(50), yMap.invTransform(40)),
                                   QPointF(xMap.invTransform(200), yMap.invTransform(150)))
                                .normalized();
    EXPECT_NEAR(rects[0].normalized().left(), expected.left(), 1e-6);
    EXPECT_NEAR(rects[0].normalized().right(), expected.right(), 1e-6);
    EXPECT_NEAR(rects[0].normalized().top(), expected.top(), 1e-6);
    EXPECT_NEAR(rects[0].normalized().bottom(), expected.bottom(), 1e-6);
}

TEST(MarkerHitTest, DistanceByMarkerStyle)
{
    EnsureWidgetApplication();
    QwtPlot plot;
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 100.0);
    plot.setAxisScale(QwtPlot::yLeft, 0.0, 100.0);
    plot.resize(500, 400);
    plot.replot();
    const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
    const QPointF at(xMap.transform(50.0), yMap.transform(50.0));
    struct HitCase {
        QwtPlotMarker::LineStyle style;
        QPointF offset;
        double distance;
    };
    // A vertical line counts only the distance in x, so (4, 90) is 4 away; a horizontal one only
    // that in y, so (90, -6) is 6 away; without a line it is the straight distance, 5 for (3, 4).
    for (const HitCase& c : {HitCase{QwtPlotMarker::VLine, QPointF(4, 90), 4.0},
                             HitCase{QwtPlotMarker::HLine, QPointF(90, -6), 6.0},
                             HitCase{QwtPlotMarker::NoLine, QPointF(3, 4), 5.0}}) {
        QwtPlotMarker marker;
        marker.setLineStyle(c.style);
        marker.setValue(50.0, 50.0);
        EXPECT_NEAR(MarkerHit::Distance(plot, marker, at + c.offset), c.distance, 1e-9);
        // The limits include their end: distance 5 still hits with the scope's reach but not with
        // the tuner's, 4 hits with both, and 6 with neither.
        EXPECT_EQ(MarkerHit::IsHit(plot, marker, at + c.offset, MarkerHit::kScopeGrabPixels),
                  c.distance <= 5.0);
        EXPECT_EQ(MarkerHit::IsHit(plot, marker, at + c.offset, MarkerHit::kTunerGrabPixels),
                  c.distance <= 4.0);
    }
}

// An empty result means that the tool did not start, took longer than 30 seconds or printed
// nothing. The exit code is not looked at.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) return QString();
    return QString::fromLatin1(process.readAllStandardOutput());
}

TEST(PlotPrinterTest, PrintsOneLandscapeLetterPageToTheFileTheDialogChose)
{
    EnsureWidgetApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath(QStringLiteral("plot.pdf"));
    MillionPointPlot area(true);
    const QRect before = area.Plot().geometry();

    PlotPrinter printer;
    bool dialogShown = false;
    // Stands in for the print dialog, so that no window waits for a user. Returning true accepts;
    // the landscape orientation must already be set when this step runs.
    printer.SetDialogStep([&](QPrinter& target, QWidget*) {
        dialogShown = true;
        EXPECT_EQ(target.pageLayout().orientation(), QPageLayout::Landscape);
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(pdf);
        return true;
    });
    ASSERT_TRUE(printer.Print(&area.Plot(), nullptr));
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(area.Plot().geometry(), before);

    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo (poppler-utils) is needed";
    // Letter is 11 x 8.5 inches, which at 72 points an inch is 792 x 612 when turned to landscape.
    EXPECT_TRUE(info.contains(QStringLiteral("792 x 612 pts"))) << info.toStdString();
    // The word boundary keeps a count such as 10 or 12 from passing as one page.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    const QString png = folder.filePath(QStringLiteral("page"));
    // The tool adds the extension itself, and -singlefile leaves out the page number, so the
    // result is page.png. Its output is not checked here: a failed run shows as a null image
    // below.
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"),
             QStringLiteral("-singlefile"), pdf, png});
    QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // One pixel unlike the corner proves that something was drawn, so both loops stop there.
    bool flat = true;
    for (int y = 0; y < page.height() && flat; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (page.pixel(x, y) != page.pixel(0, 0)) {
                flat = false;
                break;
            }
        }
    }
    EXPECT_FALSE(flat);

    // A dialog that was cancelled makes Print report false.
    printer.SetDialogStep([](QPrinter&, QWidget*) { return false; });
    EXPECT_FALSE(printer.Print(&area.Plot(), nullptr));
}

}  // namespace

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
#include <gtest/gtest.h>
#include <qwt_painter.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

namespace {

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
    const QPolygonF kept = reduced.Curve().ReducedPoints(
        reduced.Plot().canvasMap(QwtPlot::xBottom), reduced.Plot().canvasMap(QwtPlot::yLeft), 0,
        static_cast<int>(reduced.Curve().dataSize()) - 1);
    EXPECT_GT(kept.size(), 0);
    EXPECT_LE(kept.size(), 4 * (MillionPointPlot::kWidth + 1));
}

TEST(ReducedPlotCurveTest, FallingXOrFewPointsAreNotReduced)
{
    EnsureWidgetApplication();
    QwtScaleMap xMap;
    xMap.setScaleInterval(0.0, 100.0);
    xMap.setPaintInterval(0.0, 100.0);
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
        if (c.falling) std::swap(points[10], points[11]);
        ReducedPlotCurve curve;
        curve.setSamples(points);
        EXPECT_EQ(!curve.ReducedPoints(xMap, yMap, 0, c.points - 1).isEmpty(), c.reduced);
    }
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
    QObject::connect(&picker, qOverload<const QRectF&>(&QwtPlotPicker::selected),
                     [&](const QRectF& rect) { rects.push_back(rect); });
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
    ASSERT_EQ(rects.size(), 1u);
    const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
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
    for (const HitCase& c : {HitCase{QwtPlotMarker::VLine, QPointF(4, 90), 4.0},
                             HitCase{QwtPlotMarker::HLine, QPointF(90, -6), 6.0},
                             HitCase{QwtPlotMarker::NoLine, QPointF(3, 4), 5.0}}) {
        QwtPlotMarker marker;
        marker.setLineStyle(c.style);
        marker.setValue(50.0, 50.0);
        EXPECT_NEAR(MarkerHit::Distance(plot, marker, at + c.offset), c.distance, 1e-9);
        EXPECT_EQ(MarkerHit::IsHit(plot, marker, at + c.offset, MarkerHit::kScopeGrabPixels),
                  c.distance <= 5.0);
        EXPECT_EQ(MarkerHit::IsHit(plot, marker, at + c.offset, MarkerHit::kTunerGrabPixels),
                  c.distance <= 4.0);
    }
}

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
    EXPECT_TRUE(info.contains(QStringLiteral("792 x 612 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    const QString png = folder.filePath(QStringLiteral("page"));
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"),
             QStringLiteral("-singlefile"), pdf, png});
    QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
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

    printer.SetDialogStep([](QPrinter&, QWidget*) { return false; });
    EXPECT_FALSE(printer.Print(&area.Plot(), nullptr));
}

}  // namespace

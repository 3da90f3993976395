// The curve that keeps its drawing as a picture: after every change that moves or restyles it,
// the plot must show exactly what drawing the curve afresh shows, and painters that are not a
// raster (a printer, a PDF) must still get the curve's lines.
#include "plot/CachedPlotCurve.h"
#include "suite/framework/WidgetApplication.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <qwt_plot.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

namespace {

constexpr int kPoints = 20000;

QVector<QPointF> Wave(double shift, double period)
{
    QVector<QPointF> points;
    points.reserve(kPoints);
    for (int k = 0; k < kPoints; ++k) {
        const double x = 2000.0 * k / kPoints;
        points.append(QPointF(x, shift + 300.0 * std::sin(x / period) + (k * 7919 % 61) - 30));
    }
    return points;
}

// One plot with a dotted overlay-like curve that keeps its picture and a second curve drawn
// over it (as a live trace crosses an overlay), so that the picture's place in the drawing
// order counts too.
struct CurvePlot {
    explicit CurvePlot(bool caching)
    {
        plot.setAxisScale(QwtPlot::xBottom, 0.0, 2000.0);
        plot.setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0);
        // Without axes a zoom changes the scale maps alone, not the canvas's place.
        plot.enableAxis(QwtPlot::xBottom, false);
        plot.enableAxis(QwtPlot::yLeft, false);
        plot.setCanvasBackground(QBrush(Qt::white));
        plot.resize(640, 360);
        curve = new CachedPlotCurve();
        curve->setPen(QPen(Qt::darkCyan, 1.5, Qt::DotLine));
        curve->SetCachingEnabled(caching);
        curve->setSamples(Wave(0.0, 90.0));
        curve->attach(&plot);
        above = new QwtPlotCurve();
        above->setPen(QPen(Qt::red, 1.5));
        above->setSamples(QVector<QPointF>{{0, -400}, {2000, 400}});
        above->attach(&plot);
    }

    QImage Picture()
    {
        plot.replot();
        return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QwtPlot plot;
    CachedPlotCurve* curve = nullptr;  // owned by the plot
    QwtPlotCurve* above = nullptr;     // owned by the plot
};

int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
        }
    }
    return differing;
}

bool HasColor(const QImage& image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color) return true;
        }
    }
    return false;
}

TEST(CachedPlotCurveTest, EveryChangeShowsWhatAFreshDrawingShows)
{
    EnsureWidgetApplication();
    CurvePlot cached(true);
    CurvePlot drawn(false);
    ASSERT_EQ(DifferingPixels(cached.Picture(), drawn.Picture()), 0);
    ASSERT_EQ(cached.curve->LayerPaints(), 1);

    struct ChangeCase {
        const char* name;
        std::function<void(CurvePlot&)> change;
        bool repaints;  // whether the picture must be drawn again
    };
    const ChangeCase changes[] = {
        {"nothing changed", [](CurvePlot&) {}, false},
        {"the other curve changed",
         [](CurvePlot& p) {
             p.above->setSamples(QVector<QPointF>{{0, 400}, {2000, -400}});
         },
         false},
        {"zoom on the time axis",
         [](CurvePlot& p) { p.plot.setAxisScale(QwtPlot::xBottom, 300.0, 900.0); }, true},
        {"zoom on the value axis",
         [](CurvePlot& p) { p.plot.setAxisScale(QwtPlot::yLeft, -200.0, 400.0); }, true},
        {"moved up (new offset)", [](CurvePlot& p) { p.curve->setSamples(Wave(150.0, 90.0)); },
         true},
        {"other data", [](CurvePlot& p) { p.curve->setSamples(Wave(-100.0, 40.0)); }, true},
        {"the same values backwards (same extent)",
         [](CurvePlot& p) {
             QVector<QPointF> points = Wave(-100.0, 40.0);
             for (int k = 0; k < points.size() / 2; ++k) {
                 const double y = points[k].y();
                 points[k].setY(points[points.size() - 1 - k].y());
                 points[points.size() - 1 - k].setY(y);
             }
             p.curve->setSamples(points);
         },
         true},
        {"new colour", [](CurvePlot& p) { p.curve->setPen(QPen(Qt::magenta, 1.5, Qt::DotLine)); },
         true},
        {"canvas resized", [](CurvePlot& p) { p.plot.resize(520, 300); }, true},
        {"points shown",
         [](CurvePlot& p) {
             p.curve->setSymbol(
                 new QwtSymbol(QwtSymbol::XCross, QBrush(Qt::black), QPen(Qt::black), QSize(5, 5)));
         },
         true},
        {"anti-aliased",
         [](CurvePlot& p) { p.curve->setRenderHint(QwtPlotItem::RenderAntialiased, true); }, true},
        {"unzoomed",
         [](CurvePlot& p) {
             p.plot.setAxisScale(QwtPlot::xBottom, 0.0, 2000.0);
             p.plot.setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0);
         },
         true},
    };
    for (const ChangeCase& c : changes) {
        SCOPED_TRACE(c.name);
        const int paintsBefore = cached.curve->LayerPaints();
        c.change(cached);
        c.change(drawn);
        const QImage picture = cached.Picture();
        EXPECT_EQ(DifferingPixels(picture, drawn.Picture()), 0);
        EXPECT_EQ(cached.curve->LayerPaints(), paintsBefore + (c.repaints ? 1 : 0));
    }
    // The last picture still shows the curve in its latest colour.
    EXPECT_TRUE(HasColor(cached.Picture(), QColor(Qt::magenta).rgb()));
}

TEST(CachedPlotCurveTest, HiddenItIsGoneAndShownAgainItIsBack)
{
    EnsureWidgetApplication();
    CurvePlot cached(true);
    const QImage shown = cached.Picture();
    ASSERT_TRUE(HasColor(shown, QColor(Qt::darkCyan).rgb()));
    cached.curve->setVisible(false);
    EXPECT_FALSE(HasColor(cached.Picture(), QColor(Qt::darkCyan).rgb()));
    cached.curve->setVisible(true);
    EXPECT_EQ(DifferingPixels(cached.Picture(), shown), 0);
}

// A paint device that only counts what reaches it, as a printer's engine receives it.
class CountingEngine : public QPaintEngine
{
public:
    CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++pictures; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        ++pictures;
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++lines; }
    void drawPath(const QPainterPath&) override { ++lines; }
    void drawLines(const QLineF*, int count) override { lines += count; }
    Type type() const override { return QPaintEngine::User; }

    int pictures = 0;
    int lines = 0;
};

class CountingDevice : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 640;
        case PdmHeight:
            return 360;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 1000;
        }
    }

    mutable CountingEngine engine;
};

TEST(CachedPlotCurveTest, APicturePaintsOnARasterOnlyAndOtherDevicesGetTheLines)
{
    EnsureWidgetApplication();
    CurvePlot cached(true);
    QwtScaleMap xMap;
    xMap.setScaleInterval(0.0, 2000.0);
    xMap.setPaintInterval(0.0, 640.0);
    QwtScaleMap yMap;
    yMap.setScaleInterval(-1000.0, 1000.0);
    yMap.setPaintInterval(360.0, 0.0);
    const QRectF canvas(0, 0, 640, 360);

    CountingDevice printer;
    {
        QPainter painter(&printer);
        cached.curve->draw(&painter, xMap, yMap, canvas);
    }
    EXPECT_EQ(printer.engine.pictures, 0);
    EXPECT_GT(printer.engine.lines, 0);
    EXPECT_EQ(cached.curve->LayerPaints(), 0);

    // On an image, at whole pixels: the picture, drawn once and copied after.
    QImage image(640, 360, QImage::Format_RGB32);
    for (int pass = 0; pass < 2; ++pass) {
        QPainter painter(&image);
        painter.translate(3, 5);
        cached.curve->draw(&painter, xMap, yMap, canvas);
    }
    EXPECT_EQ(cached.curve->LayerPaints(), 1);

    // Moved by half a pixel, or scaled, a copy would not land on the same pixels: drawn.
    for (const QTransform& transform :
         {QTransform::fromTranslate(0.5, 0.0), QTransform::fromScale(2.0, 2.0)}) {
        QPainter painter(&image);
        painter.setTransform(transform);
        cached.curve->draw(&painter, xMap, yMap, canvas);
    }
    EXPECT_EQ(cached.curve->LayerPaints(), 1);
}

}  // namespace

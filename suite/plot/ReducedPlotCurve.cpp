#include "plot/ReducedPlotCurve.h"

#include <QPainter>
#include <cmath>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>
#include <qwt_point_data.h>
#include <qwt_series_data.h>
#include <qwt_symbol.h>

namespace {

// The points of one pixel column, by index into the series.
struct Column {
    int first = -1;
    int lowest = -1;
    int highest = -1;
    int last = -1;
};

}  // namespace

ReducedPlotCurve::ReducedPlotCurve(const QString& title) : QwtPlotCurve(title) {}

bool ReducedPlotCurve::IsReducible(const QwtScaleMap& xMap, int from, int to) const
{
    if (!m_reductionEnabled || style() != QwtPlotCurve::Lines) return false;
    const int points = to - from + 1;
    const double columns = std::abs(xMap.p2() - xMap.p1()) + 1.0;
    return points >= kMinPointsPerColumn * columns;
}

namespace {

// Pixel columns are counted from far left of the canvas, so that truncation rounds down.
constexpr double kColumnBias = 1 << 30;

// The reduction over points from..to of any point source (xAt, yAt); empty when x falls.
template <typename XAt, typename YAt>
QPolygonF ReduceColumns(const QwtScaleMap& xMap, const QwtScaleMap& yMap, int from, int to,
                        bool round, XAt xAt, YAt yAt)
{
    QPolygonF reduced;
    auto align = [round](double pixel) { return round ? std::round(pixel) : pixel; };
    auto pixelOf = [&](int k) {
        return QPointF(align(xMap.transform(xAt(k))), align(yMap.transform(yAt(k))));
    };
    auto flush = [&](const Column& column) {
        reduced += pixelOf(column.first);
        // The extremes in the order they occur, so the line runs as the data does.
        const int early = std::min(column.lowest, column.highest);
        const int late = std::max(column.lowest, column.highest);
        if (early != column.first) reduced += pixelOf(early);
        if (late != early && late != column.first) reduced += pixelOf(late);
        if (column.last != late && column.last != column.first) reduced += pixelOf(column.last);
    };
    // Rounded pixels fall into the column of their nearest whole number.
    const double columnShift = kColumnBias + (round ? 0.5 : 0.0);

    Column column{from, from, from, from};
    double previousX = xAt(from);
    double columnLow = yMap.transform(yAt(from));
    double columnHigh = columnLow;
    auto currentPixel = static_cast<qint64>(xMap.transform(previousX) + columnShift);
    for (int k = from + 1; k <= to; ++k) {
        const double sampleX = xAt(k);
        // Falling x: columns would repeat, so every point must be drawn.
        if (sampleX < previousX) return QPolygonF();
        previousX = sampleX;
        const auto pixel = static_cast<qint64>(xMap.transform(sampleX) + columnShift);
        const double y = yMap.transform(yAt(k));
        if (pixel != currentPixel) {
            flush(column);
            column = Column{k, k, k, k};
            columnLow = columnHigh = y;
            currentPixel = pixel;
            continue;
        }
        // Pixel y grows downwards; lowest and highest are on the screen.
        if (y > columnLow) {
            columnLow = y;
            column.lowest = k;
        }
        if (y < columnHigh) {
            columnHigh = y;
            column.highest = k;
        }
        column.last = k;
    }
    flush(column);
    return reduced;
}

}  // namespace

QPolygonF ReducedPlotCurve::ReducedPoints(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                          int from, int to, bool round) const
{
    if (!IsReducible(xMap, from, to)) return QPolygonF();
    // Raw arrays are read directly: a million virtual calls would cost more than the drawing.
    const QwtSeriesData<QPointF>* series = data();
    if (const auto* raw = dynamic_cast<const QwtCPointerData*>(series)) {
        const double* xs = raw->xData();
        const double* ys = raw->yData();
        return ReduceColumns(
            xMap, yMap, from, to, round, [xs](int k) { return xs[k]; },
            [ys](int k) { return ys[k]; });
    }
    return ReduceColumns(
        xMap, yMap, from, to, round,
        [series](int k) { return series->sample(static_cast<size_t>(k)).x(); },
        [series](int k) { return series->sample(static_cast<size_t>(k)).y(); });
}

void ReducedPlotCurve::drawLines(QPainter* painter, const QwtScaleMap& xMap,
                                 const QwtScaleMap& yMap, const QRectF& canvasRect, int from,
                                 int to) const
{
    QPolygonF points = ReducedPoints(xMap, yMap, from, to, QwtPainter::roundingAlignment(painter));
    if (points.isEmpty()) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    if (testPaintAttribute(QwtPlotCurve::ClipPolygons)) {
        // Margins as the base class keeps them, so clipped line ends stay outside the canvas.
        const qreal margin = std::max(qreal(1.0), painter->pen().widthF());
        const QRectF clip = canvasRect.adjusted(-margin, -margin, margin, margin);
        points = QwtClipper::clipPolygonF(clip, points, false);
    }
    QwtPainter::drawPolyline(painter, points);
}

void ReducedPlotCurve::drawSymbols(QPainter* painter, const QwtSymbol& symbol,
                                   const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                   const QRectF& canvasRect, int from, int to) const
{
    const QPolygonF points =
        ReducedPoints(xMap, yMap, from, to, QwtPainter::roundingAlignment(painter));
    if (points.isEmpty()) {
        QwtPlotCurve::drawSymbols(painter, symbol, xMap, yMap, canvasRect, from, to);
        return;
    }
    symbol.drawSymbols(painter, points);
}

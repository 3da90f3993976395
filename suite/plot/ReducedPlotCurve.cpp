#include "plot/ReducedPlotCurve.h"

#include <QPainter>
#include <cmath>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>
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
    if (points < kMinPointsPerColumn * columns) return false;
    const QwtSeriesData<QPointF>* series = data();
    double previous = series->sample(static_cast<size_t>(from)).x();
    for (int k = from + 1; k <= to; ++k) {
        const double x = series->sample(static_cast<size_t>(k)).x();
        if (x < previous) return false;
        previous = x;
    }
    return true;
}

QPolygonF ReducedPlotCurve::ReducedPoints(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                          int from, int to, bool round) const
{
    QPolygonF reduced;
    if (!IsReducible(xMap, from, to)) return reduced;
    const QwtSeriesData<QPointF>* series = data();
    auto align = [round](double pixel) { return round ? std::round(pixel) : pixel; };
    auto pixelOf = [&](int k) {
        const QPointF sample = series->sample(static_cast<size_t>(k));
        return QPointF(align(xMap.transform(sample.x())), align(yMap.transform(sample.y())));
    };
    auto flush = [&](const Column& column) {
        if (column.first < 0) return;
        reduced += pixelOf(column.first);
        // The extremes in the order they occur, so the line runs as the data does.
        const int early = std::min(column.lowest, column.highest);
        const int late = std::max(column.lowest, column.highest);
        if (early != column.first) reduced += pixelOf(early);
        if (late != early && late != column.first) reduced += pixelOf(late);
        if (column.last != late && column.last != column.first) reduced += pixelOf(column.last);
    };

    Column column;
    double columnLow = 0.0;
    double columnHigh = 0.0;
    qint64 currentPixel = 0;
    for (int k = from; k <= to; ++k) {
        const QPointF sample = series->sample(static_cast<size_t>(k));
        const double x = xMap.transform(sample.x());
        const auto pixel = static_cast<qint64>(round ? std::round(x) : std::floor(x));
        const double y = align(yMap.transform(sample.y()));
        if (column.first < 0 || pixel != currentPixel) {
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

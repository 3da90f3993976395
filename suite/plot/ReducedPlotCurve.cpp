#include "plot/ReducedPlotCurve.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>
#include <qwt_symbol.h>

namespace {

// Pixel columns are counted from far left of the canvas, so that truncation rounds down.
constexpr double kColumnBias = 1 << 30;

// The reduction over points from..to of any point source (xAt, yAt), whose x values never
// fall. A column's last point is found by a search over x (the pixel column of a point never
// goes back as x rises); its extremes by one pass over its values. Scale maps are monotonic,
// so the extremes of the values are the extremes on the screen, whichever way y is drawn.
template <typename XAt, typename YAt>
QPolygonF ReduceColumns(const QwtScaleMap& xMap, const QwtScaleMap& yMap, int from, int to,
                        bool round, XAt xAt, YAt yAt)
{
    QPolygonF reduced;
    auto align = [round](double pixel) { return round ? std::round(pixel) : pixel; };
    auto pixelOf = [&](int k) {
        return QPointF(align(xMap.transform(xAt(k))), align(yMap.transform(yAt(k))));
    };
    // Rounded pixels fall into the column of their nearest whole number.
    const double columnShift = kColumnBias + (round ? 0.5 : 0.0);
    auto columnOf = [&](int k) {
        return static_cast<qint64>(xMap.transform(xAt(k)) + columnShift);
    };
    // The last point of the column that starts at first.
    auto lastOfColumn = [&](int first) {
        const qint64 column = columnOf(first);
        int inside = first;
        int beyond = to + 1;
        for (int step = 1;; step *= 2) {
            const int probe = first + step;
            if (probe > to) break;
            if (columnOf(probe) != column) {
                beyond = probe;
                break;
            }
            inside = probe;
            if (step > (to - first) / 2) break;
        }
        while (beyond - inside > 1) {
            const int middle = inside + (beyond - inside) / 2;
            if (columnOf(middle) == column)
                inside = middle;
            else
                beyond = middle;
        }
        return inside;
    };
    reduced.reserve(4 * static_cast<int>(std::abs(xMap.p2() - xMap.p1()) + 2));
    for (int first = from; first <= to;) {
        const int last = lastOfColumn(first);
        // The first lowest and highest value, as a point by point walk would keep them.
        int lowest = first;
        int highest = first;
        double low = yAt(first);
        double high = low;
        for (int k = first + 1; k <= last; ++k) {
            const double y = yAt(k);
            if (y < low) {
                low = y;
                lowest = k;
            }
            if (y > high) {
                high = y;
                highest = k;
            }
        }
        // The extremes in the order they occur, so the line runs as the data does.
        const int early = std::min(lowest, highest);
        const int late = std::max(lowest, highest);
        reduced += pixelOf(first);
        if (early != first) reduced += pixelOf(early);
        if (late != early && late != first) reduced += pixelOf(late);
        if (last != late && last != first) reduced += pixelOf(last);
        first = last + 1;
    }
    return reduced;
}

// The x and y arrays behind a series that keeps them as plain arrays (raw pointers handed to
// setRawSamples, or the vectors setSamples copied), so that a pass over them costs no virtual
// call per point; false for any other series.
bool PlainArrays(const QwtSeriesData<QPointF>* series, const double*& xs, const double*& ys)
{
    if (const auto* raw = dynamic_cast<const QwtCPointerData*>(series)) {
        xs = raw->xData();
        ys = raw->yData();
        return true;
    }
    if (const auto* copied = dynamic_cast<const QwtPointArrayData*>(series)) {
        xs = copied->xData().constData();
        ys = copied->yData().constData();
        return true;
    }
    return false;
}

}  // namespace

bool ReducedPlotCurve::ReductionKey::operator==(const ReductionKey& other) const
{
    return maps == other.maps && from == other.from && to == other.to && round == other.round;
}

ReducedPlotCurve::ReducedPlotCurve(const QString& title) : QwtPlotCurve(title) {}

void ReducedPlotCurve::SetReductionEnabled(bool on)
{
    m_reductionEnabled = on;
    ForgetReduction();
}

void ReducedPlotCurve::ForgetReduction() const
{
    m_haveReduction = false;
    m_reduction.clear();
}

void ReducedPlotCurve::dataChanged()
{
    m_rising = Rising::Unknown;
    ForgetReduction();
    QwtPlotCurve::dataChanged();
}

bool ReducedPlotCurve::XNeverFalls() const
{
    if (m_rising != Rising::Unknown) return m_rising == Rising::Yes;
    const QwtSeriesData<QPointF>* series = data();
    const auto size = static_cast<int>(series->size());
    bool rising = true;
    // Plain arrays are read directly: a million virtual calls would cost more than the drawing.
    // A value that is not a number is no order at all.
    const double* xs = nullptr;
    const double* ys = nullptr;
    if (PlainArrays(series, xs, ys)) {
        // In blocks without a branch per point, which the compiler can vectorise.
        constexpr int kBlock = 4096;
        for (int start = 1; start < size && rising; start += kBlock) {
            const int end = std::min(size, start + kBlock);
            bool falls = false;
            for (int k = start; k < end; ++k)
                falls |= !(xs[k] >= xs[k - 1]);
            rising = !falls;
        }
    } else {
        double previous = size > 0 ? series->sample(0).x() : 0.0;
        for (int k = 1; k < size && rising; ++k) {
            const double x = series->sample(static_cast<size_t>(k)).x();
            rising = x >= previous;
            previous = x;
        }
    }
    // Rising, the values in between are finite when both ends are: an infinite x has no pixel.
    if (size > 0 && (!std::isfinite(series->sample(0).x()) ||
                     !std::isfinite(series->sample(static_cast<size_t>(size - 1)).x())))
        rising = false;
    m_rising = rising ? Rising::Yes : Rising::No;
    return rising;
}

bool ReducedPlotCurve::IsReducible(const QwtScaleMap& xMap, int from, int to) const
{
    if (!m_reductionEnabled || style() != QwtPlotCurve::Lines) return false;
    if (from < 0 || to >= static_cast<int>(dataSize()) || from > to) return false;
    const int points = to - from + 1;
    const double columns = std::abs(xMap.p2() - xMap.p1()) + 1.0;
    return points >= kMinPointsPerColumn * columns && XNeverFalls();
}

QPolygonF ReducedPlotCurve::ReducedPoints(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                          int from, int to, bool round) const
{
    if (!IsReducible(xMap, from, to)) return QPolygonF();
    ReductionKey key;
    key.maps = ScaleMapsKey::Of(xMap, yMap);
    key.from = from;
    key.to = to;
    key.round = round;
    // A scale whose kind changed (linear, logarithmic) has other maps: never served from here.
    const bool linear = xMap.transformation() == nullptr && yMap.transformation() == nullptr;
    if (linear && m_haveReduction && m_reductionKey == key) return m_reduction;

    QPolygonF reduced;
    const QwtSeriesData<QPointF>* series = data();
    const double* xs = nullptr;
    const double* ys = nullptr;
    if (PlainArrays(series, xs, ys)) {
        reduced = ReduceColumns(
            xMap, yMap, from, to, round, [xs](int k) { return xs[k]; },
            [ys](int k) { return ys[k]; });
    } else {
        reduced = ReduceColumns(
            xMap, yMap, from, to, round,
            [series](int k) { return series->sample(static_cast<size_t>(k)).x(); },
            [series](int k) { return series->sample(static_cast<size_t>(k)).y(); });
    }
    m_haveReduction = linear;
    m_reductionKey = key;
    m_reduction = linear ? reduced : QPolygonF();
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

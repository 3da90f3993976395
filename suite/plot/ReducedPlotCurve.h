#pragma once
// A curve that draws many points fast: per pixel column it draws only the first, the lowest,
// the highest and the last point, which paints the same pixels as every point would. It needs
// x values that never fall (both plots' time axes rise); otherwise, and when there are too few
// points to gain anything, it draws every point. Symbols are drawn at the points it keeps.
//
// The data is whatever the caller hands to setRawSamples (no copy) or setSamples; the
// reduction only changes what reaches the painter.
#include <QPolygonF>
#include <qwt_plot_curve.h>

class ReducedPlotCurve : public QwtPlotCurve
{
public:
    // Below this many points per pixel column there is nothing to gain.
    static constexpr int kMinPointsPerColumn = 2;

    explicit ReducedPlotCurve(const QString& title = QString());

    // Switched off, the curve draws like its base class (for comparisons).
    void SetReductionEnabled(bool on) { m_reductionEnabled = on; }
    bool IsReductionEnabled() const { return m_reductionEnabled; }

    // The points from..to in canvas pixels, reduced to first, minimum, maximum and last of
    // each pixel column, in x order; empty when the points cannot be reduced. With round, the
    // pixels are whole numbers, as the base class aligns them for a painter without
    // anti-aliasing.
    QPolygonF ReducedPoints(const QwtScaleMap& xMap, const QwtScaleMap& yMap, int from, int to,
                            bool round = false) const;

protected:
    void drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                   const QRectF& canvasRect, int from, int to) const override;
    void drawSymbols(QPainter* painter, const QwtSymbol& symbol, const QwtScaleMap& xMap,
                     const QwtScaleMap& yMap, const QRectF& canvasRect, int from,
                     int to) const override;

private:
    bool IsReducible(const QwtScaleMap& xMap, int from, int to) const;

    bool m_reductionEnabled = true;
};

/*
 * Measures in canvas pixels by mapping the marker's value through the maps of its own axes, so the
 * grab range stays the same at any zoom.
 */
#include "plot/MarkerHit.h"

#include <cmath>
#include <qwt_plot.h>
#include <qwt_scale_map.h>

namespace MarkerHit {

double Distance(const QwtPlot& plot, const QwtPlotMarker& marker, const QPointF& pos)
{
    const QwtScaleMap xMap = plot.canvasMap(marker.xAxis());
    const QwtScaleMap yMap = plot.canvasMap(marker.yAxis());
    const double x = xMap.transform(marker.xValue());
    const double y = yMap.transform(marker.yValue());
    switch (marker.lineStyle()) {
    case QwtPlotMarker::VLine:
        return std::abs(pos.x() - x);
    case QwtPlotMarker::HLine:
        return std::abs(pos.y() - y);
    default:
        return std::hypot(pos.x() - x, pos.y() - y);
    }
}

bool IsHit(const QwtPlot& plot, const QwtPlotMarker& marker, const QPointF& pos, double grabPixels)
{
    // The limit itself counts: a point marker 3 across and 4 down is 5 away and still hit at 5.
    return Distance(plot, marker, pos) <= grabPixels;
}

}  // namespace MarkerHit

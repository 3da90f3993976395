#pragma once
// How far a mouse position lies from a plot marker, in pixels, so that a plot can tell
// whether a press grabs the marker (the Scope grabs within 5 pixels, the Tuner within 4).
#include <QPointF>
#include <qwt_plot_marker.h>

class QwtPlot;

namespace MarkerHit {

// Grab distances of the two plots.
constexpr double kScopeGrabPixels = 5.0;
constexpr double kTunerGrabPixels = 4.0;

// Pixel distance between the marker and pos (canvas pixels): horizontal distance for a
// vertical line, vertical distance for a horizontal line, straight-line distance for a point
// (a marker of any other style counts as a point).
double Distance(const QwtPlot& plot, const QwtPlotMarker& marker, const QPointF& pos);

// True when pos lies within grabPixels of the marker.
bool IsHit(const QwtPlot& plot, const QwtPlotMarker& marker, const QPointF& pos, double grabPixels);

}  // namespace MarkerHit

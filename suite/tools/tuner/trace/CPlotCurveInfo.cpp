/*
 * Draws one trace and its comparison overlay by turning sample values into plot units. New data, a
 * placement, a zoom or a wheel step changes the minimum, the multiplier or the marker position,
 * and OnReMapPlot then rebuilds the curves from the raw values kept here. Marker position and
 * offset describe the same mapping from two sides, and OffsetFromMarker and MarkerFromOffset
 * derive one from the other. Apart from OnChangeMultiplier, the methods leave the replot to their
 * caller.
 */
#include "tools/tuner/trace/CPlotCurveInfo.h"

#include "plot/CachedPlotCurve.h"

#include <QPen>
#include <algorithm>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

namespace {

// The colour belongs to the QwtText, so a new label has to be given it again. Six significant
// digits: 1234567 reads 1.23457e+06.
QwtText MinimumLabel(double minValue, const QColor& color)
{
    QwtText text(QString::number(minValue, 'g', 6));
    text.setColor(color);
    return text;
}

}  // namespace

CPlotCurveInfo::CPlotCurveInfo(QwtPlot* plot, const QColor& color, QObject* parent)
    : QObject(parent), m_plot(plot), m_color(color), m_liveCurve(new CachedPlotCurve()),
      m_overlayCurve(new CachedPlotCurve()), m_minMarker(new QwtPlotMarker())
{
    m_liveCurve->setPen(QPen(color, kPenWidth, Qt::SolidLine));
    m_overlayCurve->setPen(QPen(color, kPenWidth, Qt::DotLine));
    m_minMarker->setLineStyle(QwtPlotMarker::HLine);
    m_minMarker->setLinePen(QPen(color));
    m_minMarker->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_minMarker->setYValue(0.0);
    m_minMarker->setLabel(MinimumLabel(m_minValue, m_color));
    if (m_plot) {
        m_liveCurve->attach(m_plot);
        m_overlayCurve->attach(m_plot);
        m_minMarker->attach(m_plot);
    }
}

// The plot must still exist here: a plot destroyed first would delete the items attached to it,
// and the deletes below would free them twice.
CPlotCurveInfo::~CPlotCurveInfo()
{
    // detach() before delete: the plot must not keep pointers to items it no longer has.
    m_liveCurve->detach();
    m_overlayCurve->detach();
    m_minMarker->detach();
    delete m_liveCurve;
    delete m_overlayCurve;
    delete m_minMarker;
}

double CPlotCurveInfo::MarkerPosition() const
{
    return m_minMarker->yValue();
}

void CPlotCurveInfo::SetMarkerPosition(double position)
{
    m_minMarker->setYValue(position);
}

// Works out the value at plot position 0. With minimum 200, marker -500 and multiplier 50 the
// offset is 200 + 250 = 450, and ValueAt(-500) gives -250 + 450 = 200 again.
void CPlotCurveInfo::OffsetFromMarker()
{
    m_offset = m_minValue - MarkerPosition() / kUnitsPerMultiplier * m_multiplier;
}

// The inverse of OffsetFromMarker: minimum 200, offset 450 and multiplier 50 put the marker back
// at -500. The multiplier must not be 0.
void CPlotCurveInfo::MarkerFromOffset()
{
    SetMarkerPosition((m_minValue - m_offset) / m_multiplier * kUnitsPerMultiplier);
}

double CPlotCurveInfo::PlotYOf(double value) const
{
    return (value - m_minValue) / m_multiplier * kUnitsPerMultiplier + MarkerPosition();
}

// count must not exceed the length of values; nothing here checks it, and OnReMapPlot passes the
// shorter of the two array lengths.
QVector<double> CPlotCurveInfo::MapValues(const QVector<double>& values, int count) const
{
    QVector<double> mapped(count);
    const double marker = MarkerPosition();
    const double scale = kUnitsPerMultiplier / m_multiplier;
    // Through plain pointers: indexing a vector that may be shared checks for a copy each time.
    const double* from = values.constData();
    double* to = mapped.data();
    for (int i = 0; i < count; ++i)
        to[i] = (from[i] - m_minValue) * scale + marker;
    return mapped;
}

void CPlotCurveInfo::OnReMapPlot()
{
    m_minMarker->setLabel(MinimumLabel(m_minValue, m_color));
    const int liveCount = std::min(m_liveTimes.size(), m_liveValues.size());
    m_liveCurve->setSamples(m_liveTimes.mid(0, liveCount), MapValues(m_liveValues, liveCount));
    // The overlay is handed over again only when it lands elsewhere: new samples would make
    // its curve reduce and draw it afresh, which a new run often does not call for (a step
    // profile keeps its minimum and its multiplier from run to run).
    const OverlayMapping mapping{m_minValue, m_multiplier, MarkerPosition()};
    if (m_overlayMapping && *m_overlayMapping == mapping) return;
    const int overlayCount = std::min(m_overlayTimes.size(), m_overlayValues.size());
    m_overlayCurve->setSamples(m_overlayTimes.mid(0, overlayCount),
                               MapValues(m_overlayValues, overlayCount));
    m_overlayMapping = mapping;
}

bool CPlotCurveInfo::OverlayMapping::operator==(const OverlayMapping& other) const
{
    return minValue == other.minValue && multiplier == other.multiplier && marker == other.marker;
}

void CPlotCurveInfo::SetPlotData(const QVector<double>& times, const QVector<double>& values)
{
    if (times.isEmpty() || times.size() != values.size()) {
        m_liveTimes.clear();
        m_liveValues.clear();
        m_maxValue = 0.0;
        m_minValue = 0.0;
        return;
    }
    m_liveTimes = times;
    m_liveValues = values;
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    m_minValue = *low;
    m_maxValue = *high;
    OffsetFromMarker();
    OnReMapPlot();
    emit FireSetMaxLabel(QStringLiteral("Max=") + QString::number(m_maxValue, 'g', 6));
}

void CPlotCurveInfo::SetPlotData(const QVector<double>& times, const QVector<int>& values)
{
    QVector<double> real;
    real.reserve(values.size());
    for (int value : values)
        real.append(value);
    SetPlotData(times, real);
}

void CPlotCurveInfo::PlaceTrace(double position, double range)
{
    SetMarkerPosition(position);
    const double span = m_maxValue - m_minValue;
    // A span of 0 would make the multiplier 0, by which the mapping divides.
    if (span == 0.0) return;
    // With range 400 a span of 1000 gives 1000 / 4 = 250. A span of 1001 gives 250.25, raised to
    // 251, so the trace takes 398.8 units: rounding up keeps it inside the range, rounding down
    // would not.
    m_multiplier = span / (range / kUnitsPerMultiplier);
    if (span > kWholeMultiplierAboveSpan && m_multiplier != std::floor(m_multiplier))
        m_multiplier = std::floor(m_multiplier) + 1.0;
    OffsetFromMarker();
    emit FireSetMultiplier(m_multiplier);
    OnReMapPlot();
}

void CPlotCurveInfo::ZoomTrace(double low, double high)
{
    // Only the first of several zooms saves the scale, so UnZoom goes back to where the series
    // began.
    if (!m_zoomed) {
        m_savedOffset = m_offset;
        m_savedMultiplier = m_multiplier;
        m_zoomed = true;
    }
    const double a = ValueAt(low);
    const double b = ValueAt(high);
    // Multiplier 100, offset 0 and the band 0..500 give a = 0 and b = 500, so multiplier 25 and
    // offset 250: the band's middle goes to plot position 0, and 500 lies 10 multipliers above it
    // at 1000.
    m_multiplier = (b - a) / kZoomMultipliersHigh;
    m_offset = (a + b) / 2.0;
    // Before the signal: a receiver that calls OnChangeMultiplier derives the offset from the
    // marker, and with the old marker it would overwrite the offset just set.
    MarkerFromOffset();
    emit FireSetMultiplier(m_multiplier);
    OnReMapPlot();
}

void CPlotCurveInfo::UnZoom()
{
    if (!m_zoomed) return;
    m_offset = m_savedOffset;
    m_multiplier = m_savedMultiplier;
    MarkerFromOffset();
    m_zoomed = false;
    emit FireSetMultiplier(m_multiplier);
    OnReMapPlot();
}

void CPlotCurveInfo::ShiftTrace(double plotUnits)
{
    SetMarkerPosition(MarkerPosition() + plotUnits);
    OffsetFromMarker();
    OnReMapPlot();
}

void CPlotCurveInfo::StepMultiplier(int sign)
{
    if (sign == 0) return;
    // A tenth of the present multiplier, so up and down do not cancel: 100 grows to 110 and then
    // shrinks to 99.
    m_multiplier += kWheelStep * (sign > 0 ? 1.0 : -1.0) * m_multiplier;
    emit FireSetMultiplier(m_multiplier);
    OnReMapPlot();
}

void CPlotCurveInfo::CaptureOverlay()
{
    m_overlayTimes = m_liveTimes;
    m_overlayValues = m_liveValues;
    // Without the reset OnReMapPlot could find the mapping unchanged and leave the previous
    // overlay on the curve.
    m_overlayMapping.reset();
    OnReMapPlot();
}

void CPlotCurveInfo::LoadOverlay(const QVector<double>& times, const QVector<double>& values)
{
    if (times.isEmpty() || values.isEmpty()) return;
    // The 0 of an empty trace must not count as a sample: values from 5000 to 5200 would otherwise
    // span 0 to 5200.
    if (m_liveValues.isEmpty()) {
        m_maxValue = values.first();
        m_minValue = values.first();
    }
    for (double value : values) {
        m_maxValue = std::max(m_maxValue, value);
        m_minValue = std::min(m_minValue, value);
    }
    m_overlayTimes = times;
    m_overlayValues = values;
    m_overlayMapping.reset();
    OnReMapPlot();
}

std::optional<QPointF> CPlotCurveInfo::NearestPoint(double time) const
{
    const int count = std::min(m_liveTimes.size(), m_liveValues.size());
    if (count == 0) return std::nullopt;
    const auto point = [this](int i) { return QPointF(m_liveTimes.at(i), m_liveValues.at(i)); };
    if (time < m_liveTimes.first()) return point(0);
    if (time >= m_liveTimes.at(count - 1)) return point(count - 1);
    // The first sample at or after time; the times rise with the index.
    const auto end = m_liveTimes.cbegin() + count;
    const int later =
        static_cast<int>(std::lower_bound(m_liveTimes.cbegin(), end, time) - m_liveTimes.cbegin());
    if (m_liveTimes.at(later) == time || later == 0) return point(later);
    const int earlier = later - 1;
    // Samples at 10 and 20 are both 5 away from time 15, and the strict comparison then picks the
    // earlier one.
    const bool laterIsNearer = time - m_liveTimes.at(earlier) > m_liveTimes.at(later) - time;
    return point(laterIsNearer ? later : earlier);
}

void CPlotCurveInfo::GetPlotData(QVector<double>& times, QVector<double>& values) const
{
    times = m_liveTimes;
    values = m_liveValues;
}

void CPlotCurveInfo::GetOverlayData(QVector<double>& times, QVector<double>& values) const
{
    times = m_overlayTimes;
    values = m_overlayValues;
}

void CPlotCurveInfo::OnSetVisible(bool visible)
{
    m_liveCurve->setVisible(visible);
    m_minMarker->setVisible(visible);
}

void CPlotCurveInfo::OnSetOverlayVisible(bool visible)
{
    m_overlayCurve->setVisible(visible);
}

void CPlotCurveInfo::OnSetColor(QColor color)
{
    m_color = color;
    m_minMarker->setLinePen(QPen(color));
    m_minMarker->setLabel(MinimumLabel(m_minValue, m_color));
    for (CachedPlotCurve* curve : {m_liveCurve, m_overlayCurve}) {
        // Changing a copy of the pen keeps each curve's own width and line style, solid or dotted.
        QPen pen = curve->pen();
        pen.setColor(color);
        curve->setPen(pen);
    }
}

void CPlotCurveInfo::OnChangeMultiplier(double multiplier)
{
    m_multiplier = multiplier;
    OffsetFromMarker();
    OnReMapPlot();
    if (m_plot) m_plot->replot();
}

void CPlotCurveInfo::OnShowDataPoints(bool show)
{
    if (!show) {
        m_liveCurve->setSymbol(nullptr);
        return;
    }
    m_liveCurve->setSymbol(new QwtSymbol(QwtSymbol::XCross, QBrush(Qt::black), QPen(Qt::black),
                                         QSize(kPointSymbolSize, kPointSymbolSize)));
}

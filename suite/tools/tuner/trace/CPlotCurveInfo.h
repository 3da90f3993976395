#pragma once
// One trace of the Tuner's plot (RP, TP, TE or TT): its recorded samples, an overlay to compare
// them with, and the scale that places it in a band of its own. The plot has no value axis, so
// each trace maps a value v to the plot position
//   y(v) = (v - minValue) / multiplier * 100 + marker position,
// and a plot position y stands for the value y / 100 * multiplier + offset. The minimum marker
// is a horizontal line at the trace's smallest value; "Div:" beside the trace shows the
// multiplier (value units per 100 plot units).
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QVector>

#include <optional>

class CachedPlotCurve;
class QwtPlot;
class QwtPlotMarker;

class CPlotCurveInfo : public QObject
{
    Q_OBJECT

public:
    static constexpr double kPenWidth = 1.5;
    static constexpr double kInitialMultiplier = 100.0;
    // Plot units per step of the multiplier (100 units hold one multiplier of values).
    static constexpr double kUnitsPerMultiplier = 100.0;
    // A zoom spreads its band over the whole height: 2000 plot units are 20 multipliers.
    static constexpr double kZoomMultipliersHigh = 20.0;
    // Above this span a fractional multiplier is raised to the next whole one, so "Div:" reads
    // a round number.
    static constexpr double kWholeMultiplierAboveSpan = 10.0;
    static constexpr double kWheelStep = 0.1;
    static constexpr int kPointSymbolSize = 5;

    // The curves and the marker are attached to plot (when given) and taken off it again when
    // the trace is destroyed.
    CPlotCurveInfo(QwtPlot* plot, const QColor& color, QObject* parent = nullptr);
    ~CPlotCurveInfo() override;

    // New live data: kept when both arrays have one non-zero length, else the live data is
    // emptied (and minimum and maximum become 0).
    void SetPlotData(const QVector<double>& times, const QVector<double>& values);
    void SetPlotData(const QVector<double>& times, const QVector<int>& values);
    // Puts the minimum marker at position and scales the trace to span at most range plot units
    // upward from it; a flat trace keeps its multiplier.
    void PlaceTrace(double position, double range);
    // Maps the band low..high (plot units) onto the whole height; the first zoom keeps the
    // scale that UnZoom brings back.
    void ZoomTrace(double low, double high);
    void UnZoom();
    void ShiftTrace(double plotUnits);
    // One wheel step: the multiplier grows (sign +1) or shrinks (-1) by a tenth.
    void StepMultiplier(int sign);
    void CaptureOverlay();
    // Loaded samples as the overlay; they widen the trace's minimum and maximum so that a
    // placement fits both.
    void LoadOverlay(const QVector<double>& times, const QVector<double>& values);
    // The live sample nearest to time (none without live data); before the first sample the
    // first, at or after the last the last, a tie between two the earlier.
    std::optional<QPointF> NearestPoint(double time) const;
    void GetPlotData(QVector<double>& times, QVector<double>& values) const;
    void GetOverlayData(QVector<double>& times, QVector<double>& values) const;

    // The value that a plot position stands for, and the plot position of a value.
    double ValueAt(double plotY) const
    {
        return plotY / kUnitsPerMultiplier * m_multiplier + m_offset;
    }
    double PlotYOf(double value) const;

    double Multiplier() const { return m_multiplier; }
    double Offset() const { return m_offset; }
    double MinValue() const { return m_minValue; }
    double MaxValue() const { return m_maxValue; }
    double MarkerPosition() const;
    bool IsZoomed() const { return m_zoomed; }
    QColor Color() const { return m_color; }
    const CachedPlotCurve* LiveCurve() const { return m_liveCurve; }
    const CachedPlotCurve* OverlayCurve() const { return m_overlayCurve; }
    const QwtPlotMarker* MinimumMarker() const { return m_minMarker; }

signals:
    void FireSetMultiplier(double multiplier);
    void FireSetMaxLabel(QString text);

public slots:
    // The live curve and the minimum marker (the overlay has its own switch).
    void OnSetVisible(bool visible);
    void OnSetOverlayVisible(bool visible);
    void OnSetColor(QColor color);
    // The "Div:" box's value: the trace is rescaled about its minimum marker.
    void OnChangeMultiplier(double multiplier);
    void OnShowDataPoints(bool show);
    void OnReMapPlot();

private:
    // What the overlay's curve was last mapped with: equal values give equal plot positions.
    struct OverlayMapping {
        double minValue = 0.0;
        double multiplier = 0.0;
        double marker = 0.0;
        bool operator==(const OverlayMapping& other) const;
    };

    void SetMarkerPosition(double position);
    void OffsetFromMarker();
    void MarkerFromOffset();
    QVector<double> MapValues(const QVector<double>& values, int count) const;

    QwtPlot* m_plot;
    QColor m_color;
    double m_savedOffset = 0.0;
    double m_savedMultiplier = 0.0;
    double m_multiplier = kInitialMultiplier;
    double m_offset = 0.0;
    QVector<double> m_liveTimes;
    QVector<double> m_liveValues;
    double m_maxValue = 0.0;
    double m_minValue = 0.0;
    QVector<double> m_overlayTimes;
    QVector<double> m_overlayValues;
    std::optional<OverlayMapping> m_overlayMapping;  // none: the overlay's curve is out of date
    // Both curves change only with new data, a capture, a load or a new place or scale; in
    // between (cursor drags, read-outs, the other traces' changes) each redraw copies their
    // pictures instead of stroking them again (the overlay's dotted line most of all).
    CachedPlotCurve* m_liveCurve;     // owned; attached to m_plot
    CachedPlotCurve* m_overlayCurve;  // owned; attached to m_plot
    QwtPlotMarker* m_minMarker;       // owned; attached to m_plot
    bool m_zoomed = false;
};

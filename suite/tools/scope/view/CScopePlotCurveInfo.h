#pragma once
// One plotted operand: its own copy of the captured samples, its vertical scale (division and
// offset), its display switches (d/dt, AC coupling, visibility, colour), the curve that draws
// it and its zero marker. Samples are mapped into the scope plot's fixed coordinates: x runs
// 0..2000 over the time window, y -1000..1000, 100 plot units per division:
//   y(v) = (v - offset) / division * 100, clamped to +-kFarOff.
// The point arrays belong to this object and are handed to the curve without copying.
#include "data/catalogue/ControllerInfo.h"
#include "data/records/RecordChannelBuffer.h"
#include <QColor>
#include <QObject>
#include <QString>
#include <vector>

class FrameDataSource;
class QwtPlot;
class QwtPlotMarker;
class ReducedPlotCurve;

class CScopePlotCurveInfo : public QObject
{
    Q_OBJECT

public:
    // Plot x of the window's start and end.
    static constexpr double kPlotWidth = 2000.0;
    // Plot units per division.
    static constexpr double kUnitsPerDivision = 100.0;
    // Samples this far outside the window (plot x) are neither converted nor drawn.
    static constexpr double kSkipBelowX = -3000.0;
    static constexpr double kStopAboveX = 5000.0;
    // Values off the screen are drawn here, not at their true height.
    static constexpr double kFarOff = 4000.0;
    // Plot x of the zero marker, left of the window.
    static constexpr double kZeroMarkerX = -5.0;
    static constexpr int kZeroMarkerSize = 8;
    static constexpr double kPenWidth = 1.5;
    // Samples the curve's buffer holds before the first snapshot.
    static constexpr int kInitialCapacity = 1000;
    static constexpr double kInitialWindowSpan = 2048.0;
    // Division of a value zoom onto a single value, and of an auto scale without a range.
    static constexpr double kDefaultDivision = 100.0;
    static constexpr double kSmallestAutoDivision = 0.1;
    // A value zoom spreads its range over this many divisions.
    static constexpr double kDivisionsHigh = 20.0;

    CScopePlotCurveInfo(int plotId, const QString& key, FrameDataSource* row, int windowId,
                        QwtPlot* plot, const QColor& color);
    ~CScopePlotCurveInfo() override;

    const QString& Key() const { return key; }
    const QString& SourceLabel() const { return sourceLabel; }
    DataRecordField Field() const { return buffer.field; }
    void SetSourceLabel(const QString& label) { sourceLabel = label; }

    void SetDeviceAndField(const ControllerInfo& info, const DataRecordField& field);
    // The value of sample index as the curve shows it; 0 out of range.
    double SampleValue(int index) const;
    // Plot y of a value (never NaN or infinite).
    double PlotY(double value) const;
    // Plot y of the value 0, where the zero marker sits.
    double ZeroMarkerY() const;
    void RebuildPlotData();
    void SetTimeWindow(double start, double span);
    void ShiftBy(double plotUnits);
    void AutoScale(double bandBottom, double bandHeight);
    void ZoomValueRange(double low, double high);
    void UnZoomValue();
    void StepDivisionAt(int steps, double anchorY);

    int PointsPlotted() const { return pointsPlotted; }
    const double* XData() const { return xData.data(); }
    const double* YData() const { return yData.data(); }
    int ArrayCapacity() const { return static_cast<int>(xData.size()); }
    QColor Color() const { return color; }

    // Read by the scope plot.
    ControllerInfo controller;   // its analog-resolution flag decides conversions
    double savedDivision = 0.0;  // kept by the first value zoom
    double savedOffset = 0.0;
    QString sourceLabel;  // the connection's display text
    int windowId = -1;
    QString key;
    int plotId = -1;
    RecordChannelBuffer buffer;  // the curve's own copy of the samples
    double windowStart = 0.0;    // sample times at x 0 and x 2000
    double windowSpan = kInitialWindowSpan;
    FrameDataSource* row = nullptr;       // null once the row is gone
    ReducedPlotCurve* curve = nullptr;    // owned
    QwtPlotMarker* zeroMarker = nullptr;  // owned
    double offset = 0.0;                  // the value on the centre line
    double division = 1.0;                // value units per division
    double tick = 0.0;
    bool derivative = false;  // d/dt
    bool acCoupling = false;
    bool behaviorMode = false;
    bool zoomed = false;

signals:
    void FirePlotChanged();
    void FireChannelSettingChanged(int windowId, QString key, int plotId);
    void FireEnableRunningAvg(int windowId, QString key, int plotId, bool on);
    void FirePlotRateOfChange(int windowId, QString key, int plotId, bool on);

public slots:
    void OnSetVisible(bool visible);
    void OnSetColor(const QColor& newColor);
    void OnSetACCoupling(bool on);
    void OnSetBehaviorMode(bool on);
    void OnPlotRateOfChange(bool on);
    void OnDivsionChanged(double value);
    void OnRefValueChanged(double value);

private:
    void ApplyMarkerSymbol();
    void MoveZeroMarker();
    // The row's boxes show division and offset, without notification.
    void ShowScaleInRow();
    // Plot x of a sample time.
    double PlotX(int time) const;
    void HandArraysToCurve();

    QColor color;
    std::vector<double> xData;
    std::vector<double> yData;
    int pointsPlotted = 0;
    QwtPlot* plot = nullptr;
};

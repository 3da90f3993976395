/*
 * Turns one operand's samples into the points its curve draws and keeps curve, zero marker and row
 * in agreement. Samples pass through SampleReader, which picks plain value, derivative or
 * AC-coupled value, then through PlotXOf and PlotYOf into two arrays that the curve reads in
 * place. ShiftBy and the slots for rate, coupling, division and reference rebuild the points and
 * emit FirePlotChanged themselves. AutoScale, the value zoom and StepDivisionAt change just the
 * scale and the marker, so their caller must run RebuildPlotData afterwards.
 */
#include "tools/scope/view/CScopePlotCurveInfo.h"

#include "plot/ReducedPlotCurve.h"
#include "tools/scope/view/FrameDataSource.h"
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>

CScopePlotCurveInfo::CScopePlotCurveInfo(int plotId_, const QString& key_, FrameDataSource* row_,
                                         int windowId_, QwtPlot* plot_, const QColor& color_)
    : windowId(windowId_), key(key_), plotId(plotId_), row(row_), color(color_), plot(plot_)
{
    buffer.Init(plotId, key, kInitialCapacity, DataRecordField());

    curve = new ReducedPlotCurve(key);
    curve->setStyle(QwtPlotCurve::Lines);
    curve->setPen(QPen(color, kPenWidth));
    zeroMarker = new QwtPlotMarker;
    ApplyMarkerSymbol();
    zeroMarker->setXValue(kZeroMarkerX);
    if (plot != nullptr) {
        curve->attach(plot);
        zeroMarker->attach(plot);
        plot->replot();
    }
    MoveZeroMarker();
    RebuildPlotData();
    emit FirePlotChanged();
    if (row == nullptr) return;
    row->SetOffset(0.0, false);
    connect(row, &FrameDataSource::FireChangeColor, this, &CScopePlotCurveInfo::OnSetColor);
    connect(row, &FrameDataSource::FireSetPlotVisible, this, &CScopePlotCurveInfo::OnSetVisible);
    connect(row, &FrameDataSource::FirePlotRate, this, &CScopePlotCurveInfo::OnPlotRateOfChange);
    connect(row, &FrameDataSource::FireDivChanged, this, &CScopePlotCurveInfo::OnDivsionChanged);
    connect(row, &FrameDataSource::FireRefChanged, this, &CScopePlotCurveInfo::OnRefValueChanged);
}

CScopePlotCurveInfo::~CScopePlotCurveInfo()
{
    // The row must still exist here or have been set to null beforehand, as DeleteSource in the
    // form does.
    if (row != nullptr) row->disconnect(this);
    curve->detach();
    delete curve;
    zeroMarker->detach();
    delete zeroMarker;
    buffer.Release();
}

void CScopePlotCurveInfo::SetDeviceAndField(const ControllerInfo& info,
                                            const DataRecordField& field)
{
    controller = info;
    buffer.UpdateField(plotId, key, field);
}

namespace {

// The value of one sample as a curve shows it. Made once for a whole rebuild, and local to
// this file so that the compiler keeps it inside the loop over every sample.
struct SampleReader {
    const DataRecordField& field;
    bool rangeFlag;  // the controller's analog-resolution flag
    bool acCoupling;
    bool derivative;
    double average;  // scaled, subtracted under AC coupling

    double operator()(const RecordSample& sample) const
    {
        // Coupling is tested first, so it wins when both switches are on.
        if (acCoupling) return field.ToNumber(rangeFlag, sample.value) - average;
        if (derivative) return field.Scale(rangeFlag, sample.derivative);
        return field.ToNumber(rangeFlag, sample.value);
    }
};

// The reader refers to the buffer's field rather than copying it, so the buffer must outlive it.
// The running average is raw and is scaled once here.
SampleReader ReaderOf(const RecordChannelBuffer& buffer, bool rangeFlag, bool acCoupling,
                      bool derivative)
{
    const double average = buffer.filterEnabled ? buffer.filteredValue : 0.0;
    return SampleReader{buffer.field, rangeFlag, acCoupling, derivative,
                        acCoupling ? buffer.field.Scale(rangeFlag, average) : 0.0};
}

// Plot y of a value at an offset and a division, never NaN or infinite.
double PlotYOf(double value, double offset, double division)
{
    const double above = value - offset;
    if (division == 0.0 || !std::isfinite(above)) {
        // No scale to draw by: everything off the screen on its side.
        if (above > 0.0) return CScopePlotCurveInfo::kFarOff;
        if (above < 0.0) return -CScopePlotCurveInfo::kFarOff;
        return 0.0;
    }
    // At offset 100 and division 50 a value of 150 gives 100, one division above the centre.
    const double y = above / division * CScopePlotCurveInfo::kUnitsPerDivision;
    // The difference is finite here, so NaN can come from a NaN division; std::clamp would let it
    // through.
    if (std::isnan(y)) return 0.0;
    return std::clamp(y, -CScopePlotCurveInfo::kFarOff, CScopePlotCurveInfo::kFarOff);
}

// The span must not be 0, which callers check first. With start 0 and span 2048, time 512 lands at
// x 500.
double PlotXOf(int time, double windowStart, double windowSpan)
{
    return (time - windowStart) / windowSpan * CScopePlotCurveInfo::kPlotWidth;
}

}  // namespace

double CScopePlotCurveInfo::SampleValue(int index) const
{
    if (index < 0 || index >= buffer.count || !buffer.HasStorage()) return 0.0;
    return ReaderOf(buffer, controller.oldFirmware, acCoupling, derivative)(buffer.samples[index]);
}

double CScopePlotCurveInfo::PlotY(double value) const
{
    return PlotYOf(value, offset, division);
}

double CScopePlotCurveInfo::ZeroMarkerY() const
{
    // Unlike PlotY this is not clamped: OnDivsionChanged works the offset back from the marker's
    // height, and a clamped height would give a wrong offset.
    if (division == 0.0) return PlotY(0.0);
    return -offset / division * kUnitsPerDivision;
}

double CScopePlotCurveInfo::PlotX(int time) const
{
    return PlotXOf(time, windowStart, windowSpan);
}

void CScopePlotCurveInfo::HandArraysToCurve()
{
    // The curve keeps these pointers, so this must follow every change to the arrays or the point
    // count.
    curve->setRawSamples(xData.data(), yData.data(), pointsPlotted);
}

void CScopePlotCurveInfo::RebuildPlotData()
{
    pointsPlotted = 0;
    // The arrays get their size in SetTimeWindow; until then the capacity is 0 and an empty curve
    // is handed over.
    const int capacity = ArrayCapacity();
    if (buffer.HasStorage() && windowSpan != 0.0) {
        const SampleReader valueOf =
            ReaderOf(buffer, controller.oldFirmware, acCoupling, derivative);
        const RecordSample* samples = buffer.samples.get();
        double* xs = xData.data();
        double* ys = yData.data();
        for (int k = 0; k < buffer.count && pointsPlotted < capacity; ++k) {
            const double x = PlotXOf(samples[k].time, windowStart, windowSpan);
            // Points somewhat outside the window are kept so that lines run in from the edges. The
            // break relies on samples being in ascending time.
            if (x < kSkipBelowX) continue;
            if (x > kStopAboveX) break;
            xs[pointsPlotted] = x;
            ys[pointsPlotted] = PlotYOf(valueOf(samples[k]), offset, division);
            ++pointsPlotted;
        }
    }
    HandArraysToCurve();
}

void CScopePlotCurveInfo::SetTimeWindow(double start, double span)
{
    windowStart = start;
    windowSpan = span;
    if (buffer.count <= 0) return;
    // The arrays grow but do not shrink; with fewer samples than room, pointsPlotted says how much
    // of them is drawn.
    if (buffer.count > ArrayCapacity()) {
        // The curve must not draw from arrays that are being replaced.
        pointsPlotted = 0;
        curve->setRawSamples(nullptr, nullptr, 0);
        // The arrays hold exactly the sample count; their storage is taken once for all the
        // buffer can hold, since a filling buffer grows with every snapshot and fresh memory
        // for millions of points costs more than the frame it is drawn in.
        const auto room = static_cast<size_t>(std::max(buffer.count, buffer.capacity));
        xData.reserve(room);
        yData.reserve(room);
        xData.assign(static_cast<size_t>(buffer.count), 0.0);
        yData.assign(static_cast<size_t>(buffer.count), 0.0);
    }
    RebuildPlotData();
}

void CScopePlotCurveInfo::ApplyMarkerSymbol()
{
    zeroMarker->setSymbol(new QwtSymbol(QwtSymbol::RTriangle, QBrush(color), QPen(color),
                                        QSize(kZeroMarkerSize, kZeroMarkerSize)));
}

void CScopePlotCurveInfo::MoveZeroMarker()
{
    zeroMarker->setYValue(ZeroMarkerY());
}

void CScopePlotCurveInfo::ShowScaleInRow()
{
    if (row == nullptr) return;
    row->SetDivision(division, false);
    row->SetOffset(offset, false);
}

void CScopePlotCurveInfo::ShiftBy(double plotUnits)
{
    // Moving the curve up lowers the value on the centre line: 50 units up at division 10 takes 5
    // off the offset.
    offset -= plotUnits / kUnitsPerDivision * division;
    if (row != nullptr) row->SetOffset(offset, false);
    MoveZeroMarker();
    RebuildPlotData();
    emit FirePlotChanged();
}

void CScopePlotCurveInfo::AutoScale(double bandBottom, double bandHeight)
{
    if (!(bandHeight > 0.0)) return;
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    bool visible = false;
    if (buffer.HasStorage() && windowSpan != 0.0) {
        for (int k = 0; k < buffer.count; ++k) {
            const double x = PlotX(buffer.samples[k].time);
            if (x < kSkipBelowX) continue;
            if (x > kStopAboveX) break;
            const double value = SampleValue(k);
            low = std::min(low, value);
            high = std::max(high, value);
            visible = true;
        }
    }
    double newDivision = kDefaultDivision;
    if (visible && high != low) {
        // Rounding up keeps the range inside the band: 0 to 45 in a band 1000 high needs 4.5 and
        // gets 5. A flat curve keeps the default division and sits on the band's bottom.
        newDivision = (high - low) / bandHeight * kUnitsPerDivision;
        if (newDivision > 1.0) newDivision = std::ceil(newDivision);
    } else if (!visible) {
        low = 0.0;
    }
    newDivision = std::max(newDivision, kSmallestAutoDivision);
    offset = low - newDivision * bandBottom / kUnitsPerDivision;
    division = newDivision;
    ShowScaleInRow();
    MoveZeroMarker();
}

void CScopePlotCurveInfo::ZoomValueRange(double low, double high)
{
    // A zoom within a zoom leaves the saved scale alone, so UnZoomValue returns to the one before
    // the first. A range of 0 to 40 becomes division 2 around offset 20.
    if (!zoomed) {
        savedDivision = division;
        savedOffset = offset;
    }
    division = high == low ? kDefaultDivision : (high - low) / kDivisionsHigh;
    offset = (low + high) / 2.0;
    ShowScaleInRow();
    MoveZeroMarker();
    zoomed = true;
}

void CScopePlotCurveInfo::UnZoomValue()
{
    if (!zoomed) return;
    division = savedDivision;
    offset = savedOffset;
    ShowScaleInRow();
    MoveZeroMarker();
    zoomed = false;
}

void CScopePlotCurveInfo::StepDivisionAt(int steps, double anchorY)
{
    if (row == nullptr) return;
    // The value under anchorY stays in place: at height 200, division 10 and offset 0 it is 20,
    // and a new division of 20 needs offset -20.
    const double anchored = anchorY / kUnitsPerDivision * division + offset;
    row->StepDivision(steps);
    division = row->Division();
    offset = anchored - division * anchorY / kUnitsPerDivision;
    row->SetOffset(offset, false);
    MoveZeroMarker();
}

void CScopePlotCurveInfo::OnSetVisible(bool visible)
{
    curve->setVisible(visible);
    zeroMarker->setVisible(visible);
    emit FirePlotChanged();
}

void CScopePlotCurveInfo::OnSetColor(const QColor& newColor)
{
    color = newColor;
    ApplyMarkerSymbol();
    QPen pen = curve->pen();
    pen.setColor(newColor);
    curve->setPen(pen);
    emit FirePlotChanged();
}

void CScopePlotCurveInfo::OnSetACCoupling(bool on)
{
    acCoupling = on;
    if (on) {
        // Turning coupling on ends the rate display; turning it off leaves the rate as it is,
        // which ApplyCurveSettingsText relies on.
        derivative = false;
        if (row != nullptr) row->SetRateOfChange(false);
    }
    RebuildPlotData();
    emit FirePlotChanged();
    emit FireEnableRunningAvg(windowId, key, plotId, on);
}

void CScopePlotCurveInfo::OnSetBehaviorMode(bool /*on*/) {}

void CScopePlotCurveInfo::OnPlotRateOfChange(bool on)
{
    if (row == nullptr) return;
    derivative = on;
    row->SetRateOfChange(on);
    RebuildPlotData();
    emit FirePlotChanged();
    emit FirePlotRateOfChange(windowId, key, plotId, on);
}

void CScopePlotCurveInfo::OnDivsionChanged(double /*value*/)
{
    if (row == nullptr) return;
    // The marker needs no move afterwards, as its height is what stays. A marker at 500 with the
    // division going from 10 to 20 takes the offset from -50 to -100.
    const double markerY = zeroMarker->yValue();
    division = row->Division();
    // The value 0 stays where it was on the screen.
    offset = -markerY / kUnitsPerDivision * division;
    row->SetOffset(offset, false);
    RebuildPlotData();
    emit FirePlotChanged();
    emit FireChannelSettingChanged(windowId, key, plotId);
}

void CScopePlotCurveInfo::OnRefValueChanged(double /*value*/)
{
    if (row == nullptr) return;
    // The box counts the other way: 5 in it gives offset -5, which lifts the value 0 above the
    // centre line.
    offset = -row->OffsetBoxValue();
    MoveZeroMarker();
    RebuildPlotData();
    emit FirePlotChanged();
    emit FireChannelSettingChanged(windowId, key, plotId);
}

/*
 * Declares the widget that gathers curves from several connection windows on one canvas with fixed
 * coordinates. Curves live in the four entries of m_slots, and callers name them by window id, key
 * and plot id. Data, device information and trigger values come in through public methods, while
 * changes made by the user leave as Fire signals. The selected curve, the zoom state, the time
 * base and the last trigger values are shared by the slots and helpers, so a change to one of them
 * usually has to be followed by redrawing what depends on it.
 */
#pragma once
// The Scope's display: the plot with its grid, two time cursors, two value cursors and the
// trigger line and point; the time base ("Time Scale (ms)"); the "Advanced Options" panel of the
// selected curve; and up to four source groups, one per connection window, holding the rows of
// that window's operands. It is the drop target of the Source tool's drag text and asks the tool
// window to add each dropped map item; it knows nothing of acquisition: the tool window feeds it
// copies of the capture buffers.
//
// Plot coordinates: x 0..2000, y -1000..1000, 100 units per division; the axes never rescale.
// GUI thread only.
#include "data/catalogue/ControllerInfo.h"
#include "data/records/DataRecordField.h"
#include "data/records/RecordChannelBuffer.h"
#include "framework/ConnectionStatus.h"
#include "tools/scope/view/ScopePlotEntry.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <array>
#include <memory>

class CScopeDivision;
class CScopePlotCurveInfo;
class FlowLayout;
class QFrame;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QToolButton;
class QWheelEvent;
class QwtPlot;
class QwtPlotGrid;
class QwtPlotMarker;
class RectZoomPicker;
namespace Ui {
class FormScopePlot;
}

using ChannelBufferPointers = QList<RecordChannelBuffer*>;

class FormScopePlot : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSlotCount = 4;
    static constexpr int kPlotIdCount = 256;
    static constexpr int kColorCount = 8;
    // Must stay kUnitsPerDivision times kDivisionsAcross: 100 * 20 = 2000. The half height of 1000
    // gives ten divisions above zero and ten below.
    static constexpr double kPlotWidth = 2000.0;
    static constexpr double kPlotHalfHeight = 1000.0;
    static constexpr double kUnitsPerDivision = 100.0;
    static constexpr double kDivisionsAcross = 20.0;
    // In milliseconds. Spread over 20 divisions this is 100 ms per division, so at the default
    // time base and without zoom one plot unit is one millisecond.
    static constexpr double kDefaultTotalTime = 2000.0;
    static constexpr double kDefaultTm = 1000.0;
    static constexpr double kSamplesPerTm = 1024.0;
    // The cursor positions lie half a division (50 units) inside the plot's edges: 0 + 50, 2000 -
    // 50, -1000 + 50 and 1000 - 50. They have to move along if the plot's size constants change.
    static constexpr double kLeftCursorX = 50.0;
    static constexpr double kRightCursorX = 1950.0;
    static constexpr double kLowerCursorY = -950.0;
    static constexpr double kUpperCursorY = 950.0;
    static constexpr double kGrabPixels = 5.0;
    // Qt counts wheel rotation in eighths of a degree; a usual notch of 15 degrees is therefore 15
    // * 8 = 120. Finer wheels and touchpads send smaller steps.
    static constexpr int kWheelNotch = 120;
    // Display options of the panel, as the field's permitted bits.
    static constexpr int kCustomValueOption = 128;

    // The markers, in the order a press looks for them.
    enum Marker {
        MarkerLeftTime = 0,
        MarkerRightTime,
        MarkerLowerValue,
        MarkerUpperValue,
        MarkerTriggerPoint,
        MarkerTriggerLine,
        // Sizes m_markers, whose entries are indexed by the values above. A new marker goes before
        // this line, and its place also decides which marker wins when several are within reach of
        // a press.
        MarkerCount
    };

    explicit FormScopePlot(QWidget* parent = nullptr);
    // Defined in the source file, because m_ui's deleter needs the complete Ui class, which is
    // only forward declared here.
    ~FormScopePlot() override;

    // The caller has to look at plotId in the returned entry: -1 means that the source was refused
    // and there is no curve to address later.
    ScopePlotEntry AddDataSource(int windowId, const QString& key, const ControllerInfo& info,
                                 const DataRecordField& field, const QString& sourceLabel);
    QList<ScopePlotEntry> PlotEntries() const;
    ScopePlotRef SelectedPlot() const;
    void SelectPlot(const ScopePlotRef& ref);
    QString CurveSettingsText(int windowId, const QString& key, int plotId) const;
    DataRecordField ApplyCurveSettingsText(int windowId, const QString& key, int plotId,
                                           const QString& text);
    void ApplyDeviceInfo(int windowId, const ControllerInfo& info);
    void ApplyWindowOrder(const QList<ConnectionStatus>& statuses);
    void RemoveWindowSources(int windowId);
    void RemoveAllSources();
    bool UpdatePlotData(int windowId, const ChannelBufferPointers& buffers, double tm);
    void SetTriggerMarker(bool show, int windowId, const QString& key, int plotId, double timeMs,
                          double level);
    void SetTriggerTime(double ms);
    bool TriggerLevelToRaw(int windowId, const QString& key, int plotId, double level, double* raw,
                           bool* isSigned) const;
    double TotalTime() const;
    void SetTotalTime(double ms);
    CScopePlotCurveInfo* FindCurve(int windowId, const QString& key, int plotId, bool take = false);
    const CScopePlotCurveInfo* FindCurve(int windowId, int plotId) const;
    int NewPlotId();
    double TimeAt(double x) const;
    bool HandleCanvasMouse(QMouseEvent* event);
    QwtPlotMarker* MarkerAt(const QPoint& canvasPos) const;

    // For the tool window, the tests and the printout.
    QwtPlot* Plot() const { return m_plot; }
    // Accepts the six real markers only; MarkerCount is one past the end of the array.
    QwtPlotMarker* MarkerOf(Marker marker) const { return m_markers[marker]; }
    CScopeDivision* TimeDivisionBox() const { return m_timeDivision; }
    CScopeDivision* TotalTimeBox() const { return m_totalTime; }
    CScopeDivision* MultiplierBox() const { return m_multiplier; }
    // Like the two accessors below, this indexes m_slots directly, so slot must be within 0 to
    // kSlotCount - 1.
    QGroupBox* SourceGroup(int slot) const { return m_slots[static_cast<size_t>(slot)].group; }
    int SlotWindowId(int slot) const { return m_slots[static_cast<size_t>(slot)].windowId; }
    // Hands out a copy of the list, so a caller can walk it while the slot gains or loses curves.
    // The pointers still lead to the slot's own curves and do not keep them alive.
    QList<CScopePlotCurveInfo*> SlotCurves(int slot) const
    {
        return m_slots[static_cast<size_t>(slot)].curves;
    }
    QToolButton* SourcesButton() const { return m_sourcesButton; }
    QLabel* DropLabel() const { return m_dropLabel; }
    // Null until a curve has been selected, so test it before use.
    CScopePlotCurveInfo* SelectedCurve() const { return m_selected; }
    bool IsZoomed() const { return m_zoomed; }
    double ZoomStart() const { return m_zoomStart; }
    bool IsTraceMode() const { return m_traceMode; }
    bool CursorsShown() const { return m_showCursors; }
    // Acts on the counter of the whole program: scope plots that are already open take their next
    // colours from the restarted sequence too.
    static void ResetColorCounter() { s_colorCounter = -1; }

signals:
    // The signals name a curve by value, through ids and key, and never by pointer, so a receiver
    // can still handle one after the curve itself is gone.
    void FireAddDataFromMap(int windowId, QString key);
    void FireDeleteOperand(int windowId, QString key, int plotId);
    void FireChangeDataLabel(int windowId, QString key, int plotId, QString label, QColor color);
    void FireTriggerOffsetChanged(double ms);
    void FireTriggerLevelChanged(double value);
    void FireTriggerDivChanged(double division);
    void FireTotalPlotTimeChanged(double ms);
    void FireEnableRunningAvg(int windowId, QString key, int plotId, bool on);
    void FirePlotRateOfChange(int windowId, QString key, int plotId, bool on);
    void FireStopDataTrace(bool on);
    void FireStartSourceTool();

public slots:
    void OnPlotData(bool running);
    void OnSetAdvanceVisible(bool visible);
    void OnShowCursor(bool on);
    void OnEnableZoomer(bool on);
    void OnShowDataPoints(bool on);
    void OnTraceDataPoint(bool on);
    void OnAutoScale();

private slots:
    void OnRefreshPlot();
    void OnChannelSettingChanged(int windowId, QString key, int plotId);
    // Has the same argument list as the row's FireDeleteDataSource, just as OnSelectPlot matches
    // FireSelectPlot and OnChangeDataLabel matches FireDisplayChanged. Change signal and slot
    // together.
    void OnDeleteData(QFrame* frame, int windowId, QString key, int plotId);
    // A row reports select = true again each time one of its boxes gains the focus, so being told
    // to select the curve that is already selected is ordinary input.
    void OnSelectPlot(QFrame* frame, int windowId, QString key, int plotId, bool select);
    void OnChangeDataLabel(int windowId, QString key, int plotId, QString label, QColor color);
    void OnAdvDisplayOptionChanged(int index);
    void OnAdvScalerChanged(double value);
    void OnTimeTotalChanged(double total);
    void OnEnableRunningAvg(int windowId, QString key, int plotId, bool on);
    void OnZoom(const QRectF& rect);
    void OnUnZoom();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct WindowSlot {
        QGroupBox* group = nullptr;
        FlowLayout* layout = nullptr;
        int windowId = -1;
        QList<CScopePlotCurveInfo*> curves;
    };

    void SetUpPlot();
    void SetUpMarkers();
    void SetUpSourceGroups();
    void SetUpTimeAndPanel();
    void ShowSourcesPrompt(bool show);
    bool HasAnySource() const;
    void ConnectCurve(CScopePlotCurveInfo* curve);
    void DeleteSource(QFrame* frame, int windowId, const QString& key, int plotId);
    void ResetPanel();
    void FillAdvancedPanel(const QString& sourceLabel, const DataRecordField& field);
    void PaintPanelLabels(const QColor& color);
    void UpdateTimeCursorLabel();
    void UpdateValueCursors(bool show);
    void PlaceTriggerMarker();
    double TriggerLineX(double timeMs) const;
    double ValueAt(const CScopePlotCurveInfo& curve, double y) const;
    bool HandleDragEvent(QEvent* event);
    bool HandleWheel(QWheelEvent* event, QWidget* watched);
    void MoveMarkerTo(QwtPlotMarker* marker, const QPointF& pos);
    void TraceClick(const QPointF& pos);
    bool NearestPoint(const QPointF& pos, QPointF& point) const;
    void SetCanvasCursor(QwtPlotMarker* marker);
    QPointF ToPlot(const QPoint& canvasPos) const;

    std::unique_ptr<Ui::FormScopePlot> m_ui;
    QwtPlot* m_plot = nullptr;
    QwtPlotGrid* m_grid = nullptr;  // owned by the plot
    RectZoomPicker* m_zoomer = nullptr;
    // The empty braces set every pointer to null; without them the array would hold indeterminate
    // values until the markers are made.
    std::array<QwtPlotMarker*, MarkerCount> m_markers{};  // owned by the plot
    std::array<WindowSlot, kSlotCount> m_slots;
    QToolButton* m_sourcesButton = nullptr;
    QLabel* m_dropLabel = nullptr;
    CScopeDivision* m_timeDivision = nullptr;
    CScopeDivision* m_totalTime = nullptr;
    CScopeDivision* m_multiplier = nullptr;

    // Refers to a curve that a slot also lists. It has to be cleared before that curve is deleted,
    // or the advanced panel would work on a dead object.
    CScopePlotCurveInfo* m_selected = nullptr;
    bool m_showCursors = true;
    bool m_traceMode = false;
    int m_traceClicks = 0;
    bool m_showPoints = false;
    double m_tm = kDefaultTm;
    bool m_zoomed = false;
    double m_zoomStart = 0.0;
    bool m_refreshSuspended = false;
    bool m_running = false;

    // What the trigger marker was last told.
    bool m_triggerShown = false;
    // The trigger's curve is remembered by window, key and plot id, not by pointer, so removing
    // the curve leaves nothing dangling here.
    int m_triggerWindow = -1;
    QString m_triggerKey;
    int m_triggerPlotId = -1;
    // Kept in milliseconds, not as a plot x, so that the line can be placed again when the time
    // base or the zoom changes.
    double m_triggerTime = 0.0;
    double m_triggerLevel = 0.0;

    // The mouse on the canvas.
    QPointF m_lastMouse;
    QwtPlotMarker* m_draggedMarker = nullptr;
    bool m_draggingCurve = false;

    // Belongs to this widget, unlike the colour counter below: two scope plots can give out the
    // same plot id, so an id means nothing without its plot.
    int m_plotIdCounter = 0;
    // Shared by every scope plot of the program, so that two Scopes do not start alike.
    static int s_colorCounter;
};

#pragma once
// The Tuner's response plot: the four trace frames (button, "Div:" box and maximum of RP, TP,
// TE and TT) one under the other, the plot to their right with its grid, two time cursors, two
// level cursors and the Ctrl + left-button zoom rectangle, and what the mouse does there:
// dragging cursors and traces, the wheel, the two-click read-out of "Trace Data Source". It
// also saves and loads the traces as tuner data files and prints itself.
//
// The plot has no value axis: its vertical coordinate runs from -1000 to 1000 plot units and
// every trace keeps a band of its own (CPlotCurveInfo); its time axis is in ms.
#include "plot/PlotPrinter.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>

class CPlotCurveInfo;
class QAction;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QToolButton;
class QwtPlot;
class QwtPlotGrid;
class QwtPlotMarker;
class RectZoomPicker;
struct TunerDataColumns;

class TunerPlotArea : public QWidget
{
    Q_OBJECT

public:
    enum Trace {
        TraceRP = 0,
        TraceTP = 1,
        TraceTE = 2,
        TraceTT = 3,
        TraceCount = 4,
        NoTrace = -1
    };
    enum Cursor {
        FirstTimeCursor = 0,
        SecondTimeCursor = 1,
        FirstLevelCursor = 2,
        SecondLevelCursor = 3,
        CursorCount = 4,
        NoCursor = -1
    };

    static constexpr double kPlotTop = 1000.0;
    static constexpr double kPlotBottom = -1000.0;
    static constexpr double kInitialTimeSpan = 2000.0;
    static constexpr double kInitialRecordInterval = 10.0;
    // Every trace is placed in a band this high (plot units).
    static constexpr double kTraceRange = 500.0;
    // A zoom rectangle must be higher than this and wider than the time span over
    // kZoomSpanDivisor.
    static constexpr double kSmallestZoomHeight = 25.0;
    static constexpr double kZoomSpanDivisor = 20.0;

    explicit TunerPlotArea(QWidget* parent = nullptr);
    ~TunerPlotArea() override;

    // The window's checkable "Trace Data Source" and "Show Overlay" actions: the read-out ends
    // by unchecking the first, capturing or loading an overlay shows it through the second.
    void UseActions(QAction* traceDataPoint, QAction* showOverlay);
    // The profile group whose default folder the file dialogs start in.
    void SetProfileGroup(const QString& group) { m_profileGroup = group; }
    void SetRecordInterval(double interval) { m_recordInterval = interval; }
    double RecordInterval() const { return m_recordInterval; }

    // A run's data: RP, TP and TE in counts, TT in volts, one sample per record interval.
    // Nothing but a redraw unless all four hold samples; a trace of another length than RP is
    // emptied.
    void SetTuningData(const QVector<int>& rp, const QVector<int>& tp, const QVector<int>& te,
                       const QVector<double>& tt);
    // The four traces' samples, live or overlay; false when their lengths differ.
    bool CollectData(bool overlay, TunerDataColumns& columns) const;
    // Loads a file as the overlay and fits the plot to it; false (nothing changed) when the
    // file is not a tuner data file with samples.
    bool LoadDataFile(const QString& path);
    void Redraw();

    QwtPlot* Plot() const { return m_plot; }
    CPlotCurveInfo* TraceInfo(int trace) const { return m_traces.at(trace).info; }
    QToolButton* TraceButton(int trace) const { return m_traces.at(trace).button; }
    QDoubleSpinBox* DivisionBox(int trace) const { return m_traces.at(trace).division; }
    QGroupBox* TraceGroup(int trace) const { return m_traces.at(trace).group; }
    QFrame* TraceFrame(int trace) const { return m_traces.at(trace).frame; }
    QLabel* MaxLabel(int trace) const { return m_traces.at(trace).maxLabel; }
    QwtPlotMarker* CursorMarker(int cursor) const { return m_cursors.at(cursor); }
    RectZoomPicker* ZoomPicker() const { return m_picker; }
    int SelectedTrace() const { return m_selected; }
    int ReadOutCount() const { return m_readOutCount; }
    PlotPrinter& Printer() { return m_printer; }

public slots:
    void SelectTrace(int trace);
    void OnPlotCurveEnable(bool);
    void OnRPCustomMenu(QPoint pos);
    void OnTPCustomMenu(QPoint pos);
    void OnTECustomMenu(QPoint pos);
    void OnTTCustomMenu(QPoint pos);
    void OnChangeRPColor();
    void OnChangeTPColor();
    void OnChangeTEColor();
    void OnChangeTTColor();
    void OnShowDataPoints(bool show);
    void OnTraceDataPoint(bool on);
    void OnAutoScale();
    void OnZoom(const QRectF& rect);
    void OnUnZoom();
    void OnShowOverlay(bool show);
    void OnCaptureOverlay();
    void OnSaveLiveData();
    void OnSaveOverlayData();
    void OnLoadData();
    void OnPrint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TraceParts {
        QFrame* frame = nullptr;
        QGroupBox* group = nullptr;
        QToolButton* button = nullptr;
        QDoubleSpinBox* division = nullptr;
        QLabel* maxLabel = nullptr;
        CPlotCurveInfo* info = nullptr;
    };

    void BuildPlot();
    QFrame* BuildTraceFrame(int trace);
    void ConnectTrace(int trace);
    void ShowColorMenu(int trace, const QPoint& pos);
    void ChangeColor(int trace);
    void PlaceTraces();
    void FitTimeAxis();
    void CursorsToTimeAxisEnds();
    void UpdateTimeCursorLabels();
    void UpdateLevelCursorLabels();
    void PlaceReadOutPair(const QPointF& sample);
    void SaveData(bool overlay);
    void ShowOverlayIfHidden();

    bool CanvasEvent(QEvent* event);
    bool CanvasPress(const QMouseEvent* event);
    void CanvasMove(const QMouseEvent* event);
    void CanvasRelease(const QMouseEvent* event);
    void CanvasWheel(const QWheelEvent* event);
    int CursorNear(const QPointF& pixel) const;
    void SetCanvasShape(Qt::CursorShape shape);
    QPointF ToPlot(const QPointF& pixel) const;

    QwtPlot* m_plot = nullptr;
    QwtPlotGrid* m_grid = nullptr;  // owned by the plot
    RectZoomPicker* m_picker = nullptr;
    std::array<TraceParts, TraceCount> m_traces;
    std::array<QwtPlotMarker*, CursorCount> m_cursors{};  // owned; attached to the plot
    QAction* m_traceDataPoint = nullptr;
    QAction* m_showOverlay = nullptr;
    QString m_profileGroup;
    double m_recordInterval = kInitialRecordInterval;
    int m_selected = TraceRP;
    int m_readOutCount = 0;
    int m_draggedCursor = NoCursor;
    bool m_draggingTrace = false;
    QPointF m_lastMouse;  // plot coordinates
    PlotPrinter m_printer;
};

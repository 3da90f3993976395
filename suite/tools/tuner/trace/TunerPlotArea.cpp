/*
 * Shows four traces over one time axis, each in its own value scale, with cursors, zoom, an
 * overlay and data files. Run data becomes the live samples and a loaded file becomes the overlay;
 * both then go through PlaceTraces, FitTimeAxis and CursorsToTimeAxisEnds in that order. The level
 * cursors are read in the scale of the selected trace and are hidden when none is selected. Canvas
 * mouse events arrive through eventFilter, and a press decides whether later moves drag a cursor,
 * drag the trace or take read-outs.
 */
#include "tools/tuner/trace/TunerPlotArea.h"

#include "plot/MarkerHit.h"
#include "plot/RectZoomPicker.h"
#include "settings/ProfileFolders.h"
#include "tools/tuner/trace/CPlotCurveInfo.h"
#include "tools/tuner/trace/TunerDataFile.h"

#include <QAction>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>

namespace {

// One trace's fixed look: placement is the plot position of its minimum, and the division fields
// set up its "Div:" box. The name starts with an underscore, which the object names drop.
struct TraceLook {
    const char* name;
    Qt::GlobalColor color;
    double placement;
    double divisionMax;
    double divisionStep;
    double divisionStart;
};

// RP on top, TT at the bottom, each in a band of TunerPlotArea::kTraceRange plot units.
constexpr TraceLook kTraceLooks[TunerPlotArea::TraceCount] = {
    {"_RP", Qt::red, 500.0, 100000.0, 2.0, 100.0},
    {"_TP", Qt::blue, 0.0, 100000.0, 2.0, 100.0},
    {"_TE", Qt::magenta, -500.0, 100000.0, 2.0, 100.0},
    {"_TT", Qt::darkCyan, -1000.0, 100.0, 1.0, 2.0},
};
// Above 0 because the traces divide by the multiplier that the box hands them.
constexpr double kDivisionMin = 0.1;
constexpr int kDivisionDecimals = 2;
constexpr double kFirstTimeCursorStart = 0.0;
constexpr double kSecondTimeCursorStart = 2000.0;

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString General(double value)
{
    return QString::number(value, 'g', 6);
}

// "<t2> delta=<t2 - t1>, <1000 / (t2 - t1)> Hz"; the frequency of two cursors at one time
// is not a number, so it reads "---".
QString TimePairLabel(double first, double second)
{
    // Times of 10 and 30 give "30.00 delta=20.0, 50.00 Hz"; the 1000 makes it Hz for times in
    // milliseconds. A second cursor left of the first gives a negative difference and frequency.
    const double delta = second - first;
    const QString frequency = delta == 0.0 ? QStringLiteral("---") : Fixed(1000.0 / delta, 2);
    return Fixed(second, 2) + QStringLiteral(" delta=") + Fixed(delta, 1) + QStringLiteral(", ") +
           frequency + QStringLiteral(" Hz");
}

void SetMarkerText(QwtPlotMarker* marker, const QString& text)
{
    QwtText label(text);
    label.setColor(Qt::black);
    marker->setLabel(label);
}

// The marker stays the caller's to delete, before the plot goes. position is an x for a vertical
// line and a y for a horizontal one.
QwtPlotMarker* MakeCursor(QwtPlot* plot, QwtPlotMarker::LineStyle style, double position,
                          Qt::Alignment labelAlignment)
{
    auto* marker = new QwtPlotMarker();
    marker->setLineStyle(style);
    marker->setLinePen(QPen(Qt::black, 0, Qt::DotLine));
    marker->setLabelAlignment(labelAlignment);
    if (style == QwtPlotMarker::VLine)
        marker->setXValue(position);
    else
        marker->setYValue(position);
    marker->attach(plot);
    return marker;
}

}  // namespace

// The order matters: ConnectTrace needs both the boxes from BuildTraceFrame and the plot from
// BuildPlot, and SelectTrace reads a trace's scale to label the cursors.
TunerPlotArea::TunerPlotArea(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* frames = new QVBoxLayout();
    frames->setSpacing(2);
    for (int trace = 0; trace < TraceCount; ++trace)
        frames->addWidget(BuildTraceFrame(trace));
    frames->addStretch(1);
    layout->addLayout(frames, 0);
    BuildPlot();
    layout->addWidget(m_plot, 1);
    for (int trace = 0; trace < TraceCount; ++trace)
        ConnectTrace(trace);
    SelectTrace(TraceRP);
}

// Cursors and traces go first, while the plot still exists; QWidget's destructor deletes the child
// widgets later. The plot deletes what is still attached to it when it goes: that takes care of
// the grid, but would leave the traces with pointers to deleted curves.
TunerPlotArea::~TunerPlotArea()
{
    for (QwtPlotMarker* cursor : m_cursors) {
        cursor->detach();
        delete cursor;
    }
    for (TraceParts& parts : m_traces) {
        delete parts.info;
        parts.info = nullptr;
    }
}

QFrame* TunerPlotArea::BuildTraceFrame(int trace)
{
    const TraceLook& look = kTraceLooks[trace];
    const QString name = QLatin1String(look.name);
    TraceParts& parts = m_traces[trace];
    parts.frame = new QFrame(this);
    parts.frame->setObjectName(QStringLiteral("Frame") + name.mid(1));
    parts.frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* frameLayout = new QVBoxLayout(parts.frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    parts.group = new QGroupBox(parts.frame);
    parts.group->setObjectName(QStringLiteral("Group") + name.mid(1));
    parts.group->installEventFilter(this);
    frameLayout->addWidget(parts.group);

    auto* grid = new QGridLayout(parts.group);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    parts.button = new QToolButton(parts.group);
    parts.button->setObjectName(QStringLiteral("Tool") + name.mid(1));
    parts.button->setText(name);
    parts.button->setCheckable(true);
    // Set before ConnectTrace connects toggled, so OnPlotCurveEnable does not run while the traces
    // are still missing.
    parts.button->setChecked(true);
    parts.button->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = parts.button->palette();
    palette.setColor(QPalette::ButtonText, look.color);
    parts.button->setPalette(palette);
    grid->addWidget(parts.button, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Div:"), parts.group), 1, 0);
    parts.division = new QDoubleSpinBox(parts.group);
    parts.division->setObjectName(QStringLiteral("SpinDiv") + name.mid(1));
    parts.division->setDecimals(kDivisionDecimals);
    // Before setValue, which limits the value to the range: the box's default maximum of 99.99
    // would turn 100 into 99.99.
    parts.division->setRange(kDivisionMin, look.divisionMax);
    parts.division->setSingleStep(look.divisionStep);
    parts.division->setValue(look.divisionStart);
    grid->addWidget(parts.division, 1, 1);
    parts.maxLabel = new QLabel(parts.group);
    parts.maxLabel->setObjectName(QStringLiteral("Label") + name.mid(1) + QStringLiteral("Max"));
    grid->addWidget(parts.maxLabel, 2, 0, 1, 2);
    return parts.frame;
}

void TunerPlotArea::BuildPlot()
{
    m_plot = new QwtPlot(this);
    m_plot->setObjectName(QStringLiteral("TunerPlot"));
    m_plot->setCanvasBackground(Qt::white);
    // Without tracking, moves arrive only with a button held, and neither the hand shape over a
    // cursor nor the read-out that follows the mouse would work.
    m_plot->canvas()->setMouseTracking(true);
    m_plot->canvas()->installEventFilter(this);
    m_plot->enableAxis(QwtPlot::yLeft, false);
    m_plot->enableAxis(QwtPlot::xBottom, false);
    m_plot->setAxisScale(QwtPlot::yLeft, kPlotBottom, kPlotTop);
    m_plot->setAxisScale(QwtPlot::xBottom, 0.0, kInitialTimeSpan);
    m_grid = new QwtPlotGrid();
    m_grid->enableXMin(true);
    m_grid->enableYMin(true);
    m_grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::SolidLine));
    m_grid->setMinorPen(QPen(Qt::lightGray, 0, Qt::DotLine));
    m_grid->attach(m_plot);

    m_cursors[FirstTimeCursor] = MakeCursor(m_plot, QwtPlotMarker::VLine, kFirstTimeCursorStart,
                                            Qt::AlignRight | Qt::AlignBottom);
    m_cursors[SecondTimeCursor] = MakeCursor(m_plot, QwtPlotMarker::VLine, kSecondTimeCursorStart,
                                             Qt::AlignLeft | Qt::AlignBottom);
    m_cursors[FirstLevelCursor] =
        MakeCursor(m_plot, QwtPlotMarker::HLine, kPlotBottom, Qt::AlignLeft | Qt::AlignTop);
    m_cursors[SecondLevelCursor] =
        MakeCursor(m_plot, QwtPlotMarker::HLine, kPlotTop, Qt::AlignLeft | Qt::AlignBottom);

    m_picker = new RectZoomPicker(m_plot->canvas());
    connect(m_picker, qOverload<const QRectF&>(&QwtPlotPicker::selected), this,
            &TunerPlotArea::OnZoom);
}

void TunerPlotArea::ConnectTrace(int trace)
{
    TraceParts& parts = m_traces[trace];
    parts.info = new CPlotCurveInfo(m_plot, kTraceLooks[trace].color);
    parts.info->OnSetOverlayVisible(false);
    // A multiplier the trace works out goes to the box, which rounds it to two decimals, keeps it
    // in range and sends it back if the box's value changed: 33.333 comes back as 33.33. The round
    // ends there, since OnChangeMultiplier does not emit FireSetMultiplier.
    connect(parts.info, &CPlotCurveInfo::FireSetMultiplier, parts.division,
            &QDoubleSpinBox::setValue);
    connect(parts.division, qOverload<double>(&QDoubleSpinBox::valueChanged), parts.info,
            &CPlotCurveInfo::OnChangeMultiplier);
    connect(parts.info, &CPlotCurveInfo::FireSetMaxLabel, parts.maxLabel, &QLabel::setText);
    connect(parts.button, &QToolButton::toggled, this, &TunerPlotArea::OnPlotCurveEnable);
    connect(parts.button, &QToolButton::customContextMenuRequested, this,
            [this, trace](const QPoint& pos) { ShowColorMenu(trace, pos); });
}

void TunerPlotArea::UseActions(QAction* traceDataPoint, QAction* showOverlay)
{
    // Either may be null, and each use checks the pointer first. Without them there is no
    // read-out, and the overlay is not switched on by a capture or a load.
    m_traceDataPoint = traceDataPoint;
    m_showOverlay = showOverlay;
}

void TunerPlotArea::Redraw()
{
    m_plot->replot();
}

// ---- Data ------------------------------------------------------------------------------------

void TunerPlotArea::SetTuningData(const QVector<int>& rp, const QVector<int>& tp,
                                  const QVector<int>& te, const QVector<double>& tt)
{
    // All four series are needed; with one of them empty the previous traces stay.
    if (rp.isEmpty() || tp.isEmpty() || te.isEmpty() || tt.isEmpty()) {
        Redraw();
        return;
    }
    // One time array serves all four: with an interval of 2 the samples stand at 0, 2, 4. A series
    // with another length than RP's ends up empty in SetPlotData.
    QVector<double> times(rp.size());
    for (int i = 0; i < times.size(); ++i)
        times[i] = i * m_recordInterval;
    m_traces[TraceRP].info->SetPlotData(times, rp);
    m_traces[TraceTP].info->SetPlotData(times, tp);
    m_traces[TraceTE].info->SetPlotData(times, te);
    m_traces[TraceTT].info->SetPlotData(times, tt);
    // Placing needs the minima and maxima from SetPlotData, and the cursors need the axis limits
    // that FitTimeAxis works out.
    PlaceTraces();
    FitTimeAxis();
    CursorsToTimeAxisEnds();
}

// Each minimum goes to its fixed plot position and the trace grows upward by at most kTraceRange:
// TE starts at -500 and RP at 500.
void TunerPlotArea::PlaceTraces()
{
    for (int trace = 0; trace < TraceCount; ++trace)
        m_traces[trace].info->PlaceTrace(kTraceLooks[trace].placement, kTraceRange);
}

void TunerPlotArea::FitTimeAxis()
{
    m_plot->enableAxis(QwtPlot::xBottom, true);
    m_plot->setAxisAutoScale(QwtPlot::xBottom);
    // Not just drawing: autoscaling takes effect in replot, and CursorsToTimeAxisEnds reads the
    // resulting upper bound.
    m_plot->replot();
}

void TunerPlotArea::CursorsToTimeAxisEnds()
{
    m_cursors[FirstTimeCursor]->setXValue(0.0);
    m_cursors[SecondTimeCursor]->setXValue(m_plot->axisScaleDiv(QwtPlot::xBottom).upperBound());
    UpdateTimeCursorLabels();
    UpdateLevelCursorLabels();
    Redraw();
}

void TunerPlotArea::OnAutoScale()
{
    PlaceTraces();
    Redraw();
}

// ---- Cursors ---------------------------------------------------------------------------------

void TunerPlotArea::UpdateTimeCursorLabels()
{
    // The pair's text hangs on the second cursor only; the first keeps what a drag or a read-out
    // wrote on it.
    SetMarkerText(
        m_cursors[SecondTimeCursor],
        TimePairLabel(m_cursors[FirstTimeCursor]->xValue(), m_cursors[SecondTimeCursor]->xValue()));
}

void TunerPlotArea::UpdateLevelCursorLabels()
{
    // m_selected may be NoTrace and then must not index m_traces. Hidden cursors also drop out of
    // CursorNear.
    const bool shown = m_selected != NoTrace;
    m_cursors[FirstLevelCursor]->setVisible(shown);
    m_cursors[SecondLevelCursor]->setVisible(shown);
    if (!shown) return;
    const CPlotCurveInfo* info = m_traces[m_selected].info;
    // The value of a height depends on the selected trace: with multiplier 50 and offset 450 the
    // height -500 reads 200.0.
    const double first = info->ValueAt(m_cursors[FirstLevelCursor]->yValue());
    const double second = info->ValueAt(m_cursors[SecondLevelCursor]->yValue());
    const QString indent(8, QLatin1Char(' '));
    SetMarkerText(m_cursors[FirstLevelCursor], indent + Fixed(first, 1));
    SetMarkerText(m_cursors[SecondLevelCursor],
                  indent + Fixed(second, 1) + QStringLiteral(" delta=") + Fixed(second - first, 1));
}

// Moves one time and one level cursor to a sample. With count 0 the first pair follows the mouse;
// after the first click it stays and the second pair follows. A trace must be selected, which both
// callers check.
void TunerPlotArea::PlaceReadOutPair(const QPointF& sample)
{
    const CPlotCurveInfo* info = m_traces[m_selected].info;
    const double t = sample.x();
    const double v = sample.y();
    const QString indent(5, QLatin1Char(' '));
    if (m_readOutCount == 0) {
        m_cursors[FirstTimeCursor]->setXValue(t);
        SetMarkerText(m_cursors[FirstTimeCursor], General(t));
        UpdateTimeCursorLabels();
        m_cursors[FirstLevelCursor]->setYValue(info->PlotYOf(v));
        SetMarkerText(m_cursors[FirstLevelCursor], General(v));
        // The second level cursor has not moved; only its difference changes. A sample of 120 with
        // that cursor at 200 gives "200 delta=80.0".
        const double second = info->ValueAt(m_cursors[SecondLevelCursor]->yValue());
        SetMarkerText(m_cursors[SecondLevelCursor],
                      indent + General(second) + QStringLiteral(" delta=") + Fixed(second - v, 1));
    } else {
        m_cursors[SecondTimeCursor]->setXValue(t);
        UpdateTimeCursorLabels();
        m_cursors[SecondLevelCursor]->setYValue(info->PlotYOf(v));
        const double first = info->ValueAt(m_cursors[FirstLevelCursor]->yValue());
        SetMarkerText(m_cursors[SecondLevelCursor],
                      indent + General(v) + QStringLiteral(" delta=") + Fixed(v - first, 1));
    }
    Redraw();
}

// ---- Zoom ------------------------------------------------------------------------------------

void TunerPlotArea::OnZoom(const QRectF& rect)
{
    // In a normalized rectangle top() is the smaller y. Plot positions grow upward, so top() is
    // the lower edge of the band and goes to ZoomTrace as low.
    const QRectF band = rect.normalized();
    const QwtScaleDiv& time = m_plot->axisScaleDiv(QwtPlot::xBottom);
    const double span = time.upperBound() - time.lowerBound();
    // Ignores a click or a slip of the mouse, and keeps out a band of no height, for which
    // ZoomTrace would compute a multiplier of 0.
    if (band.width() <= span / kZoomSpanDivisor || band.height() <= kSmallestZoomHeight) return;
    for (TraceParts& parts : m_traces)
        parts.info->ZoomTrace(band.top(), band.bottom());
    const double left = band.left();
    const double right = band.right();
    // A cursor outside the new range could not be seen or grabbed: zooming to 300..700 brings
    // cursors at 0 and 2000 to 300 and 700, while one at 500 stays.
    if (m_cursors[FirstTimeCursor]->xValue() < left || m_cursors[FirstTimeCursor]->xValue() > right)
        m_cursors[FirstTimeCursor]->setXValue(left);
    if (m_cursors[SecondTimeCursor]->xValue() < left ||
        m_cursors[SecondTimeCursor]->xValue() > right)
        m_cursors[SecondTimeCursor]->setXValue(right);
    m_plot->setAxisScale(QwtPlot::xBottom, left, right);
    UpdateTimeCursorLabels();
    UpdateLevelCursorLabels();
    Redraw();
}

void TunerPlotArea::OnUnZoom()
{
    for (TraceParts& parts : m_traces)
        parts.info->UnZoom();
    // Back to the whole recording, not to an earlier zoom; the new limits take effect in Redraw.
    m_plot->setAxisAutoScale(QwtPlot::xBottom);
    UpdateTimeCursorLabels();
    UpdateLevelCursorLabels();
    Redraw();
}

// ---- Traces, colours, points -----------------------------------------------------------------

void TunerPlotArea::SelectTrace(int trace)
{
    m_selected = trace;
    for (int index = 0; index < TraceCount; ++index) {
        const bool selected = index == trace;
        m_traces[index].frame->setFrameStyle(QFrame::StyledPanel |
                                             (selected ? QFrame::Sunken : QFrame::Raised));
        if (selected) m_traces[index].division->setFocus();
    }
    UpdateLevelCursorLabels();
    Redraw();
}

void TunerPlotArea::OnPlotCurveEnable(bool)
{
    // One slot serves four buttons, so it reads each button instead of its argument.
    for (TraceParts& parts : m_traces)
        parts.info->OnSetVisible(parts.button->isChecked());
    Redraw();
}

void TunerPlotArea::ShowColorMenu(int trace, const QPoint& pos)
{
    QMenu menu(this);
    QAction* change = menu.addAction(tr("Change Color"));
    connect(change, &QAction::triggered, this, [this, trace] { ChangeColor(trace); });
    menu.exec(m_traces[trace].button->mapToGlobal(pos));
}

void TunerPlotArea::OnRPCustomMenu(QPoint pos)
{
    ShowColorMenu(TraceRP, pos);
}
void TunerPlotArea::OnTPCustomMenu(QPoint pos)
{
    ShowColorMenu(TraceTP, pos);
}
void TunerPlotArea::OnTECustomMenu(QPoint pos)
{
    ShowColorMenu(TraceTE, pos);
}
void TunerPlotArea::OnTTCustomMenu(QPoint pos)
{
    ShowColorMenu(TraceTT, pos);
}
void TunerPlotArea::OnChangeRPColor()
{
    ChangeColor(TraceRP);
}
void TunerPlotArea::OnChangeTPColor()
{
    ChangeColor(TraceTP);
}
void TunerPlotArea::OnChangeTEColor()
{
    ChangeColor(TraceTE);
}
void TunerPlotArea::OnChangeTTColor()
{
    ChangeColor(TraceTT);
}

void TunerPlotArea::ChangeColor(int trace)
{
    QToolButton* button = m_traces[trace].button;
    const QColor chosen = QColorDialog::getColor(button->palette().color(QPalette::ButtonText),
                                                 this, tr("Change plot color"));
    if (!chosen.isValid()) return;
    QPalette palette = button->palette();
    // All three groups, or the text would change colour when the window loses the focus or the
    // button is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::ButtonText, chosen);
    button->setPalette(palette);
    m_traces[trace].info->OnSetColor(chosen);
    Redraw();
}

void TunerPlotArea::OnShowDataPoints(bool show)
{
    for (TraceParts& parts : m_traces)
        parts.info->OnShowDataPoints(show);
    Redraw();
}

void TunerPlotArea::OnTraceDataPoint(bool on)
{
    // Each switching on starts with the first pair again; CanvasPress switches the action off at
    // the second click.
    if (on) m_readOutCount = 0;
}

// ---- Overlay and files -----------------------------------------------------------------------

void TunerPlotArea::OnShowOverlay(bool show)
{
    for (TraceParts& parts : m_traces)
        parts.info->OnSetOverlayVisible(show);
    Redraw();
}

void TunerPlotArea::ShowOverlayIfHidden()
{
    // Only when hidden, as trigger() would switch a visible overlay off. trigger() emits the same
    // signals as a user's click, triggered included, which setChecked() does not.
    if (m_showOverlay && !m_showOverlay->isChecked()) m_showOverlay->trigger();
}

void TunerPlotArea::OnCaptureOverlay()
{
    for (TraceParts& parts : m_traces)
        parts.info->CaptureOverlay();
    ShowOverlayIfHidden();
    Redraw();
}

// Gathers the columns for one file. It fails when a trace's length differs from RP's, since a file
// line holds one sample of each; columns is then partly filled. Four empty traces agree at length
// 0 and succeed.
bool TunerPlotArea::CollectData(bool overlay, TunerDataColumns& columns) const
{
    std::array<QVector<double>*, TraceCount> values = {&columns.rp, &columns.tp, &columns.te,
                                                       &columns.tt};
    columns = TunerDataColumns();
    for (int trace = 0; trace < TraceCount; ++trace) {
        QVector<double> times;
        if (overlay)
            m_traces[trace].info->GetOverlayData(times, *values[trace]);
        else
            m_traces[trace].info->GetPlotData(times, *values[trace]);
        const int count = std::min(times.size(), values[trace]->size());
        values[trace]->resize(count);
        if (trace == TraceRP)
            columns.time = times.mid(0, count);
        else if (count != columns.time.size())
            return false;
    }
    return true;
}

void TunerPlotArea::SaveData(bool overlay)
{
    TunerDataColumns columns;
    if (!CollectData(overlay, columns)) return;
    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, tr("Save Data File As"),
                                     DefaultFolder(m_profileGroup), tr("Tuner Data Files (*.tdf)"));
    if (chosen.isEmpty()) return;
    TunerDataFile::Save(TunerDataFile::SaveName(chosen), columns);
}

void TunerPlotArea::OnSaveLiveData()
{
    SaveData(false);
}

void TunerPlotArea::OnSaveOverlayData()
{
    SaveData(true);
}

void TunerPlotArea::OnLoadData()
{
    const QString chosen =
        QFileDialog::getOpenFileName(nullptr, tr("Load Data File"), DefaultFolder(m_profileGroup),
                                     tr("Tuner Data Files (*.tdf)"));
    if (chosen.isEmpty()) return;
    LoadDataFile(chosen);
}

bool TunerPlotArea::LoadDataFile(const QString& path)
{
    TunerDataColumns columns;
    // The name is tested first, so a file with another extension is not opened. On false the
    // traces stay as they were.
    if (!TunerDataFile::IsLoadableName(path) || !TunerDataFile::Load(path, columns)) return false;
    const std::array<const QVector<double>*, TraceCount> values = {&columns.rp, &columns.tp,
                                                                   &columns.te, &columns.tt};
    // File data becomes the overlay and the live samples stay. This comes before PlaceTraces
    // because loading can widen a trace's minimum and maximum.
    for (int trace = 0; trace < TraceCount; ++trace)
        m_traces[trace].info->LoadOverlay(columns.time, *values[trace]);
    ShowOverlayIfHidden();
    PlaceTraces();
    FitTimeAxis();
    CursorsToTimeAxisEnds();
    return true;
}

void TunerPlotArea::OnPrint()
{
    m_printer.Print(this, window());
}

// ---- Mouse -----------------------------------------------------------------------------------

bool TunerPlotArea::eventFilter(QObject* watched, QEvent* event)
{
    // The group boxes are watched from before the plot exists.
    if (m_plot && watched == m_plot->canvas()) return CanvasEvent(event);
    if (event->type() == QEvent::MouseButtonPress) {
        for (int trace = 0; trace < TraceCount; ++trace) {
            // A click on the selected group deselects it. The press is passed on afterwards, so
            // the group box still handles it.
            if (watched == m_traces[trace].group)
                SelectTrace(m_selected == trace ? int(NoTrace) : trace);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TunerPlotArea::CanvasEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // True keeps the press from the canvas; moves and releases are observed and passed on.
        return CanvasPress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        CanvasMove(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::MouseButtonRelease:
        CanvasRelease(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::Wheel:
        CanvasWheel(static_cast<QWheelEvent*>(event));
        return m_selected != NoTrace;
    default:
        return false;
    }
}

QPointF TunerPlotArea::ToPlot(const QPointF& pixel) const
{
    // The pixel must be relative to the canvas, as localPos() is for events the canvas receives.
    return QPointF(m_plot->invTransform(QwtPlot::xBottom, pixel.x()),
                   m_plot->invTransform(QwtPlot::yLeft, pixel.y()));
}

int TunerPlotArea::CursorNear(const QPointF& pixel) const
{
    // Where cursors overlap, the one with the lower index wins.
    for (int cursor = 0; cursor < CursorCount; ++cursor) {
        const QwtPlotMarker* marker = m_cursors[cursor];
        if (marker->isVisible() &&
            MarkerHit::IsHit(*m_plot, *marker, pixel, MarkerHit::kTunerGrabPixels))
            return cursor;
    }
    return NoCursor;
}

void TunerPlotArea::SetCanvasShape(Qt::CursorShape shape)
{
    m_plot->canvas()->setCursor(shape);
}

bool TunerPlotArea::CanvasPress(const QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        OnUnZoom();
        return true;
    }
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        return false;  // the zoom picker's
    const QPointF position = ToPlot(event->localPos());
    m_lastMouse = position;
    const bool readOut = m_selected != NoTrace && m_traceDataPoint && m_traceDataPoint->isChecked();
    if (readOut) {
        // Counted before placing: at count 1 PlaceReadOutPair leaves the first pair where the
        // mouse had brought it and puts the second on the clicked sample. The second click only
        // switches the read-out off, which leaves both pairs standing.
        ++m_readOutCount;
        if (m_readOutCount == 1) {
            if (const auto sample = m_traces[m_selected].info->NearestPoint(position.x()))
                PlaceReadOutPair(*sample);
        } else if (m_readOutCount >= 2) {
            m_traceDataPoint->setChecked(false);
        }
        return true;
    }
    // Cursors go before the trace: a press that misses them all drags the selected trace, if there
    // is one.
    m_draggedCursor = CursorNear(event->localPos());
    if (m_draggedCursor != NoCursor) {
        SetCanvasShape(Qt::ClosedHandCursor);
    } else if (m_selected != NoTrace) {
        m_draggingTrace = true;
        SetCanvasShape(Qt::SizeVerCursor);
    }
    return true;
}

void TunerPlotArea::CanvasMove(const QMouseEvent* event)
{
    const QPointF position = ToPlot(event->localPos());
    if (m_draggedCursor == FirstTimeCursor || m_draggedCursor == SecondTimeCursor) {
        m_cursors[m_draggedCursor]->setXValue(position.x());
        // The first cursor shows where it stands; an older read-out text would mislead.
        if (m_draggedCursor == FirstTimeCursor)
            SetMarkerText(m_cursors[FirstTimeCursor], Fixed(position.x(), 2));
        UpdateTimeCursorLabels();
        Redraw();
        return;
    }
    if (m_draggedCursor != NoCursor) {
        m_cursors[m_draggedCursor]->setYValue(position.y());
        UpdateLevelCursorLabels();
        Redraw();
        return;
    }
    if (m_draggingTrace) {
        // Shifts by the distance since the last move. Without the new m_lastMouse below, each move
        // would add the whole way since the press again: moves to 10 and then 20 would shift by
        // 30.
        m_traces[m_selected].info->ShiftTrace(position.y() - m_lastMouse.y());
        UpdateLevelCursorLabels();
        Redraw();
        m_lastMouse = position;
        return;
    }
    if (m_selected != NoTrace && m_traceDataPoint && m_traceDataPoint->isChecked()) {
        if (const auto sample = m_traces[m_selected].info->NearestPoint(position.x()))
            PlaceReadOutPair(*sample);
        SetCanvasShape(Qt::CrossCursor);
        return;
    }
    SetCanvasShape(CursorNear(event->localPos()) != NoCursor ? Qt::OpenHandCursor
                                                             : Qt::CrossCursor);
}

void TunerPlotArea::CanvasRelease(const QMouseEvent* event)
{
    if (m_draggedCursor == NoCursor && !m_draggingTrace) return;
    m_draggedCursor = NoCursor;
    m_draggingTrace = false;
    SetCanvasShape(CursorNear(event->localPos()) != NoCursor ? Qt::OpenHandCursor
                                                             : Qt::CrossCursor);
}

void TunerPlotArea::CanvasWheel(const QWheelEvent* event)
{
    if (m_selected == NoTrace) return;
    const int delta = event->angleDelta().y();
    // Only the direction counts, one step per event. A sideways wheel has delta 0, which
    // StepMultiplier ignores.
    m_traces[m_selected].info->StepMultiplier(delta > 0 ? 1 : (delta < 0 ? -1 : 0));
    UpdateLevelCursorLabels();
    Redraw();
}

/*
 * Shows the scope's curves and turns mouse, wheel, drop and panel input into changes of their
 * scale, window or trigger. Each connection window with sources occupies one slot, which owns its
 * curves; AddDataSource fills slots, DeleteSource empties them and FindCurve is the way to a
 * curve. UpdatePlotData copies captured buffers into the curves and sets their time window. The
 * time division box together with the zoom start converts between plot x and ms, so both must be
 * set before cursor labels or the trigger marker are refreshed. The panel's handlers write
 * straight into the selected curve.
 */
#include "tools/scope/view/FormScopePlot.h"

#include "ui_FormScopePlot.h"

#include "data/records/DataRecordMap.h"
#include "framework/FlowLayout.h"
#include "framework/ToolDragText.h"
#include "plot/MarkerHit.h"
#include "plot/RectZoomPicker.h"
#include "plot/ReducedPlotCurve.h"
#include "tools/scope/view/CScopeDivision.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FrameDataSource.h"
#include "tools/scope/view/ScopeCurveSettingsText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

// Shared by all instances, so colours go on from one scope to the next; starting at -1 gives the
// first source index 0, red. After the last colour the list starts again.
int FormScopePlot::s_colorCounter = -1;

namespace {

const QString kMapFile = QStringLiteral("map.xml");
const QString kGroupTitle = QStringLiteral("Plot Data");
const QString kGroupTitlePrefix = QStringLiteral("Plot Data - ");
const QString kDropText = QStringLiteral("Drag and drop plot data here");
const QString kNoSource = QStringLiteral("No Source");
const QString kNoOperand = QStringLiteral("No Operand");
const QString kTimeSuffix = QStringLiteral(" ms");
const QString kValueLabelIndent = QString(8, QLatin1Char(' '));
constexpr int kSignificantDigits = 6;
constexpr int kSourcesIconSize = 20;
constexpr int kGroupMargin = 2;
constexpr int kGroupSpacing = 2;
constexpr int kTriggerPointSize = 8;
constexpr int kDataPointSize = 5;
constexpr int kSignedNumber = 1;
constexpr int kUnsignedNumber = 2;

const Qt::GlobalColor kSourceColors[FormScopePlot::kColorCount] = {
    Qt::red,        Qt::blue,    Qt::darkGreen, Qt::magenta,
    Qt::darkYellow, Qt::darkRed, Qt::darkBlue,  Qt::darkMagenta};

// The panel's display options: the permitted bit and its text, in the order they are listed.
const struct {
    int bit;
    const char* text;
} kDisplayOptions[] = {
    {ScalingOffset20, "-10V to 10V"}, {ScalingPlusMinus10, "0V to 10V"},
    {ScalingOffset10, "-5V to 5V"},   {ScalingPlusMinus5, "0V to 5V"},
    {ScalingLinear, "Custom Value"},
};

QString Number(double value)
{
    return QString::number(value, 'g', kSignificantDigits);
}

void PaintText(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

FormScopePlot::FormScopePlot(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormScopePlot>())
{
    // The order matters: markers attach to the plot, and the closing label needs both the time
    // division box and the markers.
    m_ui->setupUi(this);
    SetUpTimeAndPanel();
    SetUpPlot();
    SetUpMarkers();
    SetUpSourceGroups();
    UpdateTimeCursorLabel();
}

FormScopePlot::~FormScopePlot()
{
    // The curves are deleted here, while their rows and the plot still exist as child widgets,
    // because a curve's destructor disconnects from its row and detaches its items. Disconnecting
    // first keeps signals from reaching a form that is going away.
    m_selected = nullptr;
    for (WindowSlot& slot : m_slots) {
        for (CScopePlotCurveInfo* curve : slot.curves) {
            curve->disconnect(this);
            delete curve;
        }
        slot.curves.clear();
    }
}

void FormScopePlot::SetUpTimeAndPanel()
{
    m_timeDivision = new CScopeDivision(m_ui->GroupTime);
    m_timeDivision->setObjectName(QStringLiteral("SpinTimeDivision"));
    m_timeDivision->setDecimals(2);
    m_timeDivision->setRange(0.01, 1000.0);
    m_timeDivision->setSuffix(kTimeSuffix);
    m_timeDivision->setEnabled(false);
    m_timeDivision->setValue(kDefaultTotalTime / kDivisionsAcross);
    m_ui->GroupTimeLayout->addWidget(m_timeDivision, 0, 1);

    m_totalTime = new CScopeDivision(m_ui->GroupTime);
    m_totalTime->setObjectName(QStringLiteral("SpinTotalTime"));
    m_totalTime->setDecimals(1);
    m_totalTime->setRange(0.2, 20000.0);
    m_totalTime->setSuffix(kTimeSuffix);
    m_totalTime->setValue(kDefaultTotalTime);
    // A typed time applies once complete (Return or leaving the box), as a step of the arrows
    // does: its first digits alone would be a plot time of a few ms, which clamps the trigger
    // offset and cuts the recorded trace to it.
    m_totalTime->setKeyboardTracking(false);
    m_ui->GroupTimeLayout->addWidget(m_totalTime, 1, 1);

    m_multiplier = new CScopeDivision(m_ui->GroupAdvance);
    m_multiplier->setObjectName(QStringLiteral("SpinMultiplier"));
    m_multiplier->setDecimals(3);
    m_multiplier->setRange(0.001, 1000000000.0);
    m_multiplier->setValue(1.0);
    m_ui->GroupAdvLayout->addWidget(m_multiplier, 3, 1);
    m_multiplier->setEnabled(false);
    m_ui->SpinAdvOffset->setEnabled(false);

    // Kept in the form for later use; nothing is connected to them.
    m_ui->CheckAC->hide();
    m_ui->CheckBehavior->hide();
    m_ui->ToolCenterScreen->hide();
    m_ui->SpinCenterValue->hide();

    // The handlers are connected after the start values are set. OnTimeTotalChanged uses the
    // cursor markers, which do not exist until SetUpMarkers has run.
    connect(m_totalTime, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FormScopePlot::OnTimeTotalChanged);
    connect(m_ui->ComboOptions, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FormScopePlot::OnAdvDisplayOptionChanged);
    connect(m_ui->ComboDisplayOption, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FormScopePlot::OnAdvDisplayOptionChanged);
    connect(m_ui->SpinAdvOffset, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FormScopePlot::OnAdvScalerChanged);
    connect(m_multiplier, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FormScopePlot::OnAdvScalerChanged);
}

void FormScopePlot::SetUpPlot()
{
    m_plot = new QwtPlot(this);
    m_plot->setObjectName(QStringLiteral("Plot"));
    // The plot redraws on an explicit replot, so several changes can share one redraw, and a path
    // that changes an item has to end in replot or OnRefreshPlot.
    m_plot->setAutoReplot(false);
    m_plot->setCanvasBackground(Qt::white);
    // The axes stay fixed, also while zoomed. A zoom changes how each curve maps its samples into
    // these coordinates, so the grid and the cursors keep their plot positions.
    m_plot->setAxisScale(QwtPlot::yLeft, -kPlotHalfHeight, kPlotHalfHeight);
    m_plot->setAxisScale(QwtPlot::xBottom, 0.0, kPlotWidth);
    m_plot->enableAxis(QwtPlot::yLeft, false);
    m_plot->enableAxis(QwtPlot::xBottom, false);
    m_plot->setAcceptDrops(true);
    // Without tracking, moves would arrive only while a button is down, and neither the cursor
    // shape over a marker nor the trace preview would follow the mouse.
    m_plot->canvas()->setMouseTracking(true);
    m_plot->canvas()->setAcceptDrops(true);
    m_plot->canvas()->setCursor(Qt::CrossCursor);
    m_ui->LayoutPlot->addWidget(m_plot, 100);

    m_grid = new QwtPlotGrid;
    m_grid->enableXMin(true);
    m_grid->enableYMin(true);
    m_grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::SolidLine));
    m_grid->setMinorPen(QPen(Qt::lightGray, 0, Qt::SolidLine));
    m_grid->attach(m_plot);

    m_zoomer = new RectZoomPicker(m_plot->canvas());
    connect(m_zoomer, qOverload<const QRectF&>(&QwtPlotPicker::selected), this,
            &FormScopePlot::OnZoom);

    m_plot->installEventFilter(this);
    m_plot->canvas()->installEventFilter(this);
}

void FormScopePlot::SetUpMarkers()
{
    const QPen cursorPen(Qt::black, 0, Qt::DashLine);
    for (int k = 0; k < MarkerCount; ++k) {
        // The plot takes over an attached marker and deletes it with its other items. The index in
        // the array also sets which marker MarkerAt finds first when two overlap.
        m_markers[k] = new QwtPlotMarker;
        m_markers[k]->attach(m_plot);
    }
    QwtPlotMarker* line = m_markers[MarkerTriggerLine];
    line->setLineStyle(QwtPlotMarker::VLine);
    line->setLinePen(QPen(Qt::darkRed, 0, Qt::SolidLine));
    line->setVisible(false);
    QwtPlotMarker* point = m_markers[MarkerTriggerPoint];
    point->setLineStyle(QwtPlotMarker::NoLine);
    point->setSymbol(new QwtSymbol(QwtSymbol::Diamond, QBrush(Qt::darkRed), QPen(Qt::darkRed),
                                   QSize(kTriggerPointSize, kTriggerPointSize)));
    point->setVisible(false);

    // The time cursors show from the start; the value cursors wait until a selected curve gives
    // their height a meaning.
    const struct {
        Marker marker;
        QwtPlotMarker::LineStyle style;
        double value;
        Qt::Alignment label;
        bool visible;
    } cursors[] = {
        {MarkerLeftTime, QwtPlotMarker::VLine, kLeftCursorX, Qt::AlignRight | Qt::AlignBottom,
         true},
        {MarkerRightTime, QwtPlotMarker::VLine, kRightCursorX, Qt::AlignLeft | Qt::AlignBottom,
         true},
        {MarkerLowerValue, QwtPlotMarker::HLine, kLowerCursorY, Qt::AlignLeft | Qt::AlignTop,
         false},
        {MarkerUpperValue, QwtPlotMarker::HLine, kUpperCursorY, Qt::AlignLeft | Qt::AlignBottom,
         false},
    };
    for (const auto& cursor : cursors) {
        QwtPlotMarker* marker = m_markers[cursor.marker];
        marker->setLineStyle(cursor.style);
        marker->setLinePen(cursorPen);
        marker->setLabelAlignment(cursor.label);
        if (cursor.style == QwtPlotMarker::VLine)
            marker->setXValue(cursor.value);
        else
            marker->setYValue(cursor.value);
        marker->setVisible(cursor.visible);
    }
}

void FormScopePlot::SetUpSourceGroups()
{
    // All groups are made at once and reused. Just the first is visible to begin with, as it also
    // carries the sources button and the drop text.
    for (int k = 0; k < kSlotCount; ++k) {
        WindowSlot& slot = m_slots[static_cast<size_t>(k)];
        slot.group = new QGroupBox(kGroupTitle, this);
        slot.group->setObjectName(QStringLiteral("GroupSource%1").arg(k));
        slot.group->setAcceptDrops(true);
        slot.layout = new FlowLayout(slot.group, -1, -1, -1);
        slot.layout->SetSpacings(kGroupSpacing, kGroupSpacing);
        slot.layout->setContentsMargins(kGroupMargin, kGroupMargin, kGroupMargin, kGroupMargin);
        slot.group->installEventFilter(this);
        m_ui->LayoutSourceGroups->addWidget(slot.group);
        if (k > 0) slot.group->hide();
    }
    m_sourcesButton = new QToolButton(m_slots[0].group);
    m_sourcesButton->setObjectName(QStringLiteral("ToolSources"));
    m_sourcesButton->setIcon(QIcon(QStringLiteral(":/icon/sources.png")));
    m_sourcesButton->setIconSize(QSize(kSourcesIconSize, kSourcesIconSize));
    m_sourcesButton->setToolTip(QStringLiteral("Choose Scope Sources"));
    connect(m_sourcesButton, &QToolButton::clicked, this, &FormScopePlot::FireStartSourceTool);
    m_dropLabel = new QLabel(kDropText, m_slots[0].group);
    m_dropLabel->setObjectName(QStringLiteral("LabelDrop"));
    ShowSourcesPrompt(true);
}

void FormScopePlot::ShowSourcesPrompt(bool show)
{
    FlowLayout* layout = m_slots[0].layout;
    if (show) {
        // The lookup keeps a repeated call from adding a widget to the layout twice. The group is
        // shown too, because DeleteSource may have hidden it when its window lost the last curve.
        if (layout->indexOf(m_sourcesButton) < 0) layout->addWidget(m_sourcesButton);
        if (layout->indexOf(m_dropLabel) < 0) layout->addWidget(m_dropLabel);
        m_slots[0].group->show();
        m_sourcesButton->show();
        m_dropLabel->show();
    } else {
        layout->removeWidget(m_sourcesButton);
        layout->removeWidget(m_dropLabel);
        m_sourcesButton->hide();
        m_dropLabel->hide();
    }
}

bool FormScopePlot::HasAnySource() const
{
    for (const WindowSlot& slot : m_slots) {
        if (slot.windowId != -1 && !slot.curves.isEmpty()) return true;
    }
    return false;
}

// The counter moves on after each id, so a freed id is not handed out again at once: with 0 to 2
// given and 1 freed, the next is 3.
int FormScopePlot::NewPlotId()
{
    // Every id is tried once at most: with all of them in use there is none to give.
    for (int tries = 0; tries < kPlotIdCount; ++tries) {
        const int id = m_plotIdCounter % kPlotIdCount;
        m_plotIdCounter = (m_plotIdCounter + 1) % kPlotIdCount;
        bool used = false;
        for (const WindowSlot& slot : m_slots) {
            for (const CScopePlotCurveInfo* curve : slot.curves)
                used = used || curve->plotId == id;
        }
        if (!used) return id;
    }
    return -1;
}

ScopePlotEntry FormScopePlot::AddDataSource(int windowId, const QString& key,
                                            const ControllerInfo& info,
                                            const DataRecordField& field,
                                            const QString& sourceLabel)
{
    // On failure the entry goes back with the window id set but neither key nor plot id filled in.
    ScopePlotEntry result;
    result.windowId = windowId;
    s_colorCounter = (s_colorCounter + 1) % kColorCount;
    const QColor color(kSourceColors[s_colorCounter]);

    WindowSlot* slot = nullptr;
    // A window keeps to its own slot; otherwise the first free one is taken. The id -1 marks a
    // free slot, so it must not count as a match here.
    for (WindowSlot& candidate : m_slots) {
        if (candidate.windowId == windowId && windowId != -1) slot = &candidate;
    }
    if (slot == nullptr) {
        for (WindowSlot& candidate : m_slots) {
            if (slot == nullptr && candidate.windowId == -1) slot = &candidate;
        }
    }
    if (slot == nullptr) {
        QMessageBox::critical(this, QStringLiteral("Limit Reached"),
                              QStringLiteral("Controller limited reached."), QMessageBox::Ok);
        return result;
    }
    const int plotId = NewPlotId();
    if (plotId < 0) {
        QMessageBox::critical(this, QStringLiteral("Limit Reached"),
                              QStringLiteral("All 256 plot ids are in use."), QMessageBox::Ok);
        return result;
    }

    // This test has to come before the new curve is in its slot, or the prompt would stay beside
    // the first row.
    if (!HasAnySource()) ShowSourcesPrompt(false);
    slot->windowId = windowId;
    slot->group->setTitle(kGroupTitlePrefix + sourceLabel);
    slot->group->show();

    auto* row = new FrameDataSource(windowId, key, plotId, color, slot->group);
    slot->layout->addWidget(row);
    connect(row, &FrameDataSource::FireDeleteDataSource, this, &FormScopePlot::OnDeleteData);
    connect(row, &FrameDataSource::FireSelectPlot, this, &FormScopePlot::OnSelectPlot);
    connect(row, &FrameDataSource::FireDisplayChanged, this, &FormScopePlot::OnChangeDataLabel);

    // The curve connects itself to the row's switches and boxes here; the form listens to the row
    // just for deletion, selection and label changes.
    auto* curve = new CScopePlotCurveInfo(plotId, key, row, windowId, m_plot, color);
    curve->SetSourceLabel(sourceLabel);
    curve->SetDeviceAndField(info, field);
    if (m_showPoints) {
        curve->curve->setSymbol(new QwtSymbol(QwtSymbol::XCross, QBrush(), QPen(color),
                                              QSize(kDataPointSize, kDataPointSize)));
    }
    slot->curves.append(curve);
    ConnectCurve(curve);

    // The curve must be in its slot and connected by now. Reporting the division makes the curve
    // take over 100 in place of its initial 1, and OnSelectPlot finds the curve through the slot.
    row->SetDivision(CScopePlotCurveInfo::kDefaultDivision, true);
    OnSelectPlot(row, windowId, key, plotId, true);

    result.key = key;
    result.plotId = plotId;
    result.label = key;
    result.color = color;
    return result;
}

void FormScopePlot::ConnectCurve(CScopePlotCurveInfo* curve)
{
    connect(curve, &CScopePlotCurveInfo::FirePlotChanged, this, &FormScopePlot::OnRefreshPlot);
    connect(curve, &CScopePlotCurveInfo::FireChannelSettingChanged, this,
            &FormScopePlot::OnChannelSettingChanged);
    connect(curve, &CScopePlotCurveInfo::FireEnableRunningAvg, this,
            &FormScopePlot::OnEnableRunningAvg);
    connect(curve, &CScopePlotCurveInfo::FirePlotRateOfChange, this,
            &FormScopePlot::FirePlotRateOfChange);
}

QList<ScopePlotEntry> FormScopePlot::PlotEntries() const
{
    // Label and colour are left at their defaults in these entries, unlike in the one
    // AddDataSource returns.
    QList<ScopePlotEntry> entries;
    for (const WindowSlot& slot : m_slots) {
        if (slot.windowId == -1) continue;
        for (const CScopePlotCurveInfo* curve : slot.curves) {
            ScopePlotEntry entry;
            entry.windowId = slot.windowId;
            entry.key = curve->key;
            entry.plotId = curve->plotId;
            entries.append(entry);
        }
    }
    return entries;
}

ScopePlotRef FormScopePlot::SelectedPlot() const
{
    ScopePlotRef ref;
    if (m_selected != nullptr) {
        ref.windowId = m_selected->windowId;
        ref.plotId = m_selected->plotId;
        ref.key = m_selected->key;
    }
    return ref;
}

void FormScopePlot::SelectPlot(const ScopePlotRef& ref)
{
    // An unknown reference leaves the present selection alone, whereas OnSelectPlot would clear
    // it.
    CScopePlotCurveInfo* curve = FindCurve(ref.windowId, ref.key, ref.plotId);
    if (curve == nullptr) return;
    OnSelectPlot(curve->row, ref.windowId, ref.key, ref.plotId, true);
}

// With take set the curve also leaves its slot and the caller has to delete it; the slot keeps its
// window id even when it becomes empty. A window has at most one slot, so the search ends at the
// first match.
CScopePlotCurveInfo* FormScopePlot::FindCurve(int windowId, const QString& key, int plotId,
                                              bool take)
{
    Q_UNUSED(key);  // plot ids are unique; the key is not compared
    if (windowId == -1) return nullptr;
    for (WindowSlot& slot : m_slots) {
        if (slot.windowId != windowId) continue;
        for (int k = 0; k < slot.curves.size(); ++k) {
            CScopePlotCurveInfo* curve = slot.curves[k];
            if (curve->plotId != plotId) continue;
            if (take) slot.curves.removeAt(k);
            return curve;
        }
        return nullptr;
    }
    return nullptr;
}

const CScopePlotCurveInfo* FormScopePlot::FindCurve(int windowId, int plotId) const
{
    return const_cast<FormScopePlot*>(this)->FindCurve(windowId, QString(), plotId, false);
}

void FormScopePlot::OnDeleteData(QFrame* frame, int windowId, QString key, int plotId)
{
    DeleteSource(frame, windowId, key, plotId);
}

void FormScopePlot::DeleteSource(QFrame* frame, int windowId, const QString& key, int plotId)
{
    // Selection goes first, while the curve still exists, so that m_selected does not point at a
    // deleted curve and the panel's handlers have no target left.
    if (m_selected != nullptr && m_selected->windowId == windowId && m_selected->plotId == plotId)
        OnSelectPlot(nullptr, windowId, key, plotId, false);
    CScopePlotCurveInfo* curve = FindCurve(windowId, key, plotId, true);
    if (curve != nullptr && curve->row != nullptr) {
        curve->row->disconnect(this);
        // Callers that remove a whole window pass no frame; the curve's own row is used then.
        if (frame == nullptr) frame = curve->row;
    }
    if (frame != nullptr) {
        for (WindowSlot& slot : m_slots)
            slot.layout->removeWidget(frame);
        frame->hide();
        // The request may come from a signal of this very row, so it is destroyed later by the
        // event loop and not during its own call.
        frame->deleteLater();
    }
    WindowSlot* owner = nullptr;
    for (WindowSlot& slot : m_slots) {
        if (slot.windowId == windowId && windowId != -1) owner = &slot;
    }
    if (curve != nullptr) {
        curve->row = nullptr;
        curve->disconnect(this);
        // RemoveWindowSources passes the curve's own key by reference, which dies with the curve.
        // The copy is what the signal below can still use.
        const QString operand = curve->key;
        delete curve;
        if (owner != nullptr && owner->curves.isEmpty()) {
            owner->windowId = -1;
            owner->group->hide();
        }
        // This follows the hiding of the emptied group, as the prompt may need to show that same
        // group again.
        if (!HasAnySource()) ShowSourcesPrompt(true);
        emit FireDeleteOperand(windowId, operand, plotId);
    } else if (!HasAnySource()) {
        ShowSourcesPrompt(true);
    }
    m_plot->replot();
}

void FormScopePlot::OnSelectPlot(QFrame* frame, int windowId, QString key, int plotId, bool select)
{
    Q_UNUSED(frame);
    // The selection is cleared before ResetPanel, because resetting the boxes runs their handlers
    // and would write multiplier 1 and offset 0 into the curve selected until now.
    m_selected = nullptr;
    for (WindowSlot& slot : m_slots) {
        for (CScopePlotCurveInfo* curve : slot.curves) {
            if (curve->row != nullptr) curve->row->SetSelected(false);
        }
    }
    ResetPanel();
    if (select) m_selected = FindCurve(windowId, key, plotId);
    if (m_selected != nullptr) {
        m_ui->GroupAdvance->setEnabled(true);
        if (m_selected->row != nullptr) m_selected->row->SetSelected(true);
        // Field returns a copy, so the values being filled in survive the handlers that change the
        // curve's field in between.
        FillAdvancedPanel(m_selected->SourceLabel(), m_selected->Field());
        PaintPanelLabels(m_selected->row != nullptr ? m_selected->row->Color()
                                                    : m_selected->Color());
        UpdateValueCursors(true);
    } else {
        PaintPanelLabels(palette().color(QPalette::WindowText));
    }
    OnRefreshPlot();
}

void FormScopePlot::ResetPanel()
{
    m_ui->GroupAdvance->setEnabled(false);
    m_ui->LabelTool->setText(kNoSource);
    m_ui->LabelOperand->setText(kNoOperand);
    m_ui->ComboOptions->clear();
    m_ui->ComboDisplayOption->clear();
    m_multiplier->setValue(1.0);
    m_ui->SpinAdvOffset->setValue(0.0);
    m_ui->CheckAC->setChecked(false);
    m_ui->CheckBehavior->setChecked(false);
    UpdateValueCursors(false);
}

void FormScopePlot::PaintPanelLabels(const QColor& color)
{
    PaintText(m_ui->LabelTool, color);
    PaintText(m_ui->LabelOperand, color);
}

void FormScopePlot::FillAdvancedPanel(const QString& sourceLabel, const DataRecordField& field)
{
    m_ui->LabelTool->setText(sourceLabel);
    m_ui->LabelOperand->setText(m_selected != nullptr && m_selected->row != nullptr
                                    ? m_selected->row->DisplayLabel()
                                    : (m_selected != nullptr ? m_selected->key : QString()));
    // Every step runs the panel's handlers against the selected curve, as a user's choice would.
    m_ui->ComboOptions->clear();
    m_ui->ComboOptions->addItem(QStringLiteral("Signed Number"));
    m_ui->ComboOptions->addItem(QStringLiteral("Unsigned Number"));
    m_ui->ComboDisplayOption->clear();
    m_ui->ComboDisplayOption->addItem(QStringLiteral("Raw Data"));
    // Options the field does not permit are left out, so an entry's position says nothing. Its bit
    // travels as item data and is read back by OnAdvDisplayOptionChanged.
    for (const auto& option : kDisplayOptions) {
        if ((field.option & option.bit) != 0)
            m_ui->ComboDisplayOption->addItem(QLatin1String(option.text), option.bit);
    }
    if (field.scalingCode != 0) {
        // Entry 0 is the raw display and has no bit. If the field's scaling is not among the
        // listed options, the raw display stays chosen.
        for (int k = 1; k < m_ui->ComboDisplayOption->count(); ++k) {
            if (m_ui->ComboDisplayOption->itemData(k).toInt() == field.scalingCode)
                m_ui->ComboDisplayOption->setCurrentIndex(k);
        }
    } else {
        m_ui->ComboOptions->setCurrentIndex(field.signedness == kSignedNumber ? 0 : 1);
    }
    m_ui->SpinAdvOffset->setValue(field.linearOffset);
    if (field.gain != 0.0) m_multiplier->setValue(field.gain);
    const bool custom = field.scalingCode == kCustomValueOption;
    m_multiplier->setEnabled(custom);
    m_ui->SpinAdvOffset->setEnabled(custom);
}

void FormScopePlot::OnAdvDisplayOptionChanged(int index)
{
    Q_UNUSED(index);
    // Both combo boxes lead here, so the index could belong to either and both are read afresh.
    // While a list is being cleared the current index is -1, which counts as raw.
    const int current = m_ui->ComboDisplayOption->currentIndex();
    const int option = current > 0 ? m_ui->ComboDisplayOption->itemData(current).toInt() : 0;
    const bool custom = option == kCustomValueOption;
    m_multiplier->setEnabled(custom);
    m_ui->SpinAdvOffset->setEnabled(custom);
    if (m_selected == nullptr) return;
    const int signedness =
        m_ui->ComboOptions->currentIndex() == 0 ? kSignedNumber : kUnsignedNumber;
    m_selected->buffer.SetScaling(option, signedness);
    if (custom)
        m_selected->buffer.SetLinearScale(m_multiplier->value(), m_ui->SpinAdvOffset->value());
    m_selected->RebuildPlotData();
    OnRefreshPlot();
}

void FormScopePlot::OnAdvScalerChanged(double value)
{
    Q_UNUSED(value);
    if (m_selected == nullptr || m_multiplier->value() == 0.0) return;
    m_selected->buffer.SetLinearScale(m_multiplier->value(), m_ui->SpinAdvOffset->value());
    m_selected->RebuildPlotData();
    OnRefreshPlot();
}

void FormScopePlot::OnRefreshPlot()
{
    // Set while zooming, when each curve and the trigger marker would otherwise redraw a plot that
    // is half converted. The caller clears it and refreshes once.
    if (m_refreshSuspended) return;
    if (m_selected != nullptr) UpdateValueCursors(true);
    m_plot->replot();
}

double FormScopePlot::TimeAt(double x) const
{
    // With 5 ms per division, x 300 is 15 ms; zoomed in from 40 ms it is 55 ms. TriggerLineX is
    // the inverse and has to change together with this.
    return x / kUnitsPerDivision * m_timeDivision->value() + (m_zoomed ? m_zoomStart : 0.0);
}

double FormScopePlot::ValueAt(const CScopePlotCurveInfo& curve, double y) const
{
    // The inverse of the curve's PlotY except for the clamping: y 500 at division 2 and offset 10
    // is the value 20.
    return y / kUnitsPerDivision * curve.division + curve.offset;
}

void FormScopePlot::UpdateTimeCursorLabel()
{
    // The difference is negative when the right cursor stands left of the other, while the
    // frequency uses its size: 20 ms gives 50 Hz.
    const double dt =
        TimeAt(m_markers[MarkerRightTime]->xValue()) - TimeAt(m_markers[MarkerLeftTime]->xValue());
    // Both cursors at one time have no frequency between them.
    const QString frequency = dt == 0.0 ? QStringLiteral("---") : Number(1000.0 / std::abs(dt));
    m_markers[MarkerRightTime]->setLabel(
        QwtText(Number(dt) + QStringLiteral(" ms\n") + frequency + QStringLiteral(" Hz")));
}

void FormScopePlot::UpdateValueCursors(bool show)
{
    QwtPlotMarker* lower = m_markers[MarkerLowerValue];
    QwtPlotMarker* upper = m_markers[MarkerUpperValue];
    // The cursors keep their height on the screen and the labels are worked out again, so this
    // must run after a change of the selected curve's division or offset.
    if (m_selected != nullptr) {
        const double low = ValueAt(*m_selected, lower->yValue());
        const double high = ValueAt(*m_selected, upper->yValue());
        lower->setLabel(QwtText(kValueLabelIndent + Number(low)));
        upper->setLabel(QwtText(kValueLabelIndent + Number(high) + QStringLiteral(" delta=") +
                                Number(high - low)));
    }
    lower->setVisible(show && m_showCursors);
    upper->setVisible(show && m_showCursors);
}

void FormScopePlot::OnShowCursor(bool on)
{
    m_showCursors = on;
    // The trigger markers return only if a trigger is being shown, which SetTriggerMarker records
    // even while all cursors are hidden.
    m_markers[MarkerTriggerLine]->setVisible(on && m_triggerShown);
    m_markers[MarkerTriggerPoint]->setVisible(on && m_triggerShown);
    m_markers[MarkerLeftTime]->setVisible(on);
    m_markers[MarkerRightTime]->setVisible(on);
    m_markers[MarkerLowerValue]->setVisible(on && m_selected != nullptr);
    m_markers[MarkerUpperValue]->setVisible(on && m_selected != nullptr);
    OnRefreshPlot();
}

void FormScopePlot::OnPlotData(bool running)
{
    m_running = running;
}

void FormScopePlot::OnSetAdvanceVisible(bool visible)
{
    m_ui->GroupAdvance->setVisible(visible);
    OnRefreshPlot();
}

void FormScopePlot::OnEnableZoomer(bool on)
{
    m_zoomer->setEnabled(on);
}

void FormScopePlot::OnTraceDataPoint(bool on)
{
    m_traceMode = on;
    // A new trace starts with the left and lower cursors, even if an earlier one was stopped after
    // its first click.
    if (on) m_traceClicks = 0;
}

void FormScopePlot::OnShowDataPoints(bool on)
{
    m_showPoints = on;
    for (WindowSlot& slot : m_slots) {
        for (CScopePlotCurveInfo* curve : slot.curves) {
            if (on) {
                // A curve owns its symbol and deletes the previous one when given another, so each
                // gets its own and null removes it.
                curve->curve->setSymbol(new QwtSymbol(QwtSymbol::XCross, QBrush(),
                                                      QPen(curve->Color()),
                                                      QSize(kDataPointSize, kDataPointSize)));
            } else {
                curve->curve->setSymbol(nullptr);
            }
        }
    }
    OnRefreshPlot();
}

double FormScopePlot::TotalTime() const
{
    return m_totalTime->value();
}

void FormScopePlot::SetTotalTime(double ms)
{
    // With the signal blocked the handler runs exactly once, also when the value does not change.
    // It gets the value the box accepted: 30000 arrives as 20000.
    const QSignalBlocker blocker(m_totalTime);
    m_totalTime->setValue(ms);
    OnTimeTotalChanged(m_totalTime->value());
}

void FormScopePlot::OnTimeTotalChanged(double total)
{
    // The division comes first, as the cursor label and trigger position are computed from it. The
    // curves keep their time window until UpdatePlotData or a zoom sets another.
    m_timeDivision->setValue(total / kDivisionsAcross);
    UpdateTimeCursorLabel();
    PlaceTriggerMarker();
    emit FireTotalPlotTimeChanged(total);
}

bool FormScopePlot::UpdatePlotData(int windowId, const ChannelBufferPointers& buffers, double tm)
{
    // Remembered so that OnZoom and OnUnZoom convert ms to sample times with the same factor as
    // this snapshot. It is a divisor and must not be 0.
    m_tm = tm;
    const double total = m_totalTime->value();
    m_timeDivision->setValue(total / kDivisionsAcross);
    // The span is in the samples' own time units, not ms: a total of 100 at tm 50 covers two times
    // kSamplesPerTm.
    const double span = std::floor(total / tm * kSamplesPerTm);
    for (RecordChannelBuffer* buffer : buffers) {
        if (buffer == nullptr) continue;
        CScopePlotCurveInfo* curve = FindCurve(windowId, buffer->name, buffer->id);
        if (curve == nullptr) continue;
        CopyChannelBuffer(*buffer, &curve->buffer);
        curve->SetTimeWindow(0.0, span);
    }
    m_plot->replot();
    return true;
}

double FormScopePlot::TriggerLineX(double timeMs) const
{
    const double division = m_timeDivision->value();
    if (division == 0.0) return 0.0;
    // In a zoom from 40 ms at 5 ms per division, 55 ms lies at x 300; times before the zoom start
    // come out negative, left of the plot.
    return (timeMs - (m_zoomed ? m_zoomStart : 0.0)) / division * kUnitsPerDivision;
}

void FormScopePlot::SetTriggerMarker(bool show, int windowId, const QString& key, int plotId,
                                     double timeMs, double level)
{
    // While the cursors are hidden the markers stay so and just the flag is kept, for OnShowCursor
    // to apply later.
    if (m_showCursors) {
        m_markers[MarkerTriggerLine]->setVisible(show);
        m_markers[MarkerTriggerPoint]->setVisible(show);
    }
    // All of this is stored, even for a curve that is not found, so PlaceTriggerMarker can repeat
    // the call after a change of scale or time.
    m_triggerShown = show;
    m_triggerWindow = windowId;
    m_triggerKey = key;
    m_triggerPlotId = plotId;
    m_triggerTime = timeMs;
    m_triggerLevel = level;
    const CScopePlotCurveInfo* curve = FindCurve(windowId, plotId);
    if (curve != nullptr) emit FireTriggerDivChanged(curve->division);
    if (show) {
        const double x = TriggerLineX(timeMs);
        m_markers[MarkerTriggerLine]->setXValue(x);
        // The level is in displayed units, so the point follows the curve's division and offset.
        // Without a curve it rests on the centre line.
        m_markers[MarkerTriggerPoint]->setValue(x, curve != nullptr ? curve->PlotY(level) : 0.0);
    }
    OnRefreshPlot();
}

void FormScopePlot::PlaceTriggerMarker()
{
    SetTriggerMarker(m_triggerShown, m_triggerWindow, m_triggerKey, m_triggerPlotId, m_triggerTime,
                     m_triggerLevel);
}

void FormScopePlot::SetTriggerTime(double ms)
{
    m_triggerTime = ms;
    const double x = TriggerLineX(ms);
    m_markers[MarkerTriggerLine]->setXValue(x);
    m_markers[MarkerTriggerPoint]->setXValue(x);
    OnRefreshPlot();
}

bool FormScopePlot::TriggerLevelToRaw(int windowId, const QString& key, int plotId, double level,
                                      double* raw, bool* isSigned) const
{
    Q_UNUSED(key);
    const CScopePlotCurveInfo* curve = FindCurve(windowId, plotId);
    if (curve == nullptr) {
        // Both outputs may be null. Without a curve they are set to 0 and signed, so a caller that
        // ignores the result still reads defined values.
        if (raw != nullptr) *raw = 0.0;
        if (isSigned != nullptr) *isSigned = true;
        return false;
    }
    const DataRecordField field = curve->Field();
    if (isSigned != nullptr) *isSigned = field.IsSigned();
    // The level is what the user sees, so it is converted back with the resolution the curve
    // itself is drawn with.
    if (raw != nullptr) *raw = field.Unscale(curve->controller.oldFirmware, level);
    return true;
}

void FormScopePlot::OnChannelSettingChanged(int windowId, QString key, int plotId)
{
    // A channel's new scale matters to the trigger only if it is the watched operand, whose point
    // then has to move. The first test keeps an unset trigger window of -1 from matching.
    if (windowId == -1 || windowId != m_triggerWindow || plotId != m_triggerPlotId ||
        key.compare(m_triggerKey, Qt::CaseInsensitive) != 0)
        return;
    PlaceTriggerMarker();
    const CScopePlotCurveInfo* curve = FindCurve(windowId, plotId);
    if (curve != nullptr) emit FireTriggerDivChanged(curve->division);
}

void FormScopePlot::OnChangeDataLabel(int windowId, QString key, int plotId, QString label,
                                      QColor color)
{
    if (m_selected != nullptr && m_selected->windowId == windowId && m_selected->plotId == plotId) {
        PaintPanelLabels(color);
        m_ui->LabelOperand->setText(label);
    }
    emit FireChangeDataLabel(windowId, key, plotId, label, color);
}

void FormScopePlot::OnEnableRunningAvg(int windowId, QString key, int plotId, bool on)
{
    Q_UNUSED(on);
    const CScopePlotCurveInfo* curve = FindCurve(windowId, plotId);
    // The curve's present switch is sent rather than the argument; a curve that is gone counts as
    // off.
    emit FireEnableRunningAvg(windowId, key, plotId, curve != nullptr && curve->acCoupling);
}

QString FormScopePlot::CurveSettingsText(int windowId, const QString& key, int plotId) const
{
    Q_UNUSED(key);
    const CScopePlotCurveInfo* curve = FindCurve(windowId, plotId);
    // An unknown curve yields an empty text. Colour and visibility are not among the settings
    // written.
    if (curve == nullptr) return QString();
    const DataRecordField field = curve->Field();
    ScopeCurveSettings settings;
    settings.offset = curve->offset;
    settings.division = curve->division;
    settings.tick = 0.0;
    settings.derivative = curve->derivative;
    settings.acCoupling = curve->acCoupling;
    settings.behaviorMode = curve->behaviorMode;
    settings.permittedOptions = field.option;
    settings.displayOption = field.scalingCode;
    settings.signedness = field.signedness;
    settings.multiplier = field.gain;
    settings.customOffset = field.linearOffset;
    return settings.Write();
}

DataRecordField FormScopePlot::ApplyCurveSettingsText(int windowId, const QString& key, int plotId,
                                                      const QString& text)
{
    CScopePlotCurveInfo* curve = FindCurve(windowId, key, plotId);
    ScopeCurveSettings settings;
    // Nothing is changed when the curve is unknown or the text cannot be read; the caller gets a
    // default field.
    if (curve == nullptr || !settings.Read(text)) return DataRecordField();
    curve->division = settings.division;
    curve->offset = settings.offset;
    curve->tick = 0.0;
    // Set without notification: OnDivsionChanged would work out a new offset from the marker and
    // overwrite the one just restored.
    if (curve->row != nullptr) curve->row->SetDivision(settings.division, false);
    curve->ShiftBy(0.0);  // shows the offset and places the zero marker
    // The rate is restored first and survives, because switching coupling off does not touch it.
    // Coupling starts off whatever the text holds.
    curve->OnPlotRateOfChange(settings.derivative);
    curve->OnSetACCoupling(false);
    curve->behaviorMode = settings.behaviorMode;

    DataRecordField field = curve->Field();
    field.option = static_cast<std::uint8_t>(settings.permittedOptions);
    field.signedness = settings.signedness;
    curve->SetDeviceAndField(ControllerInfo(), field);
    // The display option and the scaling are the user's: the field update keeps them, so they
    // are set here.
    curve->buffer.field.scalingCode = settings.displayOption;
    // With a multiplier of 0 the gain and the offset both stay as they were.
    if (settings.multiplier != 0.0) {
        curve->buffer.field.gain = settings.multiplier;
        curve->buffer.field.linearOffset = settings.customOffset;
    }
    // The panel comes after the field is complete, since filling it runs handlers that write its
    // values back into this curve.
    if (curve == m_selected) FillAdvancedPanel(curve->SourceLabel(), curve->Field());
    curve->RebuildPlotData();
    OnRefreshPlot();
    return curve->Field();
}

void FormScopePlot::ApplyDeviceInfo(int windowId, const ControllerInfo& info)
{
    WindowSlot* owner = nullptr;
    for (WindowSlot& slot : m_slots) {
        if (slot.windowId == windowId && windowId != -1) owner = &slot;
    }
    if (owner == nullptr) return;
    for (CScopePlotCurveInfo* curve : owner->curves) {
        DataRecordField raw = curve->Field();
        // Every curve of the window first gets the type DataNone; an operand that the map read
        // below does not contain is left with it.
        raw.dataType = DataNone;
        curve->SetDeviceAndField(info, raw);
    }
    RecordFieldTable table;
    DataRecordMap map(kMapFile);
    const QStringList keys = map.Read(info.mapSet, table, info, false);
    for (const QString& mapKey : keys) {
        const auto found = table.find(mapKey);
        if (found == table.end() || !found->second) continue;
        const RecordFieldDescriptor& descriptor = *found->second;
        if (descriptor.scope.isEmpty()) continue;
        for (CScopePlotCurveInfo* curve : owner->curves) {
            // Curves are named by the operand, the item's scope text.
            if (curve->key != descriptor.scope) continue;
            const DataRecordField old = curve->Field();
            // The user's display option survives if the new item permits its bit: code 4 stays
            // under permitted bits 6 and becomes raw under 2. Signedness, gain and offset carry
            // over as they are.
            const int option = (descriptor.option & old.scalingCode) != 0 ? old.scalingCode : 0;
            const DataRecordField field(descriptor.name, descriptor.dataType, old.signedness,
                                        descriptor.length, descriptor.offset, descriptor.bit,
                                        descriptor.option, option, old.gain, old.linearOffset);
            curve->SetDeviceAndField(info, field);
            curve->buffer.field.scalingCode = option;
            if (curve == m_selected) FillAdvancedPanel(curve->SourceLabel(), curve->Field());
        }
    }
    // The descriptors are used by reference in the loop, so the table is cleared after it.
    ClearFieldDescriptors(table);
    for (CScopePlotCurveInfo* curve : owner->curves)
        curve->RebuildPlotData();
    OnRefreshPlot();
}

void FormScopePlot::ApplyWindowOrder(const QList<ConnectionStatus>& statuses)
{
    // Windows to drop are collected first and removed after the loop, because removal changes the
    // slots and their curve lists.
    QList<int> vanished;
    for (WindowSlot& slot : m_slots) {
        if (slot.windowId == -1) continue;
        const ConnectionStatus* status = nullptr;
        for (const ConnectionStatus& candidate : statuses) {
            if (candidate.window == slot.windowId) status = &candidate;
        }
        if (status == nullptr) {
            vanished.append(slot.windowId);
            continue;
        }
        const QString display = status->DisplayText();
        slot.group->setTitle(kGroupTitlePrefix + display);
        for (CScopePlotCurveInfo* curve : slot.curves) {
            curve->SetSourceLabel(display);
            if (curve == m_selected) m_ui->LabelTool->setText(display);
        }
    }
    for (int windowId : vanished)
        RemoveWindowSources(windowId);
}

void FormScopePlot::RemoveWindowSources(int windowId)
{
    if (windowId == -1) return;
    for (const WindowSlot& slot : m_slots) {
        if (slot.windowId != windowId) continue;
        // DeleteSource takes each curve out of the slot's list, so the loop runs over a copy.
        const QList<CScopePlotCurveInfo*> curves = slot.curves;
        for (const CScopePlotCurveInfo* curve : curves)
            DeleteSource(nullptr, windowId, curve->key, curve->plotId);
        return;
    }
}

void FormScopePlot::RemoveAllSources()
{
    for (const WindowSlot& slot : m_slots) {
        if (slot.windowId != -1) RemoveWindowSources(slot.windowId);
    }
}

// Zoom, auto scale and the mouse.

void FormScopePlot::OnZoom(const QRectF& rect)
{
    // The rectangle may be drawn from any corner, and the plot's y grows upwards, so both
    // directions are put in order first. At 10 ms per division, x 500 to 1000 means 50 to 100 ms.
    const double left = std::min(rect.left(), rect.right());
    const double right = std::max(rect.left(), rect.right());
    const double low = std::min(rect.top(), rect.bottom());
    const double high = std::max(rect.top(), rect.bottom());
    // Times are read with the zoom start before this zoom.
    const double t0 = TimeAt(left);
    const double t1 = TimeAt(right);
    m_zoomed = true;
    m_refreshSuspended = true;
    const double start = t0 / m_tm * kSamplesPerTm;
    const double end = t1 / m_tm * kSamplesPerTm;
    for (WindowSlot& slot : m_slots) {
        for (CScopePlotCurveInfo* curve : slot.curves) {
            // The same band of the screen is a different value range for each curve, so each is
            // read with its own scale before that scale is replaced.
            curve->ZoomValueRange(ValueAt(*curve, low), ValueAt(*curve, high));
            curve->SetTimeWindow(start, end - start);
            curve->RebuildPlotData();
        }
    }
    // The new start and the new division belong together; labels and trigger marker are computed
    // from both, so they follow.
    m_zoomStart = t0;
    m_timeDivision->setValue((t1 - t0) / kDivisionsAcross);
    UpdateTimeCursorLabel();
    PlaceTriggerMarker();
    m_refreshSuspended = false;
    OnRefreshPlot();
}

void FormScopePlot::OnUnZoom()
{
    m_refreshSuspended = true;
    const double total = m_totalTime->value();
    for (WindowSlot& slot : m_slots) {
        for (CScopePlotCurveInfo* curve : slot.curves) {
            curve->UnZoomValue();
            curve->SetTimeWindow(0.0, total / m_tm * kSamplesPerTm);
            curve->RebuildPlotData();
        }
    }
    m_zoomStart = 0.0;
    m_timeDivision->setValue(total / kDivisionsAcross);
    // The flag has to be cleared before the label is refreshed. PlaceTriggerMarker ends in a
    // refresh, which makes the single redraw.
    m_zoomed = false;
    m_refreshSuspended = false;
    UpdateTimeCursorLabel();
    PlaceTriggerMarker();
}

void FormScopePlot::OnAutoScale()
{
    QList<CScopePlotCurveInfo*> visible;
    for (WindowSlot& slot : m_slots) {
        for (CScopePlotCurveInfo* curve : slot.curves) {
            if (curve->curve->isVisible()) visible.append(curve);
        }
    }
    if (visible.isEmpty()) return;
    // The curves are stacked from the top, each in an equal band. Over a height of 2000, four
    // curves get 500 each, with bottoms at 500, 0, -500 and -1000.
    const double band = 2.0 * kPlotHalfHeight / visible.size();
    double bottom = kPlotHalfHeight - band;
    for (CScopePlotCurveInfo* curve : visible) {
        curve->AutoScale(bottom, band);
        curve->RebuildPlotData();
        bottom -= band;
    }
    // AutoScale sends no signal, so this call both moves the trigger point to the new scale and
    // redraws.
    PlaceTriggerMarker();
}

QPointF FormScopePlot::ToPlot(const QPoint& canvasPos) const
{
    return QPointF(m_plot->invTransform(QwtPlot::xBottom, canvasPos.x()),
                   m_plot->invTransform(QwtPlot::yLeft, canvasPos.y()));
}

QwtPlotMarker* FormScopePlot::MarkerAt(const QPoint& canvasPos) const
{
    // In trace mode no marker can be grabbed, so a click near a cursor still picks a data point.
    if (m_traceMode) return nullptr;
    for (QwtPlotMarker* marker : m_markers) {
        if (marker->isVisible() && MarkerHit::IsHit(*m_plot, *marker, canvasPos, kGrabPixels))
            return marker;
    }
    return nullptr;
}

void FormScopePlot::SetCanvasCursor(QwtPlotMarker* marker)
{
    QWidget* canvas = m_plot->canvas();
    if (marker == nullptr)
        canvas->setCursor(Qt::CrossCursor);
    else if (marker == m_markers[MarkerTriggerPoint])
        canvas->setCursor(Qt::SplitVCursor);
    else
        canvas->setCursor(Qt::OpenHandCursor);
}

void FormScopePlot::MoveMarkerTo(QwtPlotMarker* marker, const QPointF& pos)
{
    if (marker == m_markers[MarkerLeftTime] || marker == m_markers[MarkerRightTime]) {
        marker->setXValue(pos.x());
        UpdateTimeCursorLabel();
    } else if (marker == m_markers[MarkerLowerValue] || marker == m_markers[MarkerUpperValue]) {
        marker->setYValue(pos.y());
        UpdateValueCursors(true);
    } else if (marker == m_markers[MarkerTriggerLine]) {
        // The line moves when the tool window answers with the new trigger time.
        emit FireTriggerOffsetChanged(TimeAt(pos.x()));
    } else if (marker == m_markers[MarkerTriggerPoint]) {
        // The point is not moved here either; just the level at that height, in the curve's
        // displayed units, is sent out.
        const CScopePlotCurveInfo* curve = FindCurve(m_triggerWindow, m_triggerPlotId);
        if (curve != nullptr) emit FireTriggerLevelChanged(ValueAt(*curve, pos.y()));
    }
}

bool FormScopePlot::NearestPoint(const QPointF& pos, QPointF& point) const
{
    if (m_selected == nullptr || m_selected->PointsPlotted() <= 0) return false;
    // closestPoint expects pixels of the canvas, so the position is converted back. The index is
    // checked against the points in the arrays before they are read.
    const QPoint canvasPos(qRound(m_plot->transform(QwtPlot::xBottom, pos.x())),
                           qRound(m_plot->transform(QwtPlot::yLeft, pos.y())));
    const int index = m_selected->curve->closestPoint(canvasPos);
    if (index < 0 || index >= m_selected->PointsPlotted()) return false;
    point = QPointF(m_selected->XData()[index], m_selected->YData()[index]);
    return true;
}

void FormScopePlot::TraceClick(const QPointF& pos)
{
    QPointF point;
    // A click with no point to find does not count as the first or second of the trace.
    if (!NearestPoint(pos, point)) return;
    // The clicks fill left and lower, then right and upper, in that order whatever the points'
    // positions, so either difference may be negative.
    if (m_traceClicks == 0) {
        m_markers[MarkerLowerValue]->setYValue(point.y());
        m_markers[MarkerLeftTime]->setXValue(point.x());
        m_traceClicks = 1;
    } else {
        m_markers[MarkerUpperValue]->setYValue(point.y());
        m_markers[MarkerRightTime]->setXValue(point.x());
        m_traceClicks = 0;
        m_traceMode = false;
        emit FireStopDataTrace(false);
    }
    UpdateTimeCursorLabel();
    OnRefreshPlot();
}

bool FormScopePlot::HandleCanvasMouse(QMouseEvent* event)
{
    const QPointF pos = ToPlot(event->pos());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_lastMouse = pos;
        // A plain left press goes to the first taker: a marker under the mouse, then the trace,
        // then dragging the selected curve. With a modifier key held, or nothing to take it, the
        // press passes on.
        if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
            if (QwtPlotMarker* marker = MarkerAt(event->pos())) {
                m_draggedMarker = marker;
                m_plot->canvas()->setCursor(marker == m_markers[MarkerTriggerPoint]
                                                ? Qt::SplitVCursor
                                                : Qt::ClosedHandCursor);
                return true;
            }
            if (m_traceMode && m_selected != nullptr) {
                TraceClick(pos);
                return true;
            }
            if (m_selected != nullptr) {
                m_draggingCurve = true;
                m_plot->canvas()->setCursor(Qt::SizeVerCursor);
                return true;
            }
            return false;
        }
        if (event->button() == Qt::RightButton && m_zoomed) {
            OnUnZoom();
            return true;
        }
        return false;
    case QEvent::MouseMove:
        if (m_draggingCurve && m_selected != nullptr) {
            // Each move shifts by the distance since the last one, which is why m_lastMouse is
            // renewed every time. The trigger point may belong to this curve and is placed again.
            m_selected->ShiftBy(pos.y() - m_lastMouse.y());
            PlaceTriggerMarker();
            m_lastMouse = pos;
            return true;
        }
        if (m_draggedMarker != nullptr) {
            MoveMarkerTo(m_draggedMarker, pos);
            m_lastMouse = pos;
            OnRefreshPlot();
            return true;
        }
        SetCanvasCursor(MarkerAt(event->pos()));
        // Before a click the cursors already follow the nearest point; the click then fixes the
        // pair that was moving.
        if (m_traceMode && m_selected != nullptr) {
            QPointF point;
            if (NearestPoint(pos, point)) {
                if (m_traceClicks == 0) {
                    m_markers[MarkerLowerValue]->setYValue(point.y());
                    m_markers[MarkerLeftTime]->setXValue(point.x());
                } else {
                    m_markers[MarkerUpperValue]->setYValue(point.y());
                    m_markers[MarkerRightTime]->setXValue(point.x());
                }
                UpdateTimeCursorLabel();
                OnRefreshPlot();
            }
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_draggedMarker != nullptr || m_draggingCurve) {
            m_draggedMarker = nullptr;
            m_draggingCurve = false;
            SetCanvasCursor(MarkerAt(event->pos()));
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool FormScopePlot::HandleWheel(QWheelEvent* event, QWidget* watched)
{
    if (m_selected == nullptr || m_selected->acCoupling) return false;
    const int delta = event->angleDelta().y();
    if (std::abs(delta) < kWheelNotch) return false;
    QWidget* canvas = m_plot->canvas();
    const QPoint at = event->position().toPoint();
    // The event's position is relative to the widget that received it, so one from the surrounding
    // plot is mapped to the canvas first.
    const QPoint canvasPos = watched == canvas ? at : canvas->mapFrom(m_plot, at);
    const double y = m_plot->invTransform(QwtPlot::yLeft, canvasPos.y());
    // Turning up gives negative steps. StepDivisionAt keeps the value under the mouse in place but
    // neither rebuilds the points nor signals, so both follow here.
    m_selected->StepDivisionAt(-(delta / kWheelNotch), y);
    m_selected->RebuildPlotData();
    PlaceTriggerMarker();
    event->accept();
    return true;
}

bool FormScopePlot::HandleDragEvent(QEvent* event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // An enter event derives from the move event, so one cast serves both. Accepting here is
        // what lets the drop be delivered later.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QMimeData* data = drag->mimeData();
        if (data != nullptr && data->hasText() && IsToolDragText(data->text()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    ToolDragText text;
    if (data == nullptr || !data->hasText() || !ReadToolDragText(data->text(), text)) {
        drop->ignore();
        return true;
    }
    // Only data-record items can be plotted; variables and arrays are skipped.
    for (const ToolDragItem& item : text.items) {
        // No curve is made here; the listener is asked for each item and can answer with
        // AddDataSource.
        if (item.kind == DragKindMap) emit FireAddDataFromMap(text.window, item.key);
    }
    drop->acceptProposedAction();
    return true;
}

// Drag and drop is taken from every watched widget, the source groups included, while mouse
// buttons count on the canvas and the wheel on the plot or its canvas. Returning true ends the
// event; otherwise it goes on to the widget itself.
bool FormScopePlot::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return HandleDragEvent(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched == m_plot->canvas()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (HandleCanvasMouse(mouse)) {
                mouse->accept();
                return true;
            }
        }
        break;
    case QEvent::Wheel:
        if (watched == m_plot || watched == m_plot->canvas())
            return HandleWheel(static_cast<QWheelEvent*>(event), static_cast<QWidget*>(watched));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

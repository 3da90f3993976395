/*
 * Builds one operand's row and turns clicks, edits and menu choices into signals that the curve
 * and the plot answer. Values set by the program go through SetDivision, SetOffset and
 * StepDivision, which can silence the boxes, so that such a value does not come back as if the
 * user had typed it. The Div box also governs the Offset box's step through OnChangeRefStep. The
 * selection and d/dt flags follow SetSelected and SetRateOfChange, which the receiver of the
 * signals is expected to call back.
 */
#include "tools/scope/view/FrameDataSource.h"

#include "tools/scope/view/CScopeDivision.h"
#include "ui_FrameDataSource.h"
#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <cmath>

namespace {

const QString kDerivativeMark = QStringLiteral("'");

}  // namespace

// The label is copied from the parameter, not from m_key: members are initialised in the order of
// their declaration, and m_key comes after m_displayLabel.
FrameDataSource::FrameDataSource(int windowId, const QString& key, int plotId, const QColor& color,
                                 QWidget* parent)
    : QFrame(parent), m_color(color), m_displayLabel(key), m_windowId(windowId), m_plotId(plotId),
      m_key(key), m_ui(std::make_unique<Ui::FrameDataSource>())
{
    m_ui->setupUi(this);
    m_ui->LabelSource->setText(m_displayLabel);
    PaintLabel(color);

    m_divisionBox = new CScopeDivision(this);
    m_divisionBox->setObjectName(QStringLiteral("SpinDiv"));
    // Without a range of its own a QDoubleSpinBox would clip at 99.99 and refuse negative values.
    m_divisionBox->setRange(-kBoxLimit, kBoxLimit);
    // With this policy the box emits customContextMenuRequested instead of opening its standard
    // edit menu.
    m_divisionBox->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ui->LayoutSource->insertWidget(kDivisionBoxPosition, m_divisionBox);

    connect(this, &QWidget::customContextMenuRequested, this, &FrameDataSource::OnShowCustomMenu);
    connect(m_ui->CheckSource, &QWidget::customContextMenuRequested, this,
            &FrameDataSource::OnShowCustomMenu);
    connect(m_divisionBox, &QWidget::customContextMenuRequested, this,
            &FrameDataSource::OnShowDivCustomMenu);
    connect(m_ui->SpinRef, &QWidget::customContextMenuRequested, this,
            &FrameDataSource::OnShowRefCustomMenu);
    connect(m_divisionBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FrameDataSource::FireDivChanged);
    // Connected after FireDivChanged, and Qt calls slots in the order of connection: listeners
    // hear of the new division before the Offset box's step follows it.
    connect(m_divisionBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FrameDataSource::OnChangeRefStep);
    connect(m_ui->SpinRef, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FrameDataSource::FireRefChanged);
    connect(m_ui->CheckSource, &QCheckBox::toggled, this, &FrameDataSource::OnShowPlot);
    // A press inside a box goes to the box and not to this frame, so the row watches the boxes'
    // focus to notice that the user works on it.
    m_divisionBox->installEventFilter(this);
    m_ui->SpinRef->installEventFilter(this);
}

FrameDataSource::~FrameDataSource() = default;

QDoubleSpinBox* FrameDataSource::OffsetBox() const
{
    return m_ui->SpinRef;
}

QCheckBox* FrameDataSource::ShowBox() const
{
    return m_ui->CheckSource;
}

QLabel* FrameDataSource::SourceLabel() const
{
    return m_ui->LabelSource;
}

void FrameDataSource::PaintLabel(const QColor& color)
{
    QPalette palette = m_ui->LabelSource->palette();
    // All three groups are set so that the label keeps the curve's colour when the window loses
    // focus or the row is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    m_ui->LabelSource->setPalette(palette);
}

void FrameDataSource::SetDivision(double value, bool notify)
{
    {
        // A QSignalBlocker built on a null pointer blocks nothing, which is how notify lets
        // valueChanged through.
        const QSignalBlocker blocker(notify ? nullptr : m_divisionBox);
        m_divisionBox->setValue(value);
    }
    // Called directly because a blocked valueChanged cannot reach it.
    OnChangeRefStep(value);
}

void FrameDataSource::SetOffset(double offset, bool notify)
{
    const QSignalBlocker blocker(notify ? nullptr : m_ui->SpinRef);
    // The sign is turned here: an offset of 250 shows as -250, and FireRefChanged also reports
    // -250. No signal comes, even with notify, when the box already shows that value.
    m_ui->SpinRef->setValue(-offset);
}

void FrameDataSource::StepDivision(int steps)
{
    {
        const QSignalBlocker blocker(m_divisionBox);
        m_divisionBox->stepBy(steps);
    }
    // The box decides where the step lands, so the value is read back from it.
    OnChangeRefStep(m_divisionBox->value());
}

double FrameDataSource::Division() const
{
    return m_divisionBox->value();
}

double FrameDataSource::OffsetBoxValue() const
{
    return m_ui->SpinRef->value();
}

void FrameDataSource::SetRateOfChange(bool on)
{
    m_rateOfChange = on;
    // Only the label changes; m_key stays as it is, because the signals identify the source by it.
    // Key K shows as K' while the flag is on.
    m_displayLabel = on ? m_key + kDerivativeMark : m_key;
    m_ui->LabelSource->setText(m_displayLabel);
    emit FireDisplayChanged(m_windowId, m_key, m_plotId, m_displayLabel, m_color);
}

void FrameDataSource::SetSelected(bool selected)
{
    m_selected = selected;
    setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
}

void FrameDataSource::OnShowCustomMenu(const QPoint& point)
{
    QMenu menu(this);
    QAction* changeColor = menu.addAction(QStringLiteral("Change Color"));
    QAction* plotRate = menu.addAction(QStringLiteral("Plot d/dt"));
    plotRate->setCheckable(true);
    plotRate->setChecked(m_rateOfChange);
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    connect(changeColor, &QAction::triggered, this, &FrameDataSource::OnChangeColor);
    // Connected after setChecked, so that preparing the tick does not itself emit FirePlotRate.
    connect(plotRate, &QAction::toggled, this, &FrameDataSource::FirePlotRate);
    connect(remove, &QAction::triggered, this, &FrameDataSource::OnDeleteSource);
    menu.exec(mapToGlobal(point));
}

void FrameDataSource::OnShowDivCustomMenu(const QPoint& point)
{
    // The point arrives in the box's coordinates, while OnShowCustomMenu maps from the row's.
    OnShowCustomMenu(m_divisionBox->mapTo(this, point));
}

void FrameDataSource::OnShowRefCustomMenu(const QPoint& point)
{
    OnShowCustomMenu(m_ui->SpinRef->mapTo(this, point));
}

void FrameDataSource::OnShowPlot(bool show)
{
    emit FireSetPlotVisible(show);
}

void FrameDataSource::OnDeleteSource()
{
    // Deselects first, while the curve still exists; after the second signal the row and its curve
    // may be gone.
    if (m_selected) emit FireSelectPlot(this, m_windowId, m_key, m_plotId, false);
    emit FireDeleteDataSource(this, m_windowId, m_key, m_plotId);
}

void FrameDataSource::OnChangeColor()
{
    const QColor initial = m_ui->LabelSource->palette().color(QPalette::ButtonText);
    const QColor chosen =
        QColorDialog::getColor(initial, this, QStringLiteral("Change plot color"));
    // A cancelled dialog returns an invalid colour.
    if (!chosen.isValid()) return;
    m_color = chosen;
    PaintLabel(chosen);
    emit FireChangeColor(chosen);
    emit FireDisplayChanged(m_windowId, m_key, m_plotId, m_displayLabel, m_color);
}

void FrameDataSource::OnChangeRefStep(double value)
{
    // The division may be negative, and a step of 0 would leave the arrows without effect: -50
    // gives a step of 50, and 0 gives 100.
    m_ui->SpinRef->setSingleStep(value == 0.0 ? kZeroDivisionRefStep : std::abs(value));
}

void FrameDataSource::mousePressEvent(QMouseEvent* event)
{
    // The right button is left to the context menu; other buttons toggle the selection.
    if (event->button() != Qt::RightButton) {
        SetSelected(!m_selected);
        emit FireSelectPlot(this, m_windowId, m_key, m_plotId, m_selected);
    }
    QFrame::mousePressEvent(event);
}

bool FrameDataSource::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn &&
        (watched == m_divisionBox || watched == m_ui->SpinRef)) {
        // Only reports and leaves m_selected alone. The event then passes on, so the box still
        // gets its focus.
        emit FireSelectPlot(this, m_windowId, m_key, m_plotId, true);
    }
    return QFrame::eventFilter(watched, event);
}

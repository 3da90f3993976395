/*
 * Builds a grid of LEDs, one column per axis and one row per status or switch bit, and keeps it in
 * step with incoming records. The constructor creates cells for all eight axes and then hides the
 * surplus columns, so the label arrays hold no null entries afterwards. ShowDataRecord compares
 * new bytes with m_last and hands changed groups of bits to the LEDs. In the other direction,
 * events on the group box pass through m_drag, and DragKeys turns the widget it returns into the
 * key string that FireStartDragMap carries.
 */
#include "tools/monitor/viewer/panels/FormAxisStatusGroup.h"

#include "tools/monitor/viewer/panels/LedPixmaps.h"
#include "tools/monitor/viewer/panels/PanelText.h"
#include "ui_FormAxisStatusGroup.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr int kGridSpacing = 2;
constexpr int kBlockSize = 4;
// The switch bits of rows 17 to 22, in row order.
constexpr int kSwitchBits[FormAxisStatusGroup::kSwitchRows] = {7, 6, 3, 2, 1, 0};

// The order is tied to the bits: text 0 labels status bit 15, text 15 labels bit 0, and the last
// six follow kSwitchBits. Reordering one table without the other mislabels LEDs.
const char* const kRowTexts[FormAxisStatusGroup::kRows] = {
    "Moving",          "PA or PR",        "PA Only",          "Find Edge (FE)", "Home HM",
    "HM Phase 1 Done", "HM Phase 2 Done", "Coordinated Mode", "Neg Direction",  "Contour Mode",
    "Slewing",         "Stopping",        "Final Decel",      "Latch Armed",    "HM Phase 3",
    "Motor Off",       "Latch Occurred",  "Latch Input",      "Forward Limit",  "Reverse Limit",
    "Home Input",      "Stepper Mode"};

// Axis 2 with item "Status" gives "Axis:AxisC:Status".
QString AxisKey(int axis, const char* item)
{
    return QStringLiteral("Axis:Axis") + QLatin1Char(char('A' + axis)) + QLatin1Char(':') +
           QLatin1String(item);
}

QString AxisPair(int axis)
{
    return AxisKey(axis, "Status") + QLatin1Char('$') + AxisKey(axis, "Switches");
}

}  // namespace

FormAxisStatusGroup::FormAxisStatusGroup(int axes, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormAxisStatusGroup>()), m_axes(axes)
{
    // The order matters: BuildGrid needs the box and layout from setupUi, RetranslateUi writes to
    // the row labels made by BuildGrid, and SetColumnsVisible walks the finished grid.
    m_ui->setupUi(this);
    m_ui->GroupLayout->setSpacing(kGridSpacing);
    BuildGrid();
    RetranslateUi();
    SetColumnsVisible();
    m_ui->GroupAxisStatus->installEventFilter(this);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header just
// forward-declares that type.
FormAxisStatusGroup::~FormAxisStatusGroup() = default;

QWidget* FormAxisStatusGroup::GroupBox() const
{
    return m_ui->GroupAxisStatus;
}

void FormAxisStatusGroup::BuildGrid()
{
    QWidget* box = m_ui->GroupAxisStatus;
    QGridLayout* grid = m_ui->GroupLayout;
    for (int axis = 0; axis < kAxes; ++axis) {
        m_headers[axis] = new QLabel(QString(QLatin1Char(char('A' + axis))), box);
        m_headers[axis]->setObjectName(QStringLiteral("Label") + QLatin1Char(char('A' + axis)));
        m_headers[axis]->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_headers[axis], 0, 1 + axis, Qt::AlignCenter);
    }
    for (int row = 0; row < kRows; ++row) {
        m_rowLabels[row] = new QLabel(box);
        m_rowLabels[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(m_rowLabels[row], 1 + row, 0, Qt::AlignRight | Qt::AlignVCenter);
        for (int axis = 0; axis < kAxes; ++axis) {
            auto* led = new QLabel(box);
            LedPixmaps::SetUp(led);
            grid->addWidget(led, 1 + row, 1 + axis, Qt::AlignCenter);
            m_leds[axis][row] = led;
        }
    }
}

// Column 0 holds the row texts and axis n sits in column n + 1, so with m_axes = 3 columns 0 to 3
// stay visible: the texts and axes A to C.
void FormAxisStatusGroup::SetColumnsVisible()
{
    QGridLayout* grid = m_ui->GroupLayout;
    for (int i = 0; i < grid->count(); ++i) {
        QWidget* cell = grid->itemAt(i)->widget();
        if (cell == nullptr) continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        cell->setVisible(column <= m_axes);
    }
}

void FormAxisStatusGroup::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                         const QByteArray& record)
{
    for (int axis = 0; axis < kAxes && axis < m_axes; ++axis) {
        const RecordBlock block(prefix, table, record,
                                QStringLiteral("Axis:Axis") + QLatin1Char(char('A' + axis)),
                                kBlockSize);
        const Entry entry = {block.Byte(0), block.Byte(1), block.Byte(2), block.Byte(3)};
        Entry& last = m_last[axis];
        // m_last starts as zeros, so a first record whose bytes are zero leaves the LEDs as SetUp
        // made them.
        if (entry[0] != last[0] || entry[1] != last[1]) {
            // The low byte comes first: bytes 0x01, 0x80 form 0x8001, which sets row 0 (bit 15)
            // and row 15 (bit 0).
            const quint16 status = quint16(entry[0] | (entry[1] << 8));
            for (int row = 0; row < kStatusRows; ++row)
                LedPixmaps::Show(m_leds[axis][row], status & (0x8000 >> row));
        }
        // Switches byte 0x0C has bits 3 and 2 set, which are entries 2 and 3 of kSwitchBits:
        // Forward Limit and Reverse Limit.
        if (entry[2] != last[2]) {
            for (int row = 0; row < kSwitchRows; ++row)
                LedPixmaps::Show(m_leds[axis][kStatusRows + row],
                                 (entry[2] >> kSwitchBits[row]) & 1);
        }
        last = entry;
    }
}

QString FormAxisStatusGroup::DragKeys(const QWidget* child) const
{
    // The box itself stands for all eight axes, including those whose columns are hidden.
    if (child == m_ui->GroupAxisStatus) {
        QStringList pairs;
        for (int axis = 0; axis < kAxes; ++axis)
            pairs.append(AxisPair(axis));
        return JoinKeys(pairs);
    }
    for (int axis = 0; axis < kAxes; ++axis) {
        if (child == m_headers[axis]) return AxisPair(axis);
        if (axis >= m_axes) continue;
        for (int row = 0; row < kRows; ++row)
            if (child == m_leds[axis][row])
                return AxisKey(axis, row < kStatusRows ? "Status" : "Switches");
    }
    return QString();
}

bool FormAxisStatusGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupAxisStatus) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupAxisStatus, event)) {
            const QString keys = DragKeys(child);
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormAxisStatusGroup::RetranslateUi()
{
    for (int row = 0; row < kRows; ++row)
        m_rowLabels[row]->setText(tr(kRowTexts[row]));
}

void FormAxisStatusGroup::changeEvent(QEvent* event)
{
    // The generated retranslateUi knows nothing of labels created in BuildGrid, so their texts are
    // set separately.
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RetranslateUi();
    }
    QWidget::changeEvent(event);
}

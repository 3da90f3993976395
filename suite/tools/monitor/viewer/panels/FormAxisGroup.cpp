/*
 * Shows ten values for each of eight axes in a table of labels, and maps a dragged label to the
 * data keys it stands for. m_type fixes the size of the block read per axis, and with it the
 * offsets in ShowAxis, and also decides whether the last two columns can be seen. The table is
 * built in full once, and SetAxisCount then hides cells by their grid position. AxisName serves
 * both the record lookup and the drag keys, so the two name the same axis blocks.
 */
#include "tools/monitor/viewer/panels/FormAxisGroup.h"

#include "tools/monitor/viewer/panels/PanelText.h"
#include "ui_FormAxisGroup.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>

namespace {

// The last field read fixes each size in bytes: the user value at offset 32 plus 4 gives 36, the
// analog word at 26 plus 2 gives 28.
constexpr int kLongBlock = 36;
constexpr int kShortBlock = 28;
constexpr int kGridSpacing = 1;
constexpr int kGridMargin = 6;
// Column 0 holds the axis letter and each item adds a line and a value: 1 + 2 * 10 = 21 columns,
// or 1 + 2 * 8 = 17 without the last two items. Column 17 is therefore the first that belongs to
// them. These numbers and the analog columns must follow ValueColumn if items are added or moved.
constexpr int kColumnsWithHall = 21;
constexpr int kColumnsWithoutHall = 17;
constexpr int kFirstHallColumn = 17;
constexpr int kAnalogLineColumn = 15;
constexpr int kAnalogValueColumn = 16;
// Full scale of the torque count: 32768 counts are 10 (volts).
constexpr double kTorqueFullScale = 10.0 / 32768.0;
constexpr int kTorqueDecimals = 3;

// Indexed by item. These texts form the last part of the drag keys as well as object names, so
// they are not translated; the visible headers are set in RetranslateUi.
const char* const kItemNames[FormAxisGroup::kItems] = {
    "StopCode", "Reference", "Motor",  "Error",      "AuxPos",
    "Velocity", "Torque",    "Analog", "HallStatus", "User"};

// The separating line sits one column to the left: item 7, the analog value, is in column 16 and
// its line in column 15.
int ValueColumn(int item)
{
    return 2 + 2 * item;
}

// Row 0 is the header, and each axis has a line above its values: A is on row 2 with its line on
// row 1, H is on row 16.
int AxisRow(int axis)
{
    return 2 * axis + 2;
}

QFrame* Line(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

FormAxisGroup::FormAxisGroup(int type, int axes, bool hideAnalog, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormAxisGroup>()), m_type(type)
{
    m_ui->setupUi(this);
    m_ui->GroupLayout->setSpacing(kGridSpacing);
    m_ui->GroupLayout->setContentsMargins(kGridMargin, kGridMargin, kGridMargin, kGridMargin);
    BuildGrid();
    RetranslateUi();
    m_ui->GroupAxis->installEventFilter(this);
    SetAxisCount(axes, hideAnalog);
}

FormAxisGroup::~FormAxisGroup() = default;

QWidget* FormAxisGroup::GroupBox() const
{
    return m_ui->GroupAxis;
}

void FormAxisGroup::BuildGrid()
{
    QWidget* box = m_ui->GroupAxis;
    QGridLayout* grid = m_ui->GroupLayout;
    const bool withHall = m_type == 1;
    for (int item = 0; item < kItems; ++item) {
        m_headers[item] = new QLabel(box);
        m_headers[item]->setObjectName(QStringLiteral("Header") + QLatin1String(kItemNames[item]));
        grid->addWidget(m_headers[item], 0, ValueColumn(item), Qt::AlignCenter);
        grid->addWidget(Line(QFrame::VLine, box), 0, ValueColumn(item) - 1);
    }
    for (int axis = 0; axis < kAxes; ++axis) {
        const int row = AxisRow(axis);
        // The line starts in column 0, so SetAxisCount judges it by its row alone; its width has
        // to suit the type already here.
        grid->addWidget(Line(QFrame::HLine, box), row - 1, 0, 1,
                        withHall ? kColumnsWithHall : kColumnsWithoutHall);
        m_axisLabels[axis] = new QLabel(QString(QLatin1Char(char('A' + axis))), box);
        m_axisLabels[axis]->setObjectName(QStringLiteral("Label") + AxisName(axis));
        grid->addWidget(m_axisLabels[axis], row, 0, Qt::AlignRight | Qt::AlignVCenter);
        for (int item = 0; item < kItems; ++item) {
            auto* value = new QLabel(box);
            value->setObjectName(
                QStringLiteral("Value%1%2").arg(QLatin1Char(char('A' + axis))).arg(item));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The sample text is the longest one the value can need: three digits for a byte, the
            // lowest 32-bit number for the rest.
            const bool byte = item == ItemStopCode || item == ItemHallStatus;
            FixValueSize(value, byte ? QStringLiteral("255") : QStringLiteral("-2147483648"));
            grid->addWidget(value, row, ValueColumn(item), Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(Line(QFrame::VLine, box), row, ValueColumn(item) - 1);
            m_values[axis][item] = value;
        }
    }
    // Runs one pass without a record, so the cells get their starting texts before the first one
    // arrives. It relies on m_type being set already, as that picks the block size.
    ShowDataRecord(QString(), ViewerFieldTable(), QByteArray());
}

void FormAxisGroup::SetAxisCount(int axes, bool hideAnalog)
{
    m_axes = axes;
    m_hideAnalog = hideAnalog;
    QGridLayout* grid = m_ui->GroupLayout;
    for (int i = 0; i < grid->count(); ++i) {
        QWidget* cell = grid->itemAt(i)->widget();
        // Layout items such as spacers have no widget to hide.
        if (cell == nullptr) continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        bool visible;
        // With 3 axes the rows up to 6 stay: the header, then a line and a value row each for A, B
        // and C. The line on row 7 goes with axis D.
        if (column >= kFirstHallColumn)
            visible = m_type == 1 && row <= 2 * axes;
        else
            visible =
                row <= 2 * axes &&
                !(hideAnalog && (column == kAnalogLineColumn || column == kAnalogValueColumn));
        cell->setVisible(visible);
    }
}

int FormAxisGroup::BlockSize(int type)
{
    return type == 1 || type == 5 ? kLongBlock : kShortBlock;
}

// Updates all eight axes, hidden ones too, so rows that SetAxisCount brings back already hold the
// values of the last record.
void FormAxisGroup::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                   const QByteArray& record)
{
    const int size = BlockSize(m_type);
    for (int axis = 0; axis < kAxes; ++axis)
        ShowAxis(axis, RecordBlock(prefix, table, record, QStringLiteral("Axis:") + AxisName(axis),
                                   size));
}

void FormAxisGroup::ShowAxis(int axis, const RecordBlock& block)
{
    QLabel* const* values = m_values[axis];
    const bool longBlock = BlockSize(m_type) == kLongBlock;
    SetTextIfChanged(values[ItemStopCode], QString::number(block.Byte(3)));
    SetTextIfChanged(values[ItemReference], QString::number(block.SignedLong(4)));
    SetTextIfChanged(values[ItemMotor], QString::number(block.SignedLong(8)));
    SetTextIfChanged(values[ItemError], QString::number(block.SignedLong(12)));
    SetTextIfChanged(values[ItemAuxPos], QString::number(block.SignedLong(16)));
    SetTextIfChanged(values[ItemVelocity], QString::number(block.SignedLong(20)));
    // Torque starts at offset 24 in both layouts but takes 4 bytes in the long block and 2 in the
    // short one, which is why the analog value moves from 28 to 26. A count of 16384 is shown as
    // 5.000, one of -32768 as -10.000.
    const double torque = longBlock ? double(block.SignedLong(24)) : double(block.SignedWord(24));
    SetTextIfChanged(values[ItemTorque],
                     QString::number(torque * kTorqueFullScale, 'f', kTorqueDecimals));
    if (longBlock) {
        SetTextIfChanged(values[ItemAnalog], QString::number(block.Word(28)));
        SetTextIfChanged(values[ItemHallStatus], QString::number(block.Byte(30)));
        SetTextIfChanged(values[ItemUser], QString::number(block.SignedLong(32)));
    } else {
        // The short block has no hall or user value; their labels keep their text, and their
        // columns are hidden for these types.
        SetTextIfChanged(values[ItemAnalog], QString::number(block.SignedWord(26)));
    }
}

QString FormAxisGroup::AxisName(int index)
{
    if (index < 0 || index >= kAxes) return QString();
    return QStringLiteral("Axis") + QLatin1Char(char('A' + index));
}

QString FormAxisGroup::AxisItemName(int item)
{
    if (item < 0 || item >= kItems) return QString();
    return QLatin1String(kItemNames[item]);
}

// Axis 1 and item 5 give "Axis:AxisB:Velocity". An index out of range leaves its part of the key
// empty.
QString FormAxisGroup::ItemKey(int axis, int item)
{
    return QStringLiteral("Axis:") + AxisName(axis) + QLatin1Char(':') + AxisItemName(item);
}

// The group box stands for all 80 keys, an axis letter for the 10 items of its axis, a header for
// its item on all 8 axes, and a value for its own key. The axis count set for display does not
// limit the keys. Other children, such as the lines, give an empty string.
QString FormAxisGroup::DragKeys(const QWidget* child) const
{
    QStringList keys;
    if (child == m_ui->GroupAxis) {
        for (int axis = 0; axis < kAxes; ++axis)
            for (int item = 0; item < kItems; ++item)
                keys.append(ItemKey(axis, item));
        return JoinKeys(keys);
    }
    for (int axis = 0; axis < kAxes; ++axis) {
        if (child == m_axisLabels[axis]) {
            for (int item = 0; item < kItems; ++item)
                keys.append(ItemKey(axis, item));
            return JoinKeys(keys);
        }
        for (int item = 0; item < kItems; ++item)
            if (child == m_values[axis][item]) return ItemKey(axis, item);
    }
    for (int item = 0; item < kItems; ++item) {
        if (child == m_headers[item]) {
            for (int axis = 0; axis < kAxes; ++axis)
                keys.append(ItemKey(axis, item));
            return JoinKeys(keys);
        }
    }
    return QString();
}

bool FormAxisGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupAxis) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupAxis, event)) {
            const QString keys = DragKeys(child);
            // A drag begun on a separating line yields no keys and is not reported.
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The headers are created in BuildGrid, so the form's retranslateUi does not reach them and
// changeEvent has to call this as well.
void FormAxisGroup::RetranslateUi()
{
    static const char* const headers[kItems] = {"Stop Code",  "Ref Pos",  "Position", "Pos Error",
                                                "Aux Pos",    "Velocity", "Torque",   "Analog",
                                                "Hall Input", "User Data"};
    for (int item = 0; item < kItems; ++item)
        m_headers[item]->setText(tr(headers[item]));
}

void FormAxisGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RetranslateUi();
    }
    QWidget::changeEvent(event);
}

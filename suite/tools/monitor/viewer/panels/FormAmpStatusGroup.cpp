/*
 * Lays out the amplifier flags as LEDs and keeps them in step with four status bytes. BuildGrid
 * creates the labels once for eight axes, SetAxisCount only hides or shows them, and
 * ShowDataRecord compares the new bytes with m_last to decide which LEDs to touch. As m_last
 * starts at zero, a first record of zeros changes nothing, so the look set by LedPixmaps::SetUp
 * has to agree with cleared flags.
 */
#include "tools/monitor/viewer/panels/FormAmpStatusGroup.h"

#include "tools/monitor/viewer/panels/LedPixmaps.h"
#include "ui_FormAmpStatusGroup.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace {

constexpr int kBlockSize = 4;
constexpr int kAxesPerGroup = 4;
// Two sides with a label and an LED each; the per-axis grid above spans all four columns.
constexpr int kInnerColumns = 4;
// Byte 3: bits 0 to 3 are the A-D group, 4 to 7 the same flags of E-H, in this row order.
constexpr int kByte3Rows[4] = {
    FormAmpStatusGroup::RowOverCurrent, FormAmpStatusGroup::RowOverVoltage,
    FormAmpStatusGroup::RowOverTemperature, FormAmpStatusGroup::RowUnderVoltage};

// In the order of GroupRow, which indexes it. The space at the end separates the text from the
// "(A-D)" or "(E-H)" that RetranslateUi appends.
const char* const kGroupTexts[FormAmpStatusGroup::kGroupRows] = {
    "Under Voltage ", "Over Voltage ", "Over Current ", "Over Temperature ", "ELO Active "};

}  // namespace

FormAmpStatusGroup::FormAmpStatusGroup(int axes, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormAmpStatusGroup>())
{
    m_ui->setupUi(this);
    // Has to run before RetranslateUi and SetAxisCount, which write through the label pointers
    // filled here.
    BuildGrid();
    RetranslateUi();
    m_ui->GroupAmpStatus->installEventFilter(this);
    SetAxisCount(axes);
}

FormAmpStatusGroup::~FormAmpStatusGroup() = default;

QWidget* FormAmpStatusGroup::GroupBox() const
{
    return m_ui->GroupAmpStatus;
}

void FormAmpStatusGroup::BuildGrid()
{
    QWidget* box = m_ui->GroupAmpStatus;
    // A grid of its own keeps the narrow axis columns from sharing widths with the label columns
    // of the group rows below.
    auto* axesGrid = new QGridLayout;
    m_ui->GroupLayout->addLayout(axesGrid, 0, 0, 1, kInnerColumns);
    m_hallLabel = new QLabel(box);
    m_peakLabel = new QLabel(box);
    axesGrid->addWidget(m_hallLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    axesGrid->addWidget(m_peakLabel, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    axesGrid->setColumnStretch(0, 1);
    for (int axis = 0; axis < kAxes; ++axis) {
        m_letters[axis] = new QLabel(QString(QLatin1Char(char('A' + axis))), box);
        axesGrid->addWidget(m_letters[axis], 0, 1 + axis, Qt::AlignCenter);
        m_hallLeds[axis] = new QLabel(box);
        LedPixmaps::SetUp(m_hallLeds[axis]);
        axesGrid->addWidget(m_hallLeds[axis], 1, 1 + axis, Qt::AlignCenter);
        m_peakLeds[axis] = new QLabel(box);
        LedPixmaps::SetUp(m_peakLeds[axis]);
        axesGrid->addWidget(m_peakLeds[axis], 2, 1 + axis, Qt::AlignCenter);
    }
    // Side 0 takes columns 0 and 1, side 1 takes columns 2 and 3. Rows are shifted by one for the
    // axis grid, so RowElo, which is 4, lands on grid row 5.
    for (int row = 0; row < kGroupRows; ++row) {
        for (int side = 0; side < kSides; ++side) {
            m_groupLabels[row][side] = new QLabel(box);
            m_ui->GroupLayout->addWidget(m_groupLabels[row][side], 1 + row, 2 * side,
                                         Qt::AlignRight | Qt::AlignVCenter);
            m_groupLeds[row][side] = new QLabel(box);
            LedPixmaps::SetUp(m_groupLeds[row][side]);
            m_ui->GroupLayout->addWidget(m_groupLeds[row][side], 1 + row, 2 * side + 1,
                                         Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
}

// Sets the visibility both ways, so a later call with a larger count brings hidden LEDs back.
void FormAmpStatusGroup::SetAxisCount(int axes)
{
    for (int axis = 0; axis < kAxes; ++axis) {
        const bool shown = axis < axes;
        m_letters[axis]->setVisible(shown);
        m_hallLeds[axis]->setVisible(shown);
        m_peakLeds[axis]->setVisible(shown);
    }
    for (int row = 0; row < kGroupRows; ++row) {
        m_groupLabels[row][SideEtoH]->setVisible(axes > kAxesPerGroup);
        m_groupLeds[row][SideEtoH]->setVisible(axes > kAxesPerGroup);
    }
}

void FormAmpStatusGroup::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                        const QByteArray& record)
{
    const RecordBlock block(prefix, table, record, QStringLiteral("GeneralStatus:AmplifierStatus"),
                            kBlockSize);
    const quint8 bytes[4] = {block.Byte(0), block.Byte(1), block.Byte(2), block.Byte(3)};
    // Bit k of byte 2 is the hall error of axis k: 0x05 sets the LEDs of A and C. Byte 1 below has
    // the same layout for the peak current.
    if (bytes[2] != m_last[2])
        for (int axis = 0; axis < kAxes; ++axis)
            LedPixmaps::Show(m_hallLeds[axis], (bytes[2] >> axis) & 1);
    if (bytes[1] != m_last[1])
        for (int axis = 0; axis < kAxes; ++axis)
            LedPixmaps::Show(m_peakLeds[axis], (bytes[1] >> axis) & 1);
    // For 0x21, bit 0 sets over current for A-D, and bit 5, which is bit 1 of the upper half, sets
    // over voltage for E-H.
    if (bytes[3] != m_last[3]) {
        for (int bit = 0; bit < 4; ++bit) {
            LedPixmaps::Show(m_groupLeds[kByte3Rows[bit]][SideAtoD], (bytes[3] >> bit) & 1);
            LedPixmaps::Show(m_groupLeds[kByte3Rows[bit]][SideEtoH], (bytes[3] >> (bit + 4)) & 1);
        }
    }
    // Only the two low bits are used: 0x02 sets ELO for E-H and clears it for A-D.
    if (bytes[0] != m_last[0]) {
        LedPixmaps::Show(m_groupLeds[RowElo][SideAtoD], bytes[0] & 1);
        LedPixmaps::Show(m_groupLeds[RowElo][SideEtoH], (bytes[0] >> 1) & 1);
    }
    // Stored after the last comparison, as the tests above need the bytes of the previous refresh.
    std::copy(bytes, bytes + 4, m_last);
}

bool FormAmpStatusGroup::eventFilter(QObject* watched, QEvent* event)
{
    // Every child gives the one block.
    if (watched == m_ui->GroupAmpStatus && m_drag.Filter(m_ui->GroupAmpStatus, event) != nullptr)
        emit FireStartDragMap(QStringLiteral("GeneralStatus:AmplifierStatus"));
    // The result comes from the base class whether or not a drag was reported, so the group box
    // still gets its mouse events.
    return QWidget::eventFilter(watched, event);
}

// Covers the labels made in BuildGrid, which the form's own retranslateUi does not know. The axis
// range stays outside tr(), so translations hold only the flag's name.
void FormAmpStatusGroup::RetranslateUi()
{
    m_hallLabel->setText(tr("Hall Error"));
    m_peakLabel->setText(tr("Peak Current"));
    for (int row = 0; row < kGroupRows; ++row) {
        m_groupLabels[row][SideAtoD]->setText(tr(kGroupTexts[row]) + QStringLiteral("(A-D)"));
        m_groupLabels[row][SideEtoH]->setText(tr(kGroupTexts[row]) + QStringLiteral("(E-H)"));
    }
}

void FormAmpStatusGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RetranslateUi();
    }
    QWidget::changeEvent(event);
}

/*
 * Shows the digital banks and analog channels of a single-axis record, and turns a drag on one of
 * them into the keys of the fields it displays. ShowDataRecord takes its values from two blocks,
 * the general I/O and the axis, at fixed byte offsets. The two key tables and those offsets
 * describe the same channels, so they have to be changed together. Drags run from eventFilter
 * through DragKeys to FireStartDragMap.
 */
#include "tools/monitor/viewer/panels/FormVXR70IO.h"

#include "tools/monitor/viewer/panels/FormIoPanel.h"
#include "tools/monitor/viewer/panels/PanelText.h"
#include "ui_FormVXR70IO.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr int kGridSpacing = 6;
constexpr int kIoSize = 16;
constexpr int kAxisSize = 36;
// Offset within the axis block, not within the record.
constexpr int kAxisAnalogByte = 28;

// Indexed by channel from 0, while the field names count from 1: entry 1 is AI2. The first input
// has its key in the axis block.
const char* const kInputKeys[FormVXR70IO::kChannels] = {"Axis:AxisA:Analog", "GeneralIo:AI2"};
const char* const kOutputKeys[FormVXR70IO::kChannels] = {"GeneralIo:AO1", "GeneralIo:AO2"};

}  // namespace

FormVXR70IO::FormVXR70IO(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormVXR70IO>())
{
    m_ui->setupUi(this);
    m_ui->GroupLayout->setSpacing(kGridSpacing);
    m_digital = std::make_unique<DigitalBankGrid>(m_ui->GroupIo, kBanks, 1);
    m_analog = std::make_unique<AnalogChannelGrid>(m_ui->GroupIo, kChannels);
    m_ui->GroupLayout->addLayout(m_digital->layout);
    m_ui->GroupLayout->addLayout(m_analog->layout);
    m_ui->GroupLayout->addStretch(1);
    m_ui->GroupIo->installEventFilter(this);
}

FormVXR70IO::~FormVXR70IO() = default;

QWidget* FormVXR70IO::GroupBox() const
{
    return m_ui->GroupIo;
}

void FormVXR70IO::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                 const QByteArray& record)
{
    const RecordBlock io(prefix, table, record, QStringLiteral("GeneralIo"), kIoSize);
    const RecordBlock axis(prefix, table, record, QStringLiteral("Axis:AxisA"), kAxisSize);
    for (int bank = 0; bank < kBanks; ++bank) {
        // Inputs are bytes 0 and 1 of the block and outputs bytes 2 and 3, so bank 1 reads bytes 1
        // and 3.
        m_digital->inputs[bank]->ShowBits(io.Byte(bank));
        m_digital->outputs[bank]->ShowBits(io.Byte(2 + bank));
    }
    SetTextIfChanged(m_analog->inputs[0], QString::number(axis.Word(kAxisAnalogByte)));
    // Words are addressed by byte offset, hence the steps of two: 6, 8 and 10. Bytes 4 and 5 are
    // not read here; FormStatusGroup takes the error code and thread status from those offsets of
    // its 16-byte GeneralIo block.
    SetTextIfChanged(m_analog->inputs[1], QString::number(io.Word(6)));
    SetTextIfChanged(m_analog->outputs[0], QString::number(io.Word(8)));
    SetTextIfChanged(m_analog->outputs[1], QString::number(io.Word(10)));
}

QString FormVXR70IO::DragKeys(const QWidget* child) const
{
    if (child == m_ui->GroupIo)
        return JoinKeys({QStringLiteral("GeneralIo:I0"), QStringLiteral("GeneralIo:I1"),
                         QStringLiteral("GeneralIo:O0"), QStringLiteral("GeneralIo:O1"),
                         QLatin1String(kInputKeys[0]), QLatin1String(kInputKeys[1]),
                         QLatin1String(kOutputKeys[0]), QLatin1String(kOutputKeys[1])});
    for (int channel = 0; channel < kChannels; ++channel) {
        if (child == m_analog->inputs[channel]) return QLatin1String(kInputKeys[channel]);
        if (child == m_analog->outputs[channel]) return QLatin1String(kOutputKeys[channel]);
        // A channel's caption stands for its input and output together.
        if (child == m_analog->channelLabels[channel])
            return JoinKeys(
                {QLatin1String(kInputKeys[channel]), QLatin1String(kOutputKeys[channel])});
    }
    if (child == m_analog->inputsHeader) return QLatin1String(kInputKeys[1]);
    if (child == m_analog->outputsHeader)
        return JoinKeys({QLatin1String(kOutputKeys[0]), QLatin1String(kOutputKeys[1])});
    for (int bank = 0; bank < kBanks; ++bank) {
        // A digital row is a widget with eight cells inside, so the child found may be a cell; a
        // plain comparison with the row would miss it.
        if (PanelDragStart::IsWithin(child, m_digital->inputs[bank]))
            return QStringLiteral("GeneralIo:I") + QString::number(bank);
        if (PanelDragStart::IsWithin(child, m_digital->outputs[bank]))
            return QStringLiteral("GeneralIo:O") + QString::number(bank);
    }
    return QString();
}

bool FormVXR70IO::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupIo) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupIo, event)) {
            const QString keys = DragKeys(child);
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    // The base class does not filter the event out, so the group box still gets it after a drag
    // signal.
    return QWidget::eventFilter(watched, event);
}

void FormVXR70IO::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

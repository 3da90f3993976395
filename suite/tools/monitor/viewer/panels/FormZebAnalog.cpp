/*
 * Shows the digital banks and analog channels of a remote-I/O unit, whose variant decides both
 * which rows are visible and where their bytes lie. SetControllerInfo has to come before the
 * records: it stores the unit, and ShowDataRecord derives the variant from it for every record.
 * For the variant Other both return early, so rows and values stay as they were. Drags go from
 * eventFilter through DragKeys, which names fields without regard to the variant.
 */
#include "tools/monitor/viewer/panels/FormZebAnalog.h"

#include "tools/monitor/viewer/panels/FormIoPanel.h"
#include "tools/monitor/viewer/panels/PanelText.h"
#include "tools/monitor/viewer/panels/RemoteIoVariant.h"
#include "ui_FormZebAnalog.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr int kMinimumHeight = 200;
constexpr int kGridSpacing = 6;
// The analog words fill the bytes before this one: outputs 0 to 15, inputs 16 to 31.
constexpr int kFirstOutputByte = 32;
constexpr int kAnalogInputByte = 16;
constexpr int kQSecondOutputByte = 56;  // Q: output banks 4 to 7
constexpr int kQInputByte = 36;
constexpr int kS6Banks = 4;  // S6: banks 0 to 3 from the block, 3 to 6 from "Out3"
constexpr int kOut3Size = 8;

// Where a variant keeps its digital banks in the "GeneralIo" block.
struct BankLayout {
    int blockSize;
    int banks;      // banks read from the block
    int inputByte;  // first input bank
};

// Outputs start at byte 32 in each layout and only the start of the inputs moves. With two banks,
// outputs are bytes 32 and 33 and inputs 34 and 35; with three, outputs are 32 to 34 and inputs 36
// to 38, which leaves byte 35 unread.
BankLayout LayoutOf(RemoteIoVariant variant)
{
    switch (variant) {
    case RemoteIoVariant::S2:
    case RemoteIoVariant::E2:
        return {36, 2, 34};
    case RemoteIoVariant::S3:
    case RemoteIoVariant::E3:
        return {40, 3, 36};
    case RemoteIoVariant::S6:
        return {40, kS6Banks, 36};
    default:
        // Zero banks keeps the common bank loop in ShowDataRecord from running; Q reads its rows
        // in a branch of its own.
        return {40, 0, 36};
    }
}

int VisibleBanks(RemoteIoVariant variant)
{
    switch (variant) {
    case RemoteIoVariant::S2:
    case RemoteIoVariant::E2:
        return 2;
    case RemoteIoVariant::S3:
    case RemoteIoVariant::E3:
        return 3;
    case RemoteIoVariant::S6:
        return 6;
    default:
        return DigitalBankGrid::kMaxBanks;
    }
}

QString InputKey(int channel)
{
    return QStringLiteral("GeneralIo:AI") + QString::number(channel);
}

QString OutputKey(int channel)
{
    return QStringLiteral("GeneralIo:AO") + QString::number(channel);
}

}  // namespace

FormZebAnalog::FormZebAnalog(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormZebAnalog>())
{
    m_ui->setupUi(this);
    setMinimumHeight(kMinimumHeight);
    m_ui->GroupLayout->setSpacing(kGridSpacing);
    // All the banks and channels are created once; SetControllerInfo later only shows or hides
    // them, so their pointers stay valid when the unit changes.
    m_digital = std::make_unique<DigitalBankGrid>(m_ui->GroupIo, DigitalBankGrid::kMaxBanks, 0);
    m_analog = std::make_unique<AnalogChannelGrid>(m_ui->GroupIo, AnalogChannelGrid::kMaxChannels);
    m_ui->GroupLayout->addLayout(m_digital->layout);
    m_ui->GroupLayout->addLayout(m_analog->layout);
    m_ui->GroupLayout->addStretch(1);
    m_ui->GroupIo->installEventFilter(this);
}

FormZebAnalog::~FormZebAnalog() = default;

QWidget* FormZebAnalog::GroupBox() const
{
    return m_ui->GroupIo;
}

void FormZebAnalog::SetControllerInfo(ControllerInfo info)
{
    // Stored even for the variant Other, so that ShowDataRecord stops updating the rows of the
    // unit shown before.
    m_controller = info;
    const RemoteIoVariant variant = RemoteIoVariantOf(info);
    if (variant == RemoteIoVariant::Other) return;
    if (variant == RemoteIoVariant::Q) {
        // Q has several output banks but a single input bank, so labels, inputs and outputs are
        // set one by one. Each is set explicitly, whatever an earlier variant left visible.
        for (int bank = 0; bank < DigitalBankGrid::kMaxBanks; ++bank) {
            m_digital->bankLabels[bank]->show();
            m_digital->inputs[bank]->setVisible(bank == 0);
            m_digital->outputs[bank]->show();
        }
        m_analog->SetVisible(false);
        return;
    }
    m_digital->SetBanksVisible(VisibleBanks(variant));
    m_analog->SetVisible(true);
}

void FormZebAnalog::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                   const QByteArray& record)
{
    const RemoteIoVariant variant = RemoteIoVariantOf(m_controller);
    if (variant == RemoteIoVariant::Other) return;
    const BankLayout layout = LayoutOf(variant);
    const RecordBlock io(prefix, table, record, QStringLiteral("GeneralIo"), layout.blockSize);
    if (variant == RemoteIoVariant::Q) {
        for (int bank = 0; bank < 4; ++bank) {
            m_digital->outputs[bank]->ShowBits(io.Byte(kFirstOutputByte + bank));
            m_digital->outputs[4 + bank]->ShowBits(io.Byte(kQSecondOutputByte + bank));
        }
        // The one input byte belongs to the one input row that SetControllerInfo leaves visible
        // for Q.
        m_digital->inputs[0]->ShowBits(io.Byte(kQInputByte));
        // The analog grid is hidden for Q, so its labels are not filled.
        return;
    }
    for (int channel = 0; channel < AnalogChannelGrid::kMaxChannels; ++channel) {
        // Each channel takes two bytes: channel 3 has its input at 16 + 6 = 22 and its output at
        // 6.
        SetTextIfChanged(m_analog->inputs[channel],
                         QString::number(io.Word(kAnalogInputByte + 2 * channel)));
        SetTextIfChanged(m_analog->outputs[channel], QString::number(io.Word(2 * channel)));
    }
    // Runs over the banks stored in this block, which is not the number of visible rows: S6 has
    // four here and gets more from "Out3" below.
    for (int bank = 0; bank < layout.banks; ++bank) {
        m_digital->outputs[bank]->ShowBits(io.Byte(kFirstOutputByte + bank));
        m_digital->inputs[bank]->ShowBits(io.Byte(layout.inputByte + bank));
    }
    if (variant == RemoteIoVariant::S6) {
        // Banks 3 to 6 come from the item "Out3": outputs in its first four bytes, inputs in
        // the next four; bank 3 thus ends each refresh with these bytes.
        const RecordBlock out3(prefix, table, record, QStringLiteral("GeneralIo:Out3"), kOut3Size);
        for (int k = 0; k < 4; ++k) {
            m_digital->outputs[3 + k]->ShowBits(out3.Byte(k));
            m_digital->inputs[3 + k]->ShowBits(out3.Byte(4 + k));
        }
    }
}

// Turns the widget under a drag into record keys. The order of the tests does not matter, as each
// child matches one case at most; a widget that matches none, such as a bank label, gives an empty
// string and no drag.
QString FormZebAnalog::DragKeys(const QWidget* child) const
{
    if (child == m_ui->GroupIo) {
        // The digital fields come first, then the channels in pairs: AI0, AO0, AI1, AO1 and so on.
        QStringList keys = {QStringLiteral("GeneralIo:DIn"), QStringLiteral("GeneralIo:DOut")};
        for (int channel = 0; channel < AnalogChannelGrid::kMaxChannels; ++channel)
            keys << InputKey(channel) << OutputKey(channel);
        return JoinKeys(keys);
    }
    for (int channel = 0; channel < AnalogChannelGrid::kMaxChannels; ++channel) {
        if (child == m_analog->inputs[channel]) return InputKey(channel);
        if (child == m_analog->outputs[channel]) return OutputKey(channel);
        if (child == m_analog->channelLabels[channel])
            return JoinKeys({InputKey(channel), OutputKey(channel)});
    }
    // A header stands for its whole column, so the keys of all channels are gathered by direction.
    QStringList inputs, outputs;
    for (int channel = 0; channel < AnalogChannelGrid::kMaxChannels; ++channel) {
        inputs << InputKey(channel);
        outputs << OutputKey(channel);
    }
    if (child == m_analog->inputsHeader) return JoinKeys(inputs);
    if (child == m_analog->outputsHeader) return JoinKeys(outputs);
    for (int bank = 0; bank < 2; ++bank) {
        // The keys name the whole digital input or output field, not a bank, so banks 0 and 1 give
        // the same one.
        if (PanelDragStart::IsWithin(child, m_digital->inputs[bank]))
            return QStringLiteral("GeneralIo:DIn");
        if (PanelDragStart::IsWithin(child, m_digital->outputs[bank]))
            return QStringLiteral("GeneralIo:DOut");
    }
    return QString();
}

bool FormZebAnalog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupIo) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupIo, event)) {
            const QString keys = DragKeys(child);
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormZebAnalog::changeEvent(QEvent* event)
{
    // Only the texts from the form file are renewed here; the analog values are plain numbers and
    // need no translation.
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

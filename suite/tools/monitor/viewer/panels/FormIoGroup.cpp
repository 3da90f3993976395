/*
 * Shows digital inputs and outputs as rows of bits, one row per bank of eight, with the extended
 * banks below the normal ones. Normal and extended banks share the arrays m_inputs and m_outputs,
 * the extended ones starting at index kBanks. ShowDataRecord reads four values, splits them into
 * bytes and repaints the rows whose byte changed, using the m_last members and m_recordShown as
 * its memory. DragKeys reverses the mapping from row to record key for drags that start in the
 * group box.
 */
#include "tools/monitor/viewer/panels/FormIoGroup.h"

#include "tools/monitor/viewer/panels/FormIoPanel.h"
#include "ui_FormIoGroup.h"

#include <QEvent>
#include <QLabel>

namespace {

// Grid rows: 0 headers, 1 the two panels made with true, 2 onwards the normal banks, 4 the
// extended header, 5 onwards the extended banks. More than two normal banks would run into row 4.
constexpr int kBankRow = 2;
constexpr int kExtendedHeaderRow = 4;
constexpr int kExtendedRow = 5;
constexpr int kBitsPerByte = 8;

// Byte k counted from the low end: ByteOf(0x1234, 0) is 0x34 and ByteOf(0x1234, 1) is 0x12. k must
// stay below 8, since shifting a 64-bit value by 64 or more is undefined.
quint8 ByteOf(quint64 value, int k)
{
    return quint8(value >> (kBitsPerByte * k));
}

}  // namespace

FormIoGroup::FormIoGroup(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormIoGroup>())
{
    m_ui->setupUi(this);
    BuildGrid();
    m_ui->GroupIO->installEventFilter(this);
}

FormIoGroup::~FormIoGroup() = default;

QWidget* FormIoGroup::GroupBox() const
{
    return m_ui->GroupIO;
}

FormIoPanel* FormIoGroup::InputRow(int bank) const
{
    return m_inputs[bank];
}

FormIoPanel* FormIoGroup::OutputRow(int bank) const
{
    return m_outputs[bank];
}

void FormIoGroup::BuildGrid()
{
    QWidget* box = m_ui->GroupIO;
    QGridLayout* grid = m_ui->GroupLayout;
    m_inputsHeader = new QLabel(tr("Digital Inputs"), box);
    m_inputsHeader->setObjectName(QStringLiteral("LabelDIn"));
    m_outputsHeader = new QLabel(tr("Digital Outputs"), box);
    m_outputsHeader->setObjectName(QStringLiteral("LabelDOut"));
    m_extendedHeader = new QLabel(tr("Extended I/O"), box);
    m_extendedHeader->setObjectName(QStringLiteral("LabelExtend"));
    grid->addWidget(m_inputsHeader, 0, 1, Qt::AlignCenter);
    grid->addWidget(m_outputsHeader, 0, 2, Qt::AlignCenter);
    // These two panels are not kept in a member, so DragKeys finds no key for them.
    grid->addWidget(new FormIoPanel(true, 1), 1, 1);
    grid->addWidget(new FormIoPanel(true, 1), 1, 2);
    grid->addWidget(m_extendedHeader, kExtendedHeaderRow, 1, 1, 2, Qt::AlignCenter);
    for (int bank = 0; bank < kBanks + kExtendedBanks; ++bank) {
        // The first extended bank, index kBanks, lands in row 5, just under its header.
        const int row = bank < kBanks ? kBankRow + bank : kExtendedRow + bank - kBanks;
        // The visible number runs on through the extended banks, whereas their record keys start
        // again at 0.
        grid->addWidget(new QLabel(QString::number(bank), box), row, 0);
        m_inputs[bank] = new FormIoPanel(false, 0);
        // Inputs are shown inverted and outputs are not; ShowDataRecord passes the raw bits to
        // both.
        m_inputs[bank]->SetInverted(true);
        m_outputs[bank] = new FormIoPanel(false, 0);
        grid->addWidget(m_inputs[bank], row, 1, Qt::AlignCenter);
        grid->addWidget(m_outputs[bank], row, 2, Qt::AlignCenter);
    }
}

void FormIoGroup::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                 const QByteArray& record)
{
    const quint16 inputs =
        RecordBlock(prefix, table, record, QStringLiteral("GeneralIo:I0"), 2).Word(0);
    const quint16 outputs =
        RecordBlock(prefix, table, record, QStringLiteral("GeneralIo:O0"), 2).Word(0);
    const quint64 extendedInputs =
        RecordBlock(prefix, table, record, QStringLiteral("GeneralIo:EI0"), 8).Read(0, 8);
    const quint64 extendedOutputs =
        RecordBlock(prefix, table, record, QStringLiteral("GeneralIo:EO0"), 8).Read(0, 8);
    // Before the first record the rows show no bit (inputs all red, as if every input were
    // set), however the remembered zeros read: the first record redraws them all.
    const bool first = !m_recordShown;
    // Compares a single byte, so a change in one bank leaves the other rows untouched. first is
    // captured by value and stays the same for the whole refresh.
    const auto changed = [first](quint64 value, quint64 last, int k) {
        return first || ByteOf(value, k) != ByteOf(last, k);
    };
    for (int k = 0; k < kBanks; ++k) {
        if (changed(inputs, m_lastInputs, k)) m_inputs[k]->ShowBits(ByteOf(inputs, k));
        if (changed(outputs, m_lastOutputs, k)) m_outputs[k]->ShowBits(ByteOf(outputs, k));
    }
    for (int k = 0; k < kExtendedBanks; ++k) {
        if (changed(extendedInputs, m_lastExtendedInputs, k))
            m_inputs[kBanks + k]->ShowBits(ByteOf(extendedInputs, k));
        if (changed(extendedOutputs, m_lastExtendedOutputs, k))
            m_outputs[kBanks + k]->ShowBits(ByteOf(extendedOutputs, k));
    }
    // Stored after both loops, because the comparisons above still need the previous values.
    m_lastInputs = inputs;
    m_lastOutputs = outputs;
    m_lastExtendedInputs = extendedInputs;
    m_lastExtendedOutputs = extendedOutputs;
    m_recordShown = true;
}

QString FormIoGroup::DragKeys(const QWidget* child) const
{
    if (child == m_ui->GroupIO) return QStringLiteral("GeneralIo");
    for (int bank = 0; bank < kBanks + kExtendedBanks; ++bank) {
        const bool extended = bank >= kBanks;
        const int number = extended ? bank - kBanks : bank;
        // A row is a panel with its own contents, so the widget may lie inside it; hence IsWithin
        // rather than a plain comparison.
        if (PanelDragStart::IsWithin(child, m_inputs[bank]))
            return (extended ? QStringLiteral("GeneralIo:EI") : QStringLiteral("GeneralIo:I")) +
                   QString::number(number);
        // Extended output index kBanks + 2 gives "GeneralIo:EO2", and normal output 1 gives
        // "GeneralIo:O1".
        if (PanelDragStart::IsWithin(child, m_outputs[bank]))
            return (extended ? QStringLiteral("GeneralIo:EO") : QStringLiteral("GeneralIo:O")) +
                   QString::number(number);
    }
    return QString();
}

bool FormIoGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupIO) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupIO, event)) {
            const QString keys = DragKeys(child);
            // An empty string means the widget has no record data behind it, such as a header or
            // bank number, and no signal is sent.
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormIoGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // These headers are created in BuildGrid, outside the generated form, so their texts are
        // renewed by hand. The bank numbers need no translation.
        m_inputsHeader->setText(tr("Digital Inputs"));
        m_outputsHeader->setText(tr("Digital Outputs"));
        m_extendedHeader->setText(tr("Extended I/O"));
    }
    QWidget::changeEvent(event);
}

/*
 * Shows sample count, error code, status LEDs and counters of a remote-I/O unit as label and value
 * pairs, one per row number. That number indexes the labels, the values and the tables of names
 * and captions, so all of them must keep the same order. ShowDataRecord compares most values with
 * those remembered from the record before and writes only the changed ones, then remembers the new
 * ones. The type and the unit's variant decide which counter rows are visible. Drags run from
 * eventFilter through DragKeys to FireStartDragMap.
 */
#include "tools/monitor/viewer/panels/FormZebStatus.h"

#include "tools/monitor/viewer/panels/LedPixmaps.h"
#include "tools/monitor/viewer/panels/PanelText.h"
#include "tools/monitor/viewer/panels/RemoteIoVariant.h"
#include "ui_FormZebStatus.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr int kMinimumWidth = 160;
constexpr int kMiscSize = 12;
constexpr int kFirstEncoderByte = 12;
constexpr int kEncoderBytes = 4;
constexpr int kLastAlignedRow = FormZebStatus::RowEcho;
// Bit of the status byte for each LED row, counted from RowProgram. A status byte of 0x82 has bits
// 7 and 1 set and lights Program and Trace On.
constexpr int kLedBits[] = {7, 2, 1, 0};  // Program, Wait for IN, Trace On, Echo On

// One entry per row, in row order. An array with too few entries still compiles and is filled up
// with null pointers, so a new row needs an entry here, in kValueNames and in the captions of
// RetranslateUi.
const char* const kLabelNames[FormZebStatus::kRows] = {"LabelSampleLabel",
                                                       "LabelErrorLabel",
                                                       "LabelPulse",
                                                       "LabelZC2",
                                                       "LabelZD2",
                                                       "LabelProgram",
                                                       "LabelIN",
                                                       "LabelTrace",
                                                       "LabelEcho",
                                                       "LabelEncoderPosLabel",
                                                       "LabelEncoderPosLabel2",
                                                       "LabelEncoderPosLabel3",
                                                       "LabelEncoderPosLabel4"};
const char* const kValueNames[FormZebStatus::kRows] = {
    "LabelSample",      "LabelError",       "LabelPulseCount", "LabelZC",       "LabelZD",
    "LabelIconProgram", "LabelIconIN",      "LabelIconTrace",  "LabelIconEcho", "LabelEncoderPos",
    "LabelEncoderPos2", "LabelEncoderPos3", "LabelEncoderPos4"};

// Relies on the four LED rows being consecutive, as do the loops over them in ShowDataRecord and
// DragKeys.
bool IsLedRow(int row)
{
    return row >= FormZebStatus::RowProgram && row <= FormZebStatus::RowEcho;
}

}  // namespace

FormZebStatus::FormZebStatus(int type, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormZebStatus>()), m_type(type)
{
    m_ui->setupUi(this);
    setMinimumWidth(kMinimumWidth);
    QWidget* box = m_ui->GroupGeneral;
    // The longest text a signed 32-bit value can give. An unsigned one has at most ten digits and
    // no sign, so it fits as well.
    const int valueWidth = fontMetrics().horizontalAdvance(QStringLiteral("-2147483648"));
    for (int row = 0; row < kRows; ++row) {
        m_labels[row] = new QLabel(box);
        m_labels[row]->setObjectName(QLatin1String(kLabelNames[row]));
        // The captions of the encoder rows, which come after this one, keep the default alignment.
        if (row <= kLastAlignedRow) m_labels[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_values[row] = new QLabel(box);
        m_values[row]->setObjectName(QLatin1String(kValueNames[row]));
        if (IsLedRow(row))
            LedPixmaps::SetUp(m_values[row]);
        else
            m_values[row]->setMinimumWidth(valueWidth);
        m_ui->formLayout->addRow(m_labels[row], m_values[row]);
    }
    RetranslateUi();
    // Type 4 has no counters to show: ShowDataRecord stops before reading them. SetControllerInfo
    // repeats this, so the rows stay hidden whatever the unit.
    if (m_type == 4) {
        for (int row : {RowPulse, RowZc, RowZd, RowEncoder, RowEncoder1, RowEncoder2, RowEncoder3})
            SetRowVisible(row, false);
    }
    // Writes the remembered starting values. ShowIfChanged skips a value equal to the remembered
    // one, so without these texts a first record with the same values would leave the rows blank.
    // The sample row needs none, as its update does not go by a remembered value.
    m_values[RowError]->setText(QString::number(m_status & 0xFF));
    m_values[RowPulse]->setText(QString::number(m_pulse));
    m_values[RowZc]->setText(QString::number(m_zc));
    m_values[RowZd]->setText(QString::number(m_zd));
    m_values[RowEncoder]->setText(QString::number(m_encoder));
    for (int k = 1; k < kEncoders; ++k)
        m_values[RowEncoder + k]->setText(QString::number(m_encoders[k]));
    box->installEventFilter(this);
}

FormZebStatus::~FormZebStatus() = default;

QWidget* FormZebStatus::GroupBox() const
{
    return m_ui->GroupGeneral;
}

// Label and value go together; hiding one alone would leave half a row in the form.
void FormZebStatus::SetRowVisible(int row, bool visible)
{
    m_labels[row]->setVisible(visible);
    m_values[row]->setVisible(visible);
}

// Sets the encoder rows for the unit; the other counter rows are touched only for type 4. With one
// encoder the caption has no number, with four the first becomes "Encoder Pos 0" to go with 1 to 3
// below it. Other variants show no encoder.
void FormZebStatus::SetControllerInfo(ControllerInfo info)
{
    m_controller = info;
    const RemoteIoVariant variant = RemoteIoVariantOf(info);
    if (m_type == 4) {
        for (int row : {RowPulse, RowZc, RowZd, RowEncoder, RowEncoder1, RowEncoder2, RowEncoder3})
            SetRowVisible(row, false);
    } else if (variant == RemoteIoVariant::Q) {
        SetRowVisible(RowEncoder, true);
        m_labels[RowEncoder]->setText(tr("Encoder Pos"));
        for (int row : {RowEncoder1, RowEncoder2, RowEncoder3})
            SetRowVisible(row, false);
    } else if (HasFourEncoders(variant)) {
        for (int row : {RowEncoder, RowEncoder1, RowEncoder2, RowEncoder3})
            SetRowVisible(row, true);
        m_labels[RowEncoder]->setText(tr("Encoder Pos 0"));
    } else {
        for (int row : {RowEncoder, RowEncoder1, RowEncoder2, RowEncoder3})
            SetRowVisible(row, false);
    }
}

// Compares against the caller's remembered value, not the text on screen, and leaves it to the
// caller to store the new one. The 64-bit parameters hold signed and unsigned 32-bit values alike,
// so 4294967295 and -1 stay different.
void FormZebStatus::ShowIfChanged(int row, qint64 value, qint64 last)
{
    if (value != last) m_values[row]->setText(QString::number(value));
}

void FormZebStatus::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                   const QByteArray& record)
{
    const quint16 sample =
        RecordBlock(prefix, table, record, QStringLiteral("Header:Sample"), 2).Word(0);
    // One word carries two things: the error code in the low byte and the status bits in the high
    // one. 0x8105 is error 5 with status byte 0x81, which lights Program and Echo On.
    const quint16 status =
        RecordBlock(prefix, table, record, QStringLiteral("GeneralStatus"), 2).Word(0);
    SetTextIfChanged(m_values[RowSample], QString::number(sample));
    ShowIfChanged(RowError, status & 0xFF, m_status & 0xFF);
    const quint8 statusByte = quint8(status >> 8);
    // A change of the error code alone does not redraw the LEDs; a change of any status bit
    // redraws all four.
    if (statusByte != quint8(m_status >> 8)) {
        for (int led = 0; led < 4; ++led)
            LedPixmaps::Show(m_values[RowProgram + led], (statusByte >> kLedBits[led]) & 1);
    }
    // Stored only after both comparisons above. Stored earlier, the new word would be compared
    // with itself and neither the error code nor the LEDs would ever change.
    m_status = status;
    // Only type 2 goes on to the counters.
    if (m_type != 2) return;

    const RecordBlock misc(prefix, table, record, QStringLiteral("MISC"), kMiscSize);
    // The pulse count is read as unsigned, the two values after it as signed; each takes four
    // bytes.
    const quint32 pulse = misc.Long(0);
    const qint32 zc = misc.SignedLong(4);
    const qint32 zd = misc.SignedLong(8);
    ShowIfChanged(RowPulse, pulse, m_pulse);
    ShowIfChanged(RowZc, zc, m_zc);
    ShowIfChanged(RowZd, zd, m_zd);
    m_pulse = pulse;
    m_zc = zc;
    m_zd = zd;
    const RemoteIoVariant variant = RemoteIoVariantOf(m_controller);
    if (variant == RemoteIoVariant::Q) {
        const qint32 encoder = misc.SignedLong(kFirstEncoderByte);
        ShowIfChanged(RowEncoder, encoder, m_encoder);
        m_encoder = encoder;
    } else if (HasFourEncoders(variant)) {
        for (int k = 0; k < kEncoders; ++k) {
            const qint32 encoder = misc.SignedLong(kFirstEncoderByte + kEncoderBytes * k);
            ShowIfChanged(RowEncoder + k, encoder, m_encoders[k]);
            m_encoders[k] = encoder;
        }
    }
}

// Finds the keys for the widget under a drag. The box gives all six keys in the order of the
// array; captions are not matched, so they start no drag.
QString FormZebStatus::DragKeys(const QWidget* child) const
{
    const QString keys[] = {QStringLiteral("Header:Sample"),
                            QStringLiteral("GeneralStatus:ErrorCode"),
                            QStringLiteral("GeneralStatus:Status"),
                            QStringLiteral("MISC:Pulse"),
                            QStringLiteral("MISC:ZC"),
                            QStringLiteral("MISC:ZD")};
    if (child == m_ui->GroupGeneral) return JoinKeys(QStringList(std::begin(keys), std::end(keys)));
    if (child == m_values[RowSample]) return keys[0];
    if (child == m_values[RowError]) return keys[1];
    // The four LEDs are bits of one status byte, so they share its key.
    for (int row = RowProgram; row <= RowEcho; ++row)
        if (child == m_values[row]) return keys[2];
    if (child == m_values[RowPulse]) return keys[3];
    if (child == m_values[RowZc]) return keys[4];
    if (child == m_values[RowZd]) return keys[5];
    return QString();
}

bool FormZebStatus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupGeneral) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupGeneral, event)) {
            const QString keys = DragKeys(child);
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    // Passes the event on even when a drag was signalled, since the base class does not filter it
    // out.
    return QWidget::eventFilter(watched, event);
}

void FormZebStatus::RetranslateUi()
{
    static const char* const texts[kRows] = {
        "Sample Count",  "Error Code",    "Pulse Count",  "ZC",      "ZD",
        "Program",       "Wait for IN",   "Trace On",     "Echo On", "Encoder Pos",
        "Encoder Pos 1", "Encoder Pos 2", "Encoder Pos 3"};
    // Writes the captions of hidden rows too, so a row that is shown later already has its text.
    for (int row = 0; row < kRows; ++row)
        m_labels[row]->setText(tr(texts[row]));
}

void FormZebStatus::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RetranslateUi();
        // Every value is filled again when it next differs from the one remembered.
        for (QLabel* value : m_values)
            value->clear();
    }
    QWidget::changeEvent(event);
}

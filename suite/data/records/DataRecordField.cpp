/*
 * Extracts one field from a binary data record, turns it into a number or display text, and
 * converts scaled values back towards raw ones. The constructor fixes where the field lies and how
 * it is coded. ReadRaw chooses the extraction by dataType, and ToNumber applies sign, scale and
 * offset to a raw value. FormatValue reads the record itself, passes the value to the formatter
 * for its type, and keeps it so that the next call can report whether it changed. Numeric reads
 * that do not fit the record give 0.
 */
#include "data/records/DataRecordField.h"

#include "data/records/RecordFieldDescriptor.h"

namespace {

constexpr double kStep5 = 5.0 / 65536.0;
constexpr double kStep10 = 10.0 / 65536.0;
constexpr double kStep20 = 20.0 / 65536.0;
// Offset codes put zero at mid-range: a word of 0 is -5 (code 4) or -10 (code 8).
constexpr double kOffset10 = 5.0;
constexpr double kOffset20 = 10.0;
constexpr int kByteSize = 1;
constexpr int kWordSize = 2;
constexpr int kLongSize = 4;
constexpr int kBitsPerByte = 8;
const QString kTorqueSuffix = QStringLiteral("Torque");

// The caller must have checked the offset. The cast keeps bytes from 0x80 up positive where char
// is signed; otherwise they would sign-extend when ReadWord and ReadLong combine them.
std::uint8_t ByteAt(const QByteArray& record, int offset)
{
    return static_cast<std::uint8_t>(record.at(offset));
}

// Six significant digits without trailing zeros, so 2.5 gives "2.5" where Fixed2 gives "2.50".
QString General6(double value)
{
    return QString::asprintf("%g", value);
}

QString Fixed2(double value)
{
    return QString::asprintf("%.2f", value);
}

}  // namespace

// torque comes from the end of the name, letter case included, and it removes the offset of 10
// from ScalingOffset20 words. Renaming a field can therefore change its values.
DataRecordField::DataRecordField(const QString& name, int dataType, int signedness, int length,
                                 int offset, int bit, std::uint8_t option, int scalingCode,
                                 double gain, double linearOffset)
    : name(name), dataType(dataType), signedness(signedness), offset(offset), bit(bit),
      length(length), option(option), scalingCode(scalingCode),
      torque(name.endsWith(kTorqueSuffix)), gain(gain), linearOffset(linearOffset)
{}

bool DataRecordField::IsInvalid() const
{
    return dataType == DataNone || length <= 0 || offset < 0 || bit < 0;
}

// The declared length must equal the size exactly, so a word field of length 4 does not fit. The
// sum is taken in 64 bits so that a large offset cannot overflow and pass the test.
bool DataRecordField::Fits(int size, int recordSize) const
{
    return length == size && static_cast<qint64>(offset) + size <= recordSize;
}

std::uint8_t DataRecordField::ExtractBits(const QByteArray& record) const
{
    if (offset < 0 || offset >= record.size() || bit < 0 || bit >= kBitsPerByte) return 0;
    // The mask covers length bits from bit upwards and stops at the end of the byte. With bit 2
    // and length 3 it is 0x1C, so the byte 0xB4 gives 0x14, shifted down to 5.
    unsigned mask = 0;
    for (int index = bit; index < kBitsPerByte && index - bit < length; ++index)
        mask |= 1u << index;
    return static_cast<std::uint8_t>((ByteAt(record, offset) & mask) >> bit);
}

quint16 DataRecordField::ReadWord(const QByteArray& record) const
{
    if (offset < 0 || signedness == SignednessRawUnread || !Fits(kWordSize, record.size()))
        return 0;
    // The low byte comes first in the record: the bytes 34 12 read as 0x1234.
    return static_cast<quint16>(ByteAt(record, offset) | (ByteAt(record, offset + 1) << 8));
}

quint32 DataRecordField::ReadLong(const QByteArray& record) const
{
    if (offset < 0 || signedness == SignednessRawUnread || !Fits(kLongSize, record.size()))
        return 0;
    quint32 value = 0;
    // Starting at the last byte puts the first one lowest: 78 56 34 12 reads as 0x12345678.
    for (int index = kLongSize - 1; index >= 0; --index)
        value = (value << 8) | ByteAt(record, offset + index);
    return value;
}

qint64 DataRecordField::ReadRaw(const QByteArray& record) const
{
    if (IsInvalid()) return 0;
    // Only SignednessSigned extends the sign here: a word of 0xFFFF gives -1 for it and 65535 for
    // the others that are read.
    const bool signExtend = signedness == SignednessSigned;
    switch (dataType) {
    case DataBit:
        return ExtractBits(record);
    case DataByte: {
        if (!Fits(kByteSize, record.size())) return 0;
        const std::uint8_t value = ByteAt(record, offset);
        return signExtend ? qint64(static_cast<std::int8_t>(value)) : qint64(value);
    }
    case DataWord: {
        const quint16 value = ReadWord(record);
        return signExtend ? qint64(static_cast<qint16>(value)) : qint64(value);
    }
    case DataLong: {
        const quint32 value = ReadLong(record);
        return signExtend ? qint64(static_cast<qint32>(value)) : qint64(value);
    }
    default:
        return 0;
    }
}

double DataRecordField::ToNumber(bool rangeFlag, qint64 raw) const
{
    // These fields carry no scale, so the raw value passes through unchanged.
    if (dataType == DataNone || dataType == DataBit || signedness == SignednessRawTruncated ||
        signedness == SignednessRawUnread)
        return static_cast<double>(raw);
    const bool unsignedCode = scalingCode == ScalingPlusMinus5 || scalingCode == ScalingPlusMinus10;
    const bool signedCode = scalingCode == ScalingOffset10 || scalingCode == ScalingOffset20;
    const bool signedByDefault = signedness != SignednessNone && signedness != SignednessUnsigned;
    // For words and longs the scaling code overrides the declared signedness: the plus-minus codes
    // read unsigned, the offset codes signed, and only the rest follow the declaration. Bytes
    // follow signedByDefault alone.
    const bool asSigned = signedCode || (!unsignedCode && signedByDefault);
    double value = static_cast<double>(raw);
    switch (dataType) {
    case DataByte:
        value = signedByDefault ? static_cast<std::int8_t>(raw) : static_cast<std::uint8_t>(raw);
        break;
    case DataWord:
        value = asSigned ? static_cast<qint16>(raw) : static_cast<quint16>(raw);
        break;
    case DataLong:
        // Both branches are converted to double first. Without that, qint32 and quint32 would meet
        // as quint32 and a raw -1 would become 4294967295.
        value = asSigned ? double(static_cast<qint32>(raw)) : double(static_cast<quint32>(raw));
        break;
    default:
        break;
    }
    const bool isWord = dataType == DataWord;
    switch (scalingCode) {
    case ScalingPlusMinus5:
        return value * (rangeFlag ? kStep10 : kStep5);
    case ScalingPlusMinus10:
        return value * kStep10;
    case ScalingOffset10:
        return value * kStep10 - (isWord ? kOffset10 : 0.0);
    case ScalingOffset20:
        return value * kStep20 - (isWord && !torque ? kOffset20 : 0.0);
    case ScalingLinear:
        return value * gain + linearOffset;
    default:
        return value;
    }
}

double DataRecordField::Scale(bool rangeFlag, double x) const
{
    if (dataType != DataTyped) return x;
    switch (scalingCode) {
    case ScalingPlusMinus5:
        return x * (rangeFlag ? kStep10 : kStep5);
    case ScalingPlusMinus10:
    case ScalingOffset10:
        return x * kStep10;
    case ScalingOffset20:
        return x * kStep20;
    case ScalingLinear:
        return x * gain + linearOffset;
    default:
        return x;
    }
}

// Goes from a scaled value to a raw one, without rounding or limiting the result to the field's
// size; only SignednessRawTruncated drops the fraction.
double DataRecordField::Unscale(bool rangeFlag, double y) const
{
    if (dataType == DataNone) return 0.0;
    if (signedness == SignednessNone || signedness == SignednessRawUnread) return y;
    if (signedness == SignednessRawTruncated) return static_cast<double>(static_cast<qint64>(y));
    const bool isWord = dataType == DataWord;
    switch (scalingCode) {
    case ScalingPlusMinus5:
        return y / (rangeFlag ? kStep10 : kStep5);
    case ScalingPlusMinus10:
        return y / kStep10;
    case ScalingOffset10:
        // The offset is added back before dividing: a word at 0 gives 5 / (10 / 65536) = 32768,
        // the middle of the range.
        return isWord ? (y + kOffset10) / kStep10 : y / kStep10;
    case ScalingOffset20:
        return isWord && !torque ? (y + kOffset20) / kStep20 : y / kStep20;
    // A zero gain never gets here: the channel buffers refuse to store one.
    case ScalingLinear:
        return (y - linearOffset) / gain;
    default:
        return y;
    }
}

bool DataRecordField::IsSigned() const
{
    // The raw and undeclared kinds are settled first, so a scaling code cannot make them signed;
    // after that the code outranks the declared signedness.
    if (signedness == SignednessNone || signedness == SignednessRawTruncated ||
        signedness == SignednessRawUnread)
        return false;
    if (scalingCode == ScalingPlusMinus5 || scalingCode == ScalingPlusMinus10) return false;
    if (scalingCode == ScalingOffset10 || scalingCode == ScalingOffset20) return true;
    return signedness == SignednessSigned;
}

QString DataRecordField::FormatBits(std::uint8_t value) const
{
    return QString::asprintf("0x%2.2X", unsigned(value));
}

QString DataRecordField::FormatByte(std::uint8_t value, bool linearFlag) const
{
    if (linearFlag) {
        const double number =
            signedness == SignednessSigned ? static_cast<std::int8_t>(value) : value;
        // The sign is applied before the gain: a signed 0xFF with gain 0.5 and offset 1 gives -1 *
        // 0.5 + 1 = "0.5".
        return General6(number * gain + linearOffset);
    }
    if (signedness == SignednessSigned) return QString::number(static_cast<std::int8_t>(value));
    if (signedness == SignednessUnsigned) return QString::number(value);
    return QString::asprintf("0x%2.2X", unsigned(value));
}

QString DataRecordField::FormatWord(quint16 value, bool rangeFlag, bool linearFlag) const
{
    // linearFlag comes before the scaling code, so gain and offset apply whatever code the field
    // has.
    if (linearFlag) {
        const double number = signedness == SignednessSigned ? static_cast<qint16>(value) : value;
        return General6(number * gain + linearOffset);
    }
    // The text reads an offset code as an offset value (zero at mid-range).
    const double u = value;
    switch (scalingCode) {
    case ScalingNone:
        break;
    case ScalingPlusMinus5:
        return General6(u * (rangeFlag ? kStep10 : kStep5));
    case ScalingPlusMinus10:
        return General6(u * kStep10);
    case ScalingOffset10:
        // A word of 49152 is 7.5 steps of range less 5, shown as "2.50".
        return Fixed2(u * kStep10 - kOffset10);
    case ScalingOffset20:
        // The same 49152 gives 15 - 10 = "5.00", but "15.00" for a torque field.
        return Fixed2(torque ? u * kStep20 : u * kStep20 - kOffset20);
    default:
        return QString::asprintf("0x%4.4X", unsigned(value));
    }
    if (signedness == SignednessSigned) return QString::number(static_cast<qint16>(value));
    if (signedness == SignednessUnsigned) return QString::number(value);
    return QString::asprintf("0x%4.4X", unsigned(value));
}

QString DataRecordField::FormatLong(quint32 value, bool linearFlag) const
{
    if (linearFlag) return General6(static_cast<double>(value) * gain + linearOffset);
    // The offset codes use just the low 16 bits, as a signed number: 0x0000C000 is -16384, which
    // ScalingOffset10 shows as "-2.5".
    const double lowSigned = static_cast<qint16>(value & 0xFFFFu);
    switch (scalingCode) {
    case ScalingNone:
        break;
    case ScalingPlusMinus5:
        return General6(value * kStep5);
    case ScalingPlusMinus10:
        return General6(value * kStep10);
    case ScalingOffset10:
        return General6(lowSigned * kStep10);
    case ScalingOffset20:
        return General6(lowSigned * kStep20);
    default:
        return QString::asprintf("0x%8.8X", unsigned(value));
    }
    if (signedness == SignednessSigned) return QString::number(static_cast<qint32>(value));
    if (signedness == SignednessUnsigned) return QString::number(value);
    return QString::asprintf("0x%8.8X", unsigned(value));
}

QString DataRecordField::HexDump(const QByteArray& record) const
{
    // Tests only the upper end; FormatValue has already ruled out a negative offset through
    // IsInvalid.
    if (static_cast<qint64>(offset) + length > record.size()) return QString();
    QString text = QStringLiteral("0x");
    for (int index = 0; index < length; ++index)
        text += QString::asprintf("%2.2X", unsigned(ByteAt(record, offset + index)));
    return text;
}

// Not const, because each call replaces the remembered value: lastSmall for bits and bytes,
// lastValue for words and longs. Calling it twice on the same record therefore reports such a
// value as unchanged the second time.
QString DataRecordField::FormatValue(const QByteArray& record, bool rangeFlag, bool* unchanged,
                                     bool linearFlag)
{
    bool same = true;
    QString text;
    if (!IsInvalid()) {
        switch (dataType) {
        case DataBit: {
            const std::uint8_t bits = ExtractBits(record);
            same = bits == lastSmall;
            lastSmall = bits;
            text = FormatBits(bits);
            break;
        }
        case DataByte:
            if (signedness != SignednessNone) {
                const std::uint8_t value =
                    Fits(kByteSize, record.size()) ? ByteAt(record, offset) : 0;
                same = value == lastSmall;
                lastSmall = value;
                text = FormatByte(value, linearFlag);
            } else {
                // The dump is not remembered, so there is nothing to compare with and the field
                // counts as changed on each call.
                same = false;
                text = HexDump(record);
            }
            break;
        case DataTyped:
            text = HexDump(record);
            break;
        case DataWord: {
            const quint16 value = ReadWord(record);
            same = value == lastValue;
            lastValue = value;
            text = FormatWord(value, rangeFlag, linearFlag);
            break;
        }
        case DataLong: {
            const quint32 value = ReadLong(record);
            // The cast applies to both the comparison and the stored value, so longs from
            // 0x80000000 up still match themselves on the next call.
            same = static_cast<int>(value) == lastValue;
            lastValue = static_cast<int>(value);
            text = FormatLong(value, linearFlag);
            break;
        }
        default:
            break;
        }
    }
    // Callers that do not need the change report may pass null; the remembered value is updated
    // either way.
    if (unchanged != nullptr) *unchanged = same;
    return text;
}

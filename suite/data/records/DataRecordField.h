#pragma once
// Decodes one item of a controller's data record (little-endian): reads its bytes or bits,
// converts the raw value to a number, applies the user's analog scaling and renders it as text.
// A plain value record; nothing fails: an item outside the record reads 0 or formats empty.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Analog scaling codes (bits of a descriptor's option mask).
enum FieldScalingCode : int {
    ScalingNone = 0,
    ScalingPlusMinus5 = 1,   // steps of 5/65536 (10/65536 with the range flag)
    ScalingPlusMinus10 = 2,  // steps of 10/65536
    ScalingOffset10 = 4,     // steps of 10/65536, zero at mid-range
    ScalingOffset20 = 8,     // steps of 20/65536, zero at mid-range (torque: no offset)
    ScalingLinear = 128,     // gain and offset of the user's choice
};

// Signedness values beyond the map's: raw values that are never converted.
constexpr int SignednessRawTruncated = 3;
constexpr int SignednessRawUnread = 4;  // words and longs are not read at all

class DataRecordField
{
public:
    // The blank field: empty name, everything zero.
    DataRecordField() = default;
    DataRecordField(const QString& name, int dataType, int signedness, int length, int offset,
                    int bit, std::uint8_t option, int scalingCode, double gain,
                    double linearOffset);

    // The raw value, sign-extended for signed fields; 0 when the field does not fit.
    qint64 ReadRaw(const QByteArray& record) const;
    // The raw value converted to its width and scaled into the shown unit.
    double ToNumber(bool rangeFlag, qint64 raw) const;
    // The analog scaling of an already converted number; only typed (5) fields are scaled.
    double Scale(bool rangeFlag, double x) const;
    // The raw value that ToNumber maps to y.
    double Unscale(bool rangeFlag, double y) const;
    bool IsSigned() const;
    // The value as text; unchanged (when given) says whether it equals the last one formatted.
    QString FormatValue(const QByteArray& record, bool rangeFlag, bool* unchanged, bool linearFlag);

    // Helpers of ReadRaw and FormatValue.
    std::uint8_t ExtractBits(const QByteArray& record) const;
    quint16 ReadWord(const QByteArray& record) const;
    quint32 ReadLong(const QByteArray& record) const;
    QString FormatBits(std::uint8_t value) const;
    QString FormatByte(std::uint8_t value, bool linearFlag) const;
    QString FormatWord(quint16 value, bool rangeFlag, bool linearFlag) const;
    QString FormatLong(quint32 value, bool linearFlag) const;

    QString name;
    int dataType = 0;    // FieldDataType
    int signedness = 0;  // FieldSignedness, or SignednessRawTruncated / SignednessRawUnread
    int offset = 0;
    int bit = 0;
    int length = 0;
    std::uint8_t option = 0;
    int scalingCode = ScalingNone;
    bool torque = false;  // the name ends with "Torque": code 8 has no offset
    double gain = 0.0;
    double linearOffset = 0.0;
    int lastValue = 0;           // last word or long FormatValue saw
    std::uint8_t lastSmall = 0;  // last bit or byte FormatValue saw

private:
    bool IsInvalid() const;
    bool Fits(int size, int recordSize) const;
    QString HexDump(const QByteArray& record) const;
};

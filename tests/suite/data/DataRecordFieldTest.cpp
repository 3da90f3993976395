// Field decoding over hand-made records: raw reads with sign extension, number conversion and
// scaling by code, the inverse scaling, and the text formats.

#include "data/records/DataRecordField.h"
#include "data/records/RecordFieldDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes int because values such as 0xFF would be a narrowing error in a list of signed char. The
// cast keeps the bit pattern.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// The bit position comes last here so that most cases can leave it out, although the constructor
// takes it right after the offset. Gain and linear offset are 0.0, so tests of linear scaling call
// the constructor themselves.
DataRecordField Field(int dataType, int signedness, int length, int offset, int code = 0,
                      const char* name = "F", int bit = 0)
{
    return DataRecordField(QLatin1String(name), dataType, signedness, length, offset, bit, 0, code,
                           0.0, 0.0);
}

TEST(DataRecordFieldTest, ReadRawIsLittleEndianWithSignExtension)
{
    // Nine bytes, offsets 0 to 8. The word at 3 is 34 12, read as 0x1234, and the long at 5 is FE
    // FF FF FF, which is -2 signed and ends exactly on the last byte.
    const QByteArray record = Bytes({0x00, 0xFF, 0x5C, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF});
    struct Case {
        const char* what;
        DataRecordField field;
        qint64 expected;
    };
    // The bit cases shift and then mask: 0x5C is 0101 1100, so shifting by 3 gives 1011 and two
    // bits of that are 3, while shifting by 6 leaves just 1. A read that does not fit the record,
    // or a length that does not fit the type, gives 0 and no error, so a caller cannot tell it
    // from a real 0.
    const Case cases[] = {
        {"bits 3..4 of 0x5C", Field(DataBit, 0, 2, 2, 0, "F", 3), 3},
        {"bits beyond the byte fall away", Field(DataBit, 0, 8, 2, 0, "F", 6), 1},
        {"signed byte", Field(DataByte, SignednessSigned, 1, 1), -1},
        {"unsigned byte", Field(DataByte, SignednessUnsigned, 1, 1), 255},
        {"unspecified byte", Field(DataByte, SignednessNone, 1, 1), 255},
        {"word", Field(DataWord, SignednessUnsigned, 2, 3), 0x1234},
        {"signed word", Field(DataWord, SignednessSigned, 2, 5), -2},
        {"unsigned long", Field(DataLong, SignednessUnsigned, 4, 5), 0xFFFFFFFE},
        {"signed long", Field(DataLong, SignednessSigned, 4, 5), -2},
        {"long that ends at the record's end", Field(DataLong, SignednessSigned, 4, 5), -2},
        {"long one byte past the end", Field(DataLong, SignednessSigned, 4, 6), 0},
        {"word of length 1", Field(DataWord, SignednessSigned, 1, 3), 0},
        {"long of length 2", Field(DataLong, SignednessSigned, 2, 3), 0},
        {"word never read for signedness 4", Field(DataWord, SignednessRawUnread, 2, 3), 0},
        {"negative offset", Field(DataByte, SignednessSigned, 1, -1), 0},
        {"bit field past the end", Field(DataBit, 0, 1, 9), 0},
        {"typed field", Field(DataTyped, 0, 2, 3), 0},
        {"blank field", DataRecordField(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field.ReadRaw(record), c.expected) << c.what;
}

TEST(DataRecordFieldTest, ToNumberConvertsByWidthAndScalesByCode)
{
    struct Case {
        const char* what;
        DataRecordField field;
        bool rangeFlag;
        qint64 raw;
        double expected;
    };
    // Codes 1, 2, 4 and 8 spread a span of 5, 10, 10 and 20 over 65536 steps. With code 4, 0x8000
    // is -32768, times 10 / 65536 is -5, minus the offset 5 gives -10. With code 8, 0xC000 is
    // -16384, which scales to -5, and only a field that is not torque then loses another 10. The
    // range flag doubles the span of code 1.
    const Case cases[] = {
        {"code 4 reads a word as signed, minus 5", Field(DataWord, 0, 2, 0, 4), false, 0x8000,
         -10.0},
        {"torque has no offset", Field(DataWord, 0, 2, 0, 8, "AxisTorque"), false, 0xC000, -5.0},
        {"code 8 otherwise subtracts 10", Field(DataWord, 0, 2, 0, 8, "TorqueLimit"), false, 0xC000,
         -15.0},
        {"code 1", Field(DataWord, 0, 2, 0, 1), false, 32768, 2.5},
        {"code 1 with range flag", Field(DataWord, 0, 2, 0, 1), true, 32768, 5.0},
        {"code 2 reads unsigned", Field(DataWord, SignednessSigned, 2, 0, 2), false, 0xFFFF,
         65535 * 10.0 / 65536},
        {"code 4 on a long has no offset", Field(DataLong, 0, 4, 0, 4), false, 65536, 10.0},
        {"no code, signed word", Field(DataWord, SignednessSigned, 2, 0), false, 0xFFFF, -1.0},
        {"no code, unspecified word stays unsigned", Field(DataWord, 0, 2, 0), false, 0xFFFF,
         65535.0},
        {"signed byte", Field(DataByte, SignednessSigned, 1, 0), false, 0xFF, -1.0},
        {"signed long", Field(DataLong, SignednessSigned, 4, 0), false, 0xFFFFFFFE, -2.0},
        {"unsigned long", Field(DataLong, SignednessUnsigned, 4, 0), false, 0xFFFFFFFE,
         4294967294.0},
        {"unsigned byte", Field(DataByte, SignednessUnsigned, 1, 0), false, 0xFF, 255.0},
        {"signedness 3 is never converted", Field(DataWord, 3, 2, 0, 4), false, 0x8000, 32768.0},
        {"bit fields are never converted", Field(DataBit, 0, 1, 0, 4), false, 1, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.field.ToNumber(c.rangeFlag, c.raw), c.expected) << c.what;

    // Code 128 applies the field's own gain and offset: 0xFFFE is -2 as a signed word, and -2 *
    // 0.5 + 3 = 2.
    DataRecordField linear(QStringLiteral("L"), DataWord, SignednessSigned, 2, 0, 0, 0, 128, 0.5,
                           3.0);
    EXPECT_DOUBLE_EQ(linear.ToNumber(false, 0xFFFE), 2.0);
}

TEST(DataRecordFieldTest, UnscaleInvertsToNumberForEveryCode)
{
    const int codes[] = {0, 1, 2, 4, 8, 128};
    const qint64 raws[] = {0, 1, 0x7FFF, 0x8000, 0xC000, 0xFFFF};
    for (const int signedness : {SignednessSigned, SignednessUnsigned}) {
        for (const int code : codes) {
            // The two names differ in the torque flag, so code 8 is inverted both with and without
            // its offset of 10.
            for (const char* name : {"Speed", "AxisTorque"}) {
                DataRecordField field(QLatin1String(name), DataWord, signedness, 2, 0, 0, 0, code,
                                      0.25, -4.0);
                for (const qint64 raw : raws) {
                    // Unscale returns the number after conversion by width, not the raw bits, so
                    // the expected value needs the same choice of sign. Codes 1 and 2 force
                    // unsigned, 4 and 8 force signed, and 0 and 128 follow the signedness. Raw
                    // 0xFFFF therefore comes back as 65535 under code 1 but as -1 under code 4.
                    const bool asUnsigned =
                        code == 1 || code == 2 ||
                        (code != 4 && code != 8 && signedness == SignednessUnsigned);
                    const double converted =
                        asUnsigned ? double(quint16(raw)) : double(qint16(raw));
                    EXPECT_NEAR(field.Unscale(false, field.ToNumber(false, raw)), converted, 1e-6)
                        << "code " << code << " signedness " << signedness << " " << name << " raw "
                        << raw;
                }
            }
        }
    }
    EXPECT_EQ(Field(DataWord, 0, 2, 0, 4).Unscale(false, 1.5), 1.5) << "signedness 0 is not scaled";
    // Truncation goes toward zero, so -1.7 becomes -1 and not -2.
    EXPECT_EQ(Field(DataWord, 3, 2, 0, 4).Unscale(false, -1.7), -1.0) << "signedness 3 truncates";
    EXPECT_EQ(DataRecordField().Unscale(false, 7.0), 0.0);
}

TEST(DataRecordFieldTest, ScaleOnlyTouchesTypedFields)
{
    // A plain word comes back as it went in, whatever its code. For typed fields 65536 stands for
    // one full span, so the results are the spans themselves: 10 for code 4, 10 for code 1 with
    // the range flag, 20 for code 8. The offsets of 5 and 10 that ToNumber subtracts from words do
    // not apply.
    EXPECT_EQ(Field(DataWord, 1, 2, 0, 2).Scale(false, 100.0), 100.0);
    EXPECT_DOUBLE_EQ(Field(DataTyped, 0, 2, 0, 4).Scale(false, 65536.0), 10.0) << "no offset";
    EXPECT_DOUBLE_EQ(Field(DataTyped, 0, 2, 0, 1).Scale(true, 65536.0), 10.0);
    EXPECT_DOUBLE_EQ(Field(DataTyped, 0, 2, 0, 8).Scale(false, 65536.0), 20.0);
}

TEST(DataRecordFieldTest, IsSignedByCodeThenSignedness)
{
    // Signedness 0 and 3 answer false even under code 4, although ToNumber does read a word of
    // signedness 0 with that code as signed. With signedness 1 or 2 the code wins: code 1 makes a
    // signed field unsigned and code 8 makes an unsigned one signed. Without a code the signedness
    // decides.
    EXPECT_FALSE(Field(DataWord, 0, 2, 0, 4).IsSigned());
    EXPECT_FALSE(Field(DataWord, 1, 2, 0, 1).IsSigned());
    EXPECT_TRUE(Field(DataWord, 2, 2, 0, 8).IsSigned());
    EXPECT_TRUE(Field(DataWord, 1, 2, 0).IsSigned());
    EXPECT_FALSE(Field(DataWord, 2, 2, 0).IsSigned());
    EXPECT_FALSE(Field(DataWord, 3, 2, 0, 4).IsSigned());
}

TEST(DataRecordFieldTest, FormatValueTexts)
{
    // The word at offset 3 is 00 80, so 0x8000, the middle of the unsigned range. The bytes from
    // offset 5 are -2 as a signed word or long.
    const QByteArray record = Bytes({0x01, 0xA0, 0xFF, 0x00, 0x80, 0xFE, 0xFF, 0xFF, 0xFF});
    struct Case {
        const char* what;
        DataRecordField field;
        bool rangeFlag;
        bool linearFlag;
        const char* expected;
    };
    // Formatting a scaled word starts from the unsigned raw value, unlike ToNumber. With code 4,
    // 0x8000 is 32768, which scales to 5, and minus 5 shows 0.00 where ToNumber gives -10. With
    // code 8 it scales to 10, shown as 10.00 for torque and 0.00 otherwise. The code 4 long uses
    // only its low word 0xFFFE, and -2 * 10 / 65536 is -0.000305176. Dumps keep the record's byte
    // order, so 00 80 shows as 0x0080, while a word is assembled first and shows as 0x8000.
    const Case cases[] = {
        {"bits", Field(DataBit, 0, 2, 1, 0, "F", 5), false, false, "0x01"},
        {"signed byte", Field(DataByte, SignednessSigned, 1, 2), false, false, "-1"},
        {"unsigned byte", Field(DataByte, SignednessUnsigned, 1, 2), false, false, "255"},
        {"byte dump", Field(DataByte, SignednessNone, 1, 2), false, false, "0xFF"},
        {"longer dump in record order", Field(DataByte, SignednessNone, 3, 0), false, false,
         "0x01A0FF"},
        {"dump ending at the record's end", Field(DataByte, SignednessNone, 2, 7), false, false,
         "0xFFFF"},
        {"dump one byte further", Field(DataByte, SignednessNone, 2, 8), false, false, ""},
        {"typed dump", Field(DataTyped, 0, 2, 3), false, false, "0x0080"},
        {"code 4 word reads as offset value", Field(DataWord, 0, 2, 3, 4), false, false, "0.00"},
        {"code 8 torque word", Field(DataWord, 0, 2, 3, 8, "AxisTorque"), false, false, "10.00"},
        {"code 8 word", Field(DataWord, 0, 2, 3, 8), false, false, "0.00"},
        {"code 1 word", Field(DataWord, 0, 2, 3, 1), false, false, "2.5"},
        {"code 1 word with range flag", Field(DataWord, 0, 2, 3, 1), true, false, "5"},
        {"unknown code word", Field(DataWord, 0, 2, 3, 16), false, false, "0x8000"},
        {"signed word", Field(DataWord, SignednessSigned, 2, 5), false, false, "-2"},
        {"unsigned word", Field(DataWord, SignednessUnsigned, 2, 5), false, false, "65534"},
        {"unspecified word", Field(DataWord, SignednessNone, 2, 5), false, false, "0xFFFE"},
        {"signed long", Field(DataLong, SignednessSigned, 4, 5), false, false, "-2"},
        {"unsigned long", Field(DataLong, SignednessUnsigned, 4, 5), false, false, "4294967294"},
        {"long of length 2", Field(DataLong, SignednessNone, 2, 5), false, false, "0x00000000"},
        {"code 4 long takes the low word signed", Field(DataLong, 0, 4, 5, 4), false, false,
         "-0.000305176"},
        {"signedness 3 shows hexadecimal", Field(DataWord, 3, 2, 5), false, false, "0xFFFE"},
        {"invalid field", Field(DataWord, 1, 0, 5), false, false, ""},
    };
    for (const Case& c : cases) {
        // FormatValue stores the last value in the field, so it works on a copy of the constant
        // case.
        DataRecordField field = c.field;
        EXPECT_EQ(field.FormatValue(record, c.rangeFlag, nullptr, c.linearFlag),
                  QLatin1String(c.expected))
            << c.what;
    }
    // The linear flag, not a code, turns on gain and offset here: -2 * 0.5 + 1 = 0 for the word
    // and 255 * 2 + 0.5 = 510.5 for the byte.
    DataRecordField linear(QStringLiteral("L"), DataWord, SignednessSigned, 2, 5, 0, 0, 0, 0.5,
                           1.0);
    EXPECT_EQ(linear.FormatValue(record, false, nullptr, true), QStringLiteral("0"));
    DataRecordField linearByte(QStringLiteral("L"), DataByte, SignednessUnsigned, 1, 2, 0, 0, 0,
                               2.0, 0.5);
    EXPECT_EQ(linearByte.FormatValue(record, false, nullptr, true), QStringLiteral("510.5"));
}

TEST(DataRecordFieldTest, UnchangedFlagComparesWithTheLastValue)
{
    const QByteArray first = Bytes({0x10, 0x00});
    const QByteArray second = Bytes({0x11, 0x00});
    DataRecordField word = Field(DataWord, SignednessUnsigned, 2, 0);
    // Starts as true so that the first check proves the call wrote the flag.
    bool unchanged = true;
    word.FormatValue(first, false, &unchanged, false);
    EXPECT_FALSE(unchanged);
    word.FormatValue(first, false, &unchanged, false);
    EXPECT_TRUE(unchanged);
    word.FormatValue(second, false, &unchanged, false);
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(word.lastValue, 0x11);

    DataRecordField dump = Field(DataByte, SignednessNone, 1, 0);
    dump.FormatValue(first, false, &unchanged, false);
    EXPECT_FALSE(unchanged) << "a byte dump never compares";
    DataRecordField typed = Field(DataTyped, 0, 1, 0);
    // The flag is still false from the byte dump, so true here was set by this call.
    typed.FormatValue(first, false, &unchanged, false);
    EXPECT_TRUE(unchanged) << "a typed dump always counts as unchanged";
}

TEST(DataRecordFieldTest, ConstructorSetsTorqueFromTheNameEnding)
{
    // The match is on the exact ending "Torque", case included. The flag matters for code 8, where
    // it removes the offset of 10.
    EXPECT_TRUE(Field(DataWord, 0, 2, 0, 8, "B:Axis:AxisA:Torque").torque);
    EXPECT_FALSE(Field(DataWord, 0, 2, 0, 8, "TorqueA").torque);
    EXPECT_FALSE(Field(DataWord, 0, 2, 0, 8, "torque").torque);
}

}  // namespace

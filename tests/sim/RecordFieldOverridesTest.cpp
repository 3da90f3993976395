// Record fields fixed by hand ("--field KEY=VALUE"): the text form, and the record carrying the
// value over what the controller's state would put there.

#include "sim/RecordFieldOverrides.h"

#include <gtest/gtest.h>

#include "sim/ControllerIdentity.h"
#include "sim/DataRecord.h"
#include "sim/SimModel.h"

using namespace ctlsim;

namespace {

// Checks the parser of KEY=VALUE texts, then the patching of a built record with the parsed
// values. The second test gathers three texts in one override map, applies it to a record built
// from a model, and compares the result with a copy taken before. The helper reads a field with
// its lowest byte first, so that the expected values can be written as plain numbers.
std::uint64_t LittleEndian(const std::string& record, std::size_t offset, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(record.at(offset + i));
    return value;
}

TEST(RecordFieldOverridesTest, TextForm)
{
    struct Case {
        const char* text;
        bool good;
        std::uint64_t value;
    };
    // A negative number is kept as its 64-bit two's complement, so -1 becomes all ones. An empty
    // key or value, trailing letters, a doubled sign and a number beyond 64 bits are refused and
    // leave the map empty.
    const Case cases[] = {
        {"Axis:AxisA:Motor=12345", true, 12345},
        {"Axis:AxisA:Motor=-1", true, ~std::uint64_t(0)},
        {"GeneralStatus:HandleA=0x1B", true, 0x1B},
        {"Axis:AxisA:Motor=", false, 0},
        {"=5", false, 0},
        {"Axis:AxisA:Motor", false, 0},
        {"Axis:AxisA:Motor=12x", false, 0},
        {"Axis:AxisA:Motor=--3", false, 0},
        {"Axis:AxisA:Motor=99999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        RecordFieldOverrides overrides;
        EXPECT_EQ(ParseRecordFieldOverride(c.text, overrides), c.good) << c.text;
        if (c.good) {
            ASSERT_EQ(overrides.size(), 1u) << c.text;
            EXPECT_EQ(overrides.begin()->second, c.value) << c.text;
        } else {
            EXPECT_TRUE(overrides.empty()) << c.text;
        }
    }
}

TEST(RecordFieldOverridesTest, TheRecordCarriesTheValuesOfItsOwnItems)
{
    ControllerIdentity identity = ControllerIdentity::Default();
    ASSERT_TRUE(ControllerIdentity::FromModelName("VXR4080", kDefaultSerialNumber, identity));
    const SimModel model = SimModel::Load(identity);
    DataRecordSample sample;
    sample.Sample = 100;
    std::string record = BuildDataRecord(model, sample);
    const std::string untouched = record;
    RecordFieldOverrides overrides;
    ASSERT_TRUE(ParseRecordFieldOverride("Axis:AxisB:Motor=-2", overrides));
    ASSERT_TRUE(ParseRecordFieldOverride("Axis:AxisB:StopCode=0x1FF", overrides));  // one byte
    ASSERT_TRUE(ParseRecordFieldOverride("MISC:Pulse=7", overrides));  // not this model's
    ApplyRecordFieldOverrides(model, overrides, record);
    ASSERT_EQ(record.size(), untouched.size());
    // "MAP_M8": axes from byte 76, 36 bytes each.
    const std::size_t axisB = 76 + 36;
    // Values are cut to the width of their item: -2 in four bytes is 0xFFFFFFFE, and 0x1FF in one
    // byte is 0xFF.
    EXPECT_EQ(LittleEndian(record, axisB + 8, 4), 0xFFFFFFFEu);
    EXPECT_EQ(LittleEndian(record, axisB + 3, 1), 0xFFu);
    // Bytes 0 to 111 and those from 124 on must be as before, so the unknown MISC:Pulse left no
    // trace there either.
    EXPECT_EQ(record.substr(0, axisB), untouched.substr(0, axisB));
    EXPECT_EQ(record.substr(axisB + 12), untouched.substr(axisB + 12));
}

}  // namespace

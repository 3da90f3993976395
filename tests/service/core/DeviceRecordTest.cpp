// The device record: its empty state, copying, and the model taken from an identity reply.

#include "core/DeviceRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An empty record is not all zeros: DataRecord, Interrupt and Message are 1, Port is -1 and Serial
// is 0xFFFFFFFF. Clearing the memory alone would therefore not pass. A new field with a default
// needs a check here and one in ExpectSameRecord.
void ExpectEmpty(const DeviceRecord& record)
{
    EXPECT_EQ(record.Id, 0);
    EXPECT_STREQ(record.Connection, "");
    EXPECT_EQ(record.Options.Silent, 0);
    EXPECT_EQ(record.Options.DataRecord, 1);
    EXPECT_EQ(record.Options.Interrupt, 1);
    EXPECT_EQ(record.Options.Message, 1);
    EXPECT_EQ(record.Options.CommLog, 0);
    EXPECT_STREQ(record.Options.CommLogPath, "");
    EXPECT_EQ(record.Type, CONN_NONE);
    for (std::uint8_t byte : record.Mac)
        EXPECT_EQ(byte, 0);
    EXPECT_STREQ(record.Address, "");
    EXPECT_EQ(record.Port, -1);
    EXPECT_EQ(record.ModelId, 0);
    EXPECT_STREQ(record.Model, "");
    EXPECT_EQ(record.Serial, 0xFFFFFFFFu);
    EXPECT_STREQ(record.Revision, "");
    EXPECT_EQ(record.CommandHandle, 0);
    EXPECT_EQ(record.EventHandle, 0);
}

// Field by field: padding bytes between the fields carry no meaning.
void ExpectSameRecord(const DeviceRecord& a, const DeviceRecord& b)
{
    EXPECT_EQ(a.Id, b.Id);
    // The arrays are compared over their full size, so bytes behind the terminator count too. A
    // string comparison would miss stale text left there.
    EXPECT_EQ(std::memcmp(a.Connection, b.Connection, sizeof(a.Connection)), 0);
    EXPECT_EQ(a.Options.Silent, b.Options.Silent);
    EXPECT_EQ(a.Options.DataRecord, b.Options.DataRecord);
    EXPECT_EQ(a.Options.Interrupt, b.Options.Interrupt);
    EXPECT_EQ(a.Options.Message, b.Options.Message);
    EXPECT_EQ(a.Options.CommLog, b.Options.CommLog);
    EXPECT_EQ(
        std::memcmp(a.Options.CommLogPath, b.Options.CommLogPath, sizeof(a.Options.CommLogPath)),
        0);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(std::memcmp(a.Mac, b.Mac, sizeof(a.Mac)), 0);
    EXPECT_EQ(std::memcmp(a.Address, b.Address, sizeof(a.Address)), 0);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(a.ModelId, b.ModelId);
    EXPECT_EQ(std::memcmp(a.Model, b.Model, sizeof(a.Model)), 0);
    EXPECT_EQ(a.Serial, b.Serial);
    EXPECT_EQ(std::memcmp(a.Revision, b.Revision, sizeof(a.Revision)), 0);
    EXPECT_EQ(a.CommandHandle, b.CommandHandle);
    EXPECT_EQ(a.EventHandle, b.EventHandle);
}

// Gives the copy tests a record whose fields mostly differ from the defaults, so that a field the
// copy forgets shows up; Interrupt and Message stay at 1. Each call builds an equal, independent
// record, which can serve as the reference after another one was changed.
DeviceRecord FilledRecord()
{
    DeviceRecord record;
    record.Id = 1001;
    std::strcpy(record.Connection, "eth:tcp:10.0.0.5:23 -s");
    record.Options.Silent = 1;
    record.Options.DataRecord = 0;
    record.Options.CommLog = 1;
    std::strcpy(record.Options.CommLogPath, "/tmp/log");
    record.Type = CONN_ETH_TCP;
    // The zero at index 4 is deliberate: copying Mac or Address as a string would stop there and
    // lose the 0x39 behind it.
    const std::uint8_t mac[6] = {0x02, 0x54, 0x56, 0x24, 0x00, 0x39};
    std::memcpy(record.Mac, mac, 6);
    std::memcpy(record.Address, mac, 6);  // as a "mac" string leaves it: raw bytes
    record.Port = 23;
    record.ModelId = MODEL_VXR7040;
    std::strcpy(record.Model, "VXR7040");
    record.Serial = 12345;
    std::strcpy(record.Revision, "VXR7040 Rev 1.0c");
    record.CommandHandle = 'A';
    record.EventHandle = 'B';
    return record;
}

TEST(DeviceRecordTest, ConstructedAndInitialisedRecordsAreEmpty)
{
    DeviceRecord record;
    ExpectEmpty(record);
    record = FilledRecord();
    // Starting from a filled record shows that the call itself clears the old values and does not
    // lean on the constructor.
    InitDeviceRecord(record);
    ExpectEmpty(record);
}

TEST(DeviceRecordTest, CopyTakesEveryFieldAndEmptiesTheRest)
{
    const DeviceRecord source = FilledRecord();
    DeviceRecord destination;
    // The source has only six meaningful bytes in Address. The full-size comparison below fails if
    // any 'z' behind them outlives the copy.
    std::memset(destination.Address, 'z', sizeof(destination.Address));  // stale bytes
    EXPECT_EQ(&CopyDeviceRecord(destination, source), &destination);
    ExpectSameRecord(destination, source);
}

TEST(DeviceRecordTest, CopyCutsUnterminatedTexts)
{
    DeviceRecord source;
    // No terminator is left in these three arrays, so the copy must stop at the field size instead
    // of searching for the end, and must put a terminator in the last place.
    std::memset(source.Connection, 'c', sizeof(source.Connection));
    std::memset(source.Model, 'm', sizeof(source.Model));
    std::memset(source.Revision, 'r', sizeof(source.Revision));
    DeviceRecord destination;
    CopyDeviceRecord(destination, source);
    EXPECT_EQ(std::strlen(destination.Connection), kConnectionStrSize - 1);
    EXPECT_EQ(std::strlen(destination.Model), static_cast<std::size_t>(kModelNameSize) - 1);
    EXPECT_EQ(std::strlen(destination.Revision), kRevisionSize - 1);
}

TEST(DeviceRecordTest, CopyOntoItselfKeepsTheRecord)
{
    DeviceRecord record = FilledRecord();
    // Source and destination are the same object here. A copy that empties the destination before
    // reading would wipe its own source.
    CopyDeviceRecord(record, record);
    const DeviceRecord expected = FilledRecord();
    ExpectSameRecord(record, expected);
}

// One identity reply and its outcome. When result is false the last three members are not read,
// which is why those rows hold 0 and null pointers.
struct RevisionCase {
    const char* reply;
    bool result;
    std::uint8_t modelId;
    const char* model;
    const char* revision;
};

class SetModelFromRevisionTest : public testing::TestWithParam<RevisionCase>
{};

TEST_P(SetModelFromRevisionTest, SetsModelOrLeavesTheRecord)
{
    const RevisionCase& c = GetParam();
    DeviceRecord record;
    // These three values appear in no row. If a reply is refused they must all still be there, so
    // a refusal may not leave the record half changed.
    record.ModelId = 99;
    std::strcpy(record.Model, "before");
    std::strcpy(record.Revision, "old");
    EXPECT_EQ(SetModelFromRevision(record, c.reply), c.result);
    EXPECT_EQ(record.ModelId, c.result ? c.modelId : 99);
    EXPECT_STREQ(record.Model, c.result ? c.model : "before");
    EXPECT_STREQ(record.Revision, c.result ? c.revision : "old");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SetModelFromRevisionTest,
    testing::Values(
        RevisionCase{"VXR7040 Rev 1.0c\r\n:", true, MODEL_VXR7040, "VXR7040", "VXR7040 Rev 1.0c"},
        RevisionCase{"OS0000", true, MODEL_OS, "OS0000", "OS0000"},
        RevisionCase{"ZEB-Q500 Rev 1.1\rAnalog inputs = 12 bits range 0 to 5", true, MODEL_ZEB_Q400,
                     "ZEB-Q500", "ZEB-Q500 Rev 1.1"},
        RevisionCase{"QX9000 Rev 2", true, MODEL_UNKNOWN, "QX9000", "QX9000 Rev 2"},
        RevisionCase{"VXR1", false, 0, nullptr, nullptr},
        RevisionCase{"", false, 0, nullptr, nullptr},
        RevisionCase{nullptr, false, 0, nullptr, nullptr},
        RevisionCase{"?????", false, 0, nullptr, nullptr},
        // Long enough before the carriage return is cut off, but names nothing after it.
        RevisionCase{"\rVXR7040 Rev 1", false, 0, nullptr, nullptr}));

TEST(DeviceRecordTest, RevisionIsCutTo79Characters)
{
    // The reply has 212 characters. Only the stored revision is cut; the model in front must still
    // be recognised.
    const std::string reply = "VXR4080 Rev " + std::string(200, '9');
    DeviceRecord record;
    ASSERT_TRUE(SetModelFromRevision(record, reply.c_str()));
    EXPECT_EQ(record.ModelId, MODEL_VXR4080);
    EXPECT_EQ(std::string(record.Revision), reply.substr(0, kRevisionSize - 1));
}

TEST(DeviceRecordTest, ConnectionFamilyClearsTheLowBits)
{
    // The types inside a family differ only in the bits that are cleared, so even
    // CONN_ETH_UNREACHABLE counts as Ethernet here.
    EXPECT_EQ(GetConnectionFamily(CONN_ETH_UDP), CONN_FAMILY_ETHERNET);
    EXPECT_EQ(GetConnectionFamily(CONN_ETH_UNREACHABLE), CONN_FAMILY_ETHERNET);
    EXPECT_EQ(GetConnectionFamily(CONN_SERIAL_115200), CONN_FAMILY_SERIAL);
    EXPECT_EQ(GetConnectionFamily(CONN_PCI), CONN_FAMILY_PCI);
}

}  // namespace

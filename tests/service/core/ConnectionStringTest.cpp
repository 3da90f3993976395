// Connection strings: the grammar read by ParseConnectionStr, the strings MakeConnectionStr
// builds, and IsSameDevice.

#include "core/ConnectionString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ParseCase {
    const char* text;
    std::uint32_t type;
    const char* address;
    std::int32_t port;
    bool keepsConnection;  // Connection holds the whole text (else it is empty)
};

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing row would be shown as raw bytes instead of its text.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseConnectionStrTest : public testing::TestWithParam<ParseCase>
{};

TEST_P(ParseConnectionStrTest, FillsTypeAddressPortAndConnection)
{
    const ParseCase& c = GetParam();
    DeviceRecord record;
    record.Serial = 7;  // the parse starts from an empty record
    ParseConnectionStr(record, c.text);
    EXPECT_EQ(record.Type, c.type);
    EXPECT_STREQ(record.Address, c.address);
    EXPECT_EQ(record.Port, c.port);
    EXPECT_STREQ(record.Connection, c.keepsConnection ? c.text : "");
    // The 7 set above must be gone after each row, the rejected ones included, so a parse that
    // fails still resets the record first.
    EXPECT_EQ(record.Serial, SERIAL_UNKNOWN);
}

// Port is -1 both when the text says so and when no port was read, so it cannot tell the two
// apart. How much survives a rejected text depends on where it fails: "ser:COM3" keeps its
// address, while "ser:COM3:57600" with its unaccepted rate loses it. A prefix without a rule, such
// as "usb", leaves the other fields empty but keeps the text.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseConnectionStrTest,
    testing::Values(ParseCase{"eth:tcp:192.168.1.10:23", CONN_ETH_TCP, "192.168.1.10", 23, true},
                    ParseCase{"eth:udp:10.0.0.5:-1", CONN_ETH_UDP, "10.0.0.5", -1, true},
                    ParseCase{"ETH:TCP:192.168.1.10:23", CONN_ETH_TCP, "192.168.1.10", 23, true},
                    ParseCase{"Eth:Udp:10.0.0.5:1000", CONN_ETH_UDP, "10.0.0.5", 1000, true},
                    // A missing port empties the address; a missing address stops at once.
                    ParseCase{"eth:udp:10.0.0.5", CONN_NONE, "", -1, false},
                    ParseCase{"eth:tcp", CONN_NONE, "", -1, false},
                    ParseCase{"eth", CONN_NONE, "", -1, false},
                    // Such a device cannot be connected, though it parses through to the end.
                    ParseCase{"eth:unreachable:10.0.0.7:-1", CONN_NONE, "10.0.0.7", -1, true},
                    ParseCase{"ser:COM3:115200", CONN_SERIAL_115200, "COM3", -1, true},
                    ParseCase{"ser:COM1:9600", CONN_SERIAL_9600, "COM1", -1, true},
                    ParseCase{"ser:COM2:19200", CONN_SERIAL_19200, "COM2", -1, true},
                    ParseCase{"SER:COM4:38400", CONN_SERIAL_38400, "COM4", -1, true},
                    ParseCase{"ser:COM3:57600", CONN_NONE, "", -1, false},
                    ParseCase{"ser:COM3", CONN_NONE, "COM3", -1, false},
                    ParseCase{"ser", CONN_NONE, "", -1, false},
                    ParseCase{"pci:HXPCI0", CONN_PCI, "HXPCI0", -1, true},
                    ParseCase{"PCI:HXPCI1", CONN_PCI, "HXPCI1", -1, true},
                    ParseCase{"pci", CONN_NONE, "", -1, false},
                    ParseCase{"mac:02:54:56", CONN_NONE, "", -1, true},
                    ParseCase{"usb:COM1:9600", CONN_NONE, "", -1, true},
                    ParseCase{"", CONN_NONE, "", -1, true}));

TEST(ConnectionStringTest, OptionsAfterTheFirstBlankAreParsedAndKept)
{
    DeviceRecord record;
    const char* text = "eth:tcp:192.168.1.10:23 -droff -cfoff";
    ParseConnectionStr(record, text);
    EXPECT_EQ(record.Type, CONN_ETH_TCP);
    EXPECT_STREQ(record.Address, "192.168.1.10");
    EXPECT_STREQ(record.Connection, text);
    // "-droff" clears DataRecord and "-cfoff" clears Message. Interrupt and Silent are not named
    // in the text, so they must still have their defaults of 1 and 0.
    EXPECT_EQ(record.Options.DataRecord, 0);
    EXPECT_EQ(record.Options.Interrupt, 1);
    EXPECT_EQ(record.Options.Message, 0);
    EXPECT_EQ(record.Options.Silent, 0);
}

TEST(ConnectionStringTest, UnknownOptionDoesNotStopTheParse)
{
    DeviceRecord record;
    // Options are matched by case, unlike the prefix: "-DROFF" is unknown and leaves DataRecord at
    // 1, and the "-s" behind it must still be read.
    ParseConnectionStr(record, "eth:tcp:10.0.0.5:23 -DROFF -s");
    EXPECT_EQ(record.Type, CONN_ETH_TCP);
    EXPECT_EQ(record.Options.DataRecord, 1);
    EXPECT_EQ(record.Options.Silent, 1);
}

TEST(ConnectionStringTest, FailedParseKeepsItsOptions)
{
    DeviceRecord record;
    // The rate 57600 is not accepted, which empties Connection, yet "-s" must still arrive in
    // Options. Clearing the whole record on failure would break this.
    ParseConnectionStr(record, "ser:COM3:57600 -s");
    EXPECT_EQ(record.Type, CONN_NONE);
    EXPECT_STREQ(record.Connection, "");
    EXPECT_EQ(record.Options.Silent, 1);
}

TEST(ConnectionStringTest, MacStringFillsAddressAndMacWithRawBytes)
{
    DeviceRecord record;
    ParseConnectionStr(record, "mac:02:54:56:24:30:39");
    // Each part is read as hexadecimal, so "30" becomes the byte 0x30. Address receives these
    // bytes and not their text, hence memcmp here: a string comparison would end at a zero byte.
    const std::uint8_t expected[6] = {0x02, 0x54, 0x56, 0x24, 0x30, 0x39};
    EXPECT_EQ(record.Type, CONN_NONE);
    EXPECT_STREQ(record.Connection, "mac:02:54:56:24:30:39");
    EXPECT_EQ(std::memcmp(record.Mac, expected, 6), 0);
    EXPECT_EQ(std::memcmp(record.Address, expected, 6), 0);
    EXPECT_EQ(record.Address[6], '\0');

    // Only the low eight bits of each part count.
    ParseConnectionStr(record, "mac:102:54:56:24:30:FF");
    // "102" is 0x102, and its low eight bits are 0x02. The record is used a second time without
    // being reset, which works because a parse starts from an empty record.
    EXPECT_EQ(record.Mac[0], 0x02);
    EXPECT_EQ(record.Mac[5], 0xFF);
}

TEST(ConnectionStringTest, OverlongTextsAreCutToTheirFields)
{
    // The text has 304 characters, too many for either field. Address and Connection are each cut
    // to their own size less one for the terminator, and the cut does not make the parse fail.
    const std::string address(300, 'a');
    const std::string text = "pci:" + address;
    DeviceRecord record;
    ParseConnectionStr(record, text.c_str());
    EXPECT_EQ(record.Type, CONN_PCI);
    EXPECT_EQ(std::strlen(record.Address), kDeviceAddressSize - 1);
    EXPECT_EQ(std::string(record.Connection), text.substr(0, kConnectionStrSize - 1));

    // Options beyond the first 1023 characters are never seen.
    const std::string late = "pci:HXPCI0 " + std::string(1100, ' ') + "-s";
    // The prefix and address with the first blank take 11 characters and 1100 more blanks follow,
    // so "-s" starts at index 1111, beyond what is read. The device part in front must still
    // parse.
    ParseConnectionStr(record, late.c_str());
    EXPECT_EQ(record.Type, CONN_PCI);
    EXPECT_EQ(record.Options.Silent, 0);
}

TEST(ConnectionStringTest, NullTextGivesAnEmptyRecord)
{
    DeviceRecord record;
    ParseConnectionStr(record, nullptr);
    EXPECT_EQ(record.Type, CONN_NONE);
    EXPECT_STREQ(record.Connection, "");
}

// One row for MakeConnectionStr. An empty expected string stands for a type that has no string
// form, whatever address comes with it.
struct MakeCase {
    std::uint32_t type;
    const char* address;
    const char* expected;
};

class MakeConnectionStrTest : public testing::TestWithParam<MakeCase>
{};

TEST_P(MakeConnectionStrTest, BuildsTheStringOfTheType)
{
    const MakeCase& c = GetParam();
    ConnectionOptions options;
    char out[kConnectionStrSize];
    // With the buffer full of 'x', the rows that expect "" pass only if the call really writes a
    // terminator, and do not depend on what the stack held.
    std::memset(out, 'x', sizeof(out));
    EXPECT_STREQ(MakeConnectionStr(out, c.type, c.address, options), c.expected);
}

// MakeConnectionStr is given no port, so the Ethernet forms end in -1. For a serial line the rate
// comes from the type: CONN_SERIAL_9600 with "COM1" gives "ser:COM1:9600". A type without a form
// gives an empty string even when the address looks usable, as the last rows show.
INSTANTIATE_TEST_SUITE_P(
    Types, MakeConnectionStrTest,
    testing::Values(MakeCase{CONN_ETH_UDP, "10.0.0.5", "eth:udp:10.0.0.5:-1"},
                    MakeCase{CONN_ETH_TCP, "10.0.0.5", "eth:tcp:10.0.0.5:-1"},
                    MakeCase{CONN_ETH_UNREACHABLE, "10.0.0.7", "eth:unreachable:10.0.0.7:-1"},
                    MakeCase{CONN_ETH_MAC, "02:54:56:24:30:39", "mac:02:54:56:24:30:39"},
                    MakeCase{CONN_PCI, "HXPCI0", "pci:HXPCI0"},
                    MakeCase{CONN_SERIAL_9600, "COM1", "ser:COM1:9600"},
                    MakeCase{CONN_SERIAL_19200, "COM1", "ser:COM1:19200"},
                    MakeCase{CONN_SERIAL_38400, "COM1", "ser:COM1:38400"},
                    MakeCase{CONN_SERIAL_115200, "COM1", "ser:COM1:115200"},
                    MakeCase{CONN_NONE, "10.0.0.5", ""}, MakeCase{32, "COM1", ""},
                    MakeCase{16, "10.0.0.5", ""}));

TEST(ConnectionStringTest, MakeAppendsOptionsAndResetsThem)
{
    ConnectionOptions options;
    // Only options that differ from their defaults are written, so this one change yields the
    // single suffix " -eioff".
    options.Interrupt = 0;
    char out[kConnectionStrSize];
    EXPECT_STREQ(MakeConnectionStr(out, CONN_ETH_TCP, "10.0.0.5", options),
                 "eth:tcp:10.0.0.5:-1 -eioff");
    // The options are taken by reference and set back to their defaults by the call. A caller that
    // needs them afterwards must keep a copy.
    EXPECT_EQ(options.Interrupt, 1);

    // A type without a string form takes no options either.
    options.Silent = 1;
    EXPECT_STREQ(MakeConnectionStr(out, CONN_NONE, "10.0.0.5", options), "");
    // The reset happens even though nothing was written for this type.
    EXPECT_EQ(options.Silent, 0);
}

TEST(ConnectionStringTest, MakeNeverExceeds255Characters)
{
    ConnectionOptions options;
    options.CommLog = 1;
    // The last byte is left alone so that the path keeps room for its terminator.
    std::memset(options.CommLogPath, 'p', sizeof(options.CommLogPath) - 1);
    const std::string address(200, 'a');
    // The eight bytes beyond the allowed size are a guard area. "pci:" and the address take 204
    // characters, and the long log path pushes the string past the limit.
    char out[kConnectionStrSize + 8];
    std::memset(out, 'x', sizeof(out));
    MakeConnectionStr(out, CONN_PCI, address.c_str(), options);
    EXPECT_EQ(std::strlen(out), kConnectionStrSize - 1);
    EXPECT_EQ(std::string(out, 5), "pci:a");
    // This is the first byte behind the allowed size; if it is no longer 'x', the call wrote past
    // its buffer.
    EXPECT_EQ(out[kConnectionStrSize], 'x');
}

TEST(ConnectionStringTest, MadeStringsParseBackToTheirType)
{
    // CONN_ETH_UNREACHABLE and CONN_ETH_MAC cannot join this list: their strings parse back as
    // CONN_NONE.
    const std::uint32_t types[] = {CONN_ETH_UDP, CONN_ETH_TCP, CONN_PCI, CONN_SERIAL_9600,
                                   CONN_SERIAL_115200};
    for (std::uint32_t type : types) {
        // The options must be built anew for each type, since MakeConnectionStr resets them.
        // Declared outside the loop, they would be at their defaults from the second type on.
        ConnectionOptions options;
        options.DataRecord = 0;
        options.CommLog = 1;
        // The path contains a blank on purpose. Blanks also separate options, so this checks that
        // writing and parsing agree on where the path ends.
        std::strcpy(options.CommLogPath, "/var/log/tervo logs");
        char out[kConnectionStrSize];
        // "COM7" serves the Ethernet and PCI types too, because the address is carried as plain
        // text and not checked against the type.
        MakeConnectionStr(out, type, "COM7", options);
        DeviceRecord record;
        ParseConnectionStr(record, out);
        EXPECT_EQ(record.Type, type) << out;
        EXPECT_STREQ(record.Address, "COM7") << out;
        EXPECT_EQ(record.Options.DataRecord, 0) << out;
        EXPECT_STREQ(record.Options.CommLogPath, "/var/log/tervo logs") << out;
    }
}

// The first text is parsed into a record before the comparison; the second goes to IsSameDevice as
// it stands.
struct SameCase {
    const char* record;
    const char* text;
    bool same;
};

class IsSameDeviceTest : public testing::TestWithParam<SameCase>
{};

TEST_P(IsSameDeviceTest, ComparesFamilyAndAddress)
{
    const SameCase& c = GetParam();
    DeviceRecord record;
    ParseConnectionStr(record, c.record);
    EXPECT_EQ(IsSameDevice(record, c.text), c.same) << c.record << " vs " << c.text;
}

// Within a family, protocol, port, rate and options do not count, and addresses are compared
// without regard to case: "ser:COM1:9600" equals "ser:com1:115200". The same address in another
// family is a different device. Two equal texts still do not match when they fail to parse, as
// "ser:COM3:57600" shows, because no device type comes out of them.
INSTANTIATE_TEST_SUITE_P(
    Pairs, IsSameDeviceTest,
    testing::Values(SameCase{"eth:tcp:10.0.0.5:23", "eth:udp:10.0.0.5:-1", true},
                    SameCase{"eth:udp:10.0.0.5:-1", "eth:tcp:10.0.0.5:23 -s", true},
                    SameCase{"eth:tcp:10.0.0.5:23", "eth:tcp:10.0.0.6:23", false},
                    SameCase{"eth:tcp:10.0.0.5:23", "ser:COM1:9600", false},
                    SameCase{"ser:COM1:9600", "ser:com1:115200", true},
                    SameCase{"ser:COM1:9600", "ser:COM2:9600", false},
                    SameCase{"pci:HXPCI0", "PCI:hxpci0", true},
                    SameCase{"pci:HXPCI0", "ser:HXPCI0:9600", false},
                    SameCase{"eth:tcp:10.0.0.5:23", "eth:unreachable:10.0.0.5:-1", false},
                    SameCase{"eth:tcp:10.0.0.5:23", "eth:udp:10.0.0.5", false},
                    SameCase{"ser:COM3:57600", "ser:COM3:57600", false},
                    SameCase{"eth:tcp:10.0.0.5:23", "", false}));

TEST(ConnectionStringTest, UnreachableRecordNeverMatches)
{
    DeviceRecord record;
    // The type is set by hand, since parsing an "eth:unreachable" text gives CONN_NONE. The first
    // text below has the same address and an Ethernet type, so a check of family and address alone
    // would wrongly match; the second is the record's own string form.
    record.Type = CONN_ETH_UNREACHABLE;
    std::strcpy(record.Address, "10.0.0.7");
    EXPECT_FALSE(IsSameDevice(record, "eth:udp:10.0.0.7:-1"));
    EXPECT_FALSE(IsSameDevice(record, "eth:unreachable:10.0.0.7:-1"));
}

}  // namespace

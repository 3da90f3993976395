/*
 * Checks the lookups that turn command, type, I/O mode and event codes into names. Each test lists
 * the expected pairs in a map and hands the lookup to ExpectNames, which tries the values from 0
 * to a limit, so that an unlisted code must give the fallback name. A size comparison with the
 * program's own table follows, so adding a code means extending both tables.
 */
#include "common/ProtocolCodes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

#include "common/EventCodes.h"

using namespace tervo;

namespace {

using NameTable = std::map<unsigned, std::string>;

// Checks every byte (or 16-bit) value: the listed ones by name, all others by the fallback.
void ExpectNames(const char* (*lookup)(unsigned), const NameTable& expected, unsigned limit,
                 const std::string& fallback)
{
    // The limit is included, so 0xFFFF covers the whole 16-bit range.
    for (unsigned value = 0; value <= limit; ++value) {
        const auto found = expected.find(value);
        const std::string want = found == expected.end() ? fallback : found->second;
        // Converting to std::string compares characters, where two char pointers would be compared
        // by address. A failure leaves only this helper; the calling test still goes on to its
        // size check.
        ASSERT_EQ(std::string(lookup(value)), want) << "value " << value;
    }
}

}  // namespace

TEST(ProtocolCodes, CmdNames)
{
    const NameTable names = {
        {0, "NONE"},    {1, "CONNECT"}, {2, "DISCONNECT"}, {15, "DATA"},
        {16, "INFO"},   {17, "CONFIG"}, {18, "LIST"},      {112, "KILL"},
        {113, "ALIVE"}, {126, "HELP"},  {127, "QUIT"},
    };
    // The captureless lambda converts to the plain function pointer that ExpectNames takes. Going
    // past 0xFF catches a lookup that drops high bits: 0x101 must give UNKNOWN, not CONNECT.
    ExpectNames([](unsigned v) { return GetCmdStr(v); }, names, 0x1FF, "UNKNOWN");
    // Catches what the value loop cannot see: a second entry for the same code, or one with a code
    // above the limit.
    EXPECT_EQ(std::size(kCmdNames), names.size());
}

TEST(ProtocolCodes, TypeNames)
{
    const NameTable names = {
        {0, "NONE"},          {1, "CLIENT"},  {2, "DEVICE"},    {3, "CONNECTED"},
        {4, "VERSION"},       {5, "ID"},      {6, "SERIAL"},    {7, "PCI"},
        {8, "ETHERNET"},      {9, "NIC"},     {32, "BOOTP"},    {33, "DR"},
        {34, "IP"},           {64, "NORMAL"}, {65, "TEXT"},     {66, "BINARY"},
        {68, "DELAY"},        {69, "LOCK"},   {71, "FIRMWARE"}, {72, "DELAY_CHECK"},
        {73, "BINARY_REPLY"}, {79, "SERVER"},
    };
    ExpectNames([](unsigned v) { return GetTypeStr(v); }, names, 0x1FF, "UNKNOWN");
    EXPECT_EQ(std::size(kTypeNames), names.size());
}

TEST(ProtocolCodes, IoModeNames)
{
    const NameTable names = {
        {'A', "Unbuffered Mode"},   {'B', "Normal Mode"},       {'D', "Delay Mode"},
        {'E', "Transaction Mode"},  {'F', "Update Mode"},       {'G', "Firmware Mode"},
        {'H', "Delay Mode Check"},  {'I', "Binary Reply Mode"}, {'L', "Reset Mode"},
        {'M', "Master Reset Mode"},
    };
    // C, J and K lie between listed letters but have no entry, so they must give the fallback too.
    ExpectNames([](unsigned v) { return GetIoModeStr(v); }, names, 0x1FF, "DISC Mode");
    EXPECT_EQ(std::size(kIoModeNames), names.size());
    // Text-session requests carry 'O', which has no mode of its own.
    EXPECT_STREQ(GetIoModeStr(IO_SERVER_REQUEST), "DISC Mode");
}

TEST(EventCodes, EveryEventHasItsCodeAndName)
{
    const NameTable names = {
        {0x0104, "EVT_EVENT_SETUP"},
        {0x0106, "EVT_CONNECT_WARNING"},
        {0x0107, "EVT_CONNECT_FAILED"},
        {0x0201, "EVT_SERVER_MESSAGE"},
        {0x0204, "EVT_DEVICE_FOUND"},
        {0x0205, "EVT_NET_INTERFACE"},
        {0x0206, "EVT_IO_STATUS"},
        {0x0210, "EVT_DHCP_REQUEST"},
        {0x0410, "EVT_EVENT_PORT_ASSIGNED"},
        {0x041F, "EVT_EVENT_PORT_CHANGED"},
        {0x0800, "EVT_DEVICE_CONNECTED"},
        {0x0802, "EVT_UNEXPECTED_REPLY"},
        {0x0805, "EVT_INTERRUPT"},
        {0x0806, "EVT_DATA_RECORD"},
        {0x0807, "EVT_MESSAGE"},
        {0x0808, "EVT_FIRMWARE_MODE"},
        {0x080B, "EVT_RESETTING"},
        {0x080C, "EVT_RESET_DONE"},
        {0x080D, "EVT_MASTER_RESETTING"},
        {0x080E, "EVT_MASTER_RESET_DONE"},
        {0x080F, "EVT_DEVICE_DISCONNECTED"},
    };
    ExpectNames([](unsigned v) { return GetEventStr(v); }, names, 0xFFFF, "UNKNOWN");
    EXPECT_EQ(std::size(kEventNames), names.size());
}

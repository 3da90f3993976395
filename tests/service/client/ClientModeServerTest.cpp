// The grammar of text command lines and the help menu.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "client/ClientModeServer.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"

using namespace tervo;

namespace {

// Arguments is a std::string because expected arguments may contain NUL bytes; Bytes builds such
// values with an explicit size.
struct ParseCase {
    const char* Line;
    TervoError Result;
    std::uint8_t Cmd;
    std::uint8_t Type;
    std::uint8_t IoMode;
    std::string Arguments;
};

std::string Bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}

const ParseCase kParseCases[] = {
    {"", 0, CMD_NONE, TYPE_NONE, 'O', ""},
    {"   ", 0, CMD_NONE, TYPE_NONE, 'O', ""},
    {"ID", 0, CMD_INFO, TYPE_ID, 'O', ""},
    {"id extra words", 0, CMD_INFO, TYPE_ID, 'O', ""},
    {"help", 0, CMD_HELP, TYPE_NONE, 'O', ""},
    {"HeLp", 0, CMD_HELP, TYPE_NONE, 'O', ""},
    {"DISCONNECT", 0, CMD_DISCONNECT, TYPE_CLIENT, 'O', ""},
    {"reconnect", 0, CMD_DATA, TYPE_NONE, 'L', ""},
    {"KILL", 0, CMD_KILL, TYPE_CLIENT, 'O', ""},
    {"text", 0, CMD_CONFIG, TYPE_TEXT, 'O', ""},
    {"binary", 0, CMD_CONFIG, TYPE_BINARY, 'O', ""},
    {"LIST", 0, CMD_LIST, TYPE_DEVICE, 'O', ""},
    {"list nic", 0, CMD_LIST, TYPE_NIC, 'O', ""},
    {"LIST NIC", 0, CMD_LIST, TYPE_NIC, 'O', ""},
    {"list   client", 0, CMD_LIST, TYPE_CLIENT, 'O', ""},
    {"LIST DEVICE", 0, CMD_LIST, TYPE_DEVICE, 'O', ""},
    {"LIST FOO", ERR_INVALID_ARGUMENT, 0, 0, 0, ""},
    {"CONNECT eth:tcp:10.0.0.5:23 -s", 0, CMD_CONNECT, TYPE_DEVICE, 'O', "eth:tcp:10.0.0.5:23 -s"},
    {"connect  eth:tcp:10.0.0.5:23", 0, CMD_CONNECT, TYPE_DEVICE, 'O', " eth:tcp:10.0.0.5:23"},
    {"CONNECT", 0, CMD_CONNECT, TYPE_DEVICE, 'O', ""},
    {"  CONNECT 2", 0, CMD_CONNECT, TYPE_DEVICE, 'O', "2"},
    {"BOOTP", 0, CMD_CONFIG, TYPE_BOOTP, 'O', Bytes("\0", 1)},
    {"bootp on", 0, CMD_CONFIG, TYPE_BOOTP, 'O', "\x01"},
    {"BOOTP True", 0, CMD_CONFIG, TYPE_BOOTP, 'O', "\x01"},
    {"BOOTP off", 0, CMD_CONFIG, TYPE_BOOTP, 'O', Bytes("\0", 1)},
    {"CONFIG IP 3 10.0.0.9", 0, CMD_CONFIG, TYPE_IP, 'O',
     Bytes("3\0"
           "10.0.0.9\0",
           11)},
    {"CONFIG IP 3", ERR_INVALID_ARGUMENT, 0, 0, 0, ""},
    {"CONFIG", ERR_NOT_SUPPORTED, 0, 0, 0, ""},
    {"CONFIG TEXT", ERR_NOT_SUPPORTED, 0, 0, 0, ""},
    {"DEVICE INFO", 0, CMD_INFO, TYPE_DEVICE, 'O', ""},
    {"device info 1000", 0, CMD_INFO, TYPE_DEVICE, 'O', "1000"},
    {"DEVICE", ERR_NOT_SUPPORTED, 0, 0, 0, ""},
    {"DEVICE LIST", ERR_NOT_SUPPORTED, 0, 0, 0, ""},
    {"FOO", ERR_NOT_SUPPORTED, 0, 0, 0, ""},
    {"ID\tX", ERR_NOT_SUPPORTED, 0, 0, 0, ""},  // a tab does not separate words
};

TEST(ParseTextCmd, BuildsTheRequestOfEachCommandLine)
{
    for (const ParseCase& expected : kParseCases) {
        SCOPED_TRACE(expected.Line);
        DataHeader header;
        // Filled with a pattern so that a field the parser leaves unset would show. Refused lines
        // must set the header as well: their rows expect zeros.
        std::memset(&header, 0xAA, sizeof header);
        std::uint8_t arguments[kTextArgumentSize] = {};
        // Starts at -1, which is no valid size, so the parser has to set it on failure too;
        // refused lines expect 0 bytes of arguments.
        int size = -1;
        EXPECT_EQ(ParseTextCmd(expected.Line, header, arguments, size), expected.Result);
        EXPECT_EQ(header.Cmd, expected.Cmd);
        EXPECT_EQ(header.Type, expected.Type);
        EXPECT_EQ(header.IoMode, expected.IoMode);
        EXPECT_EQ(header.Id, 0);
        EXPECT_EQ(header.Wait, 0);
        EXPECT_EQ(header.DataSize, 0);
        // Compared by size and not as a C string, since the arguments may hold NUL bytes.
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(arguments), static_cast<std::size_t>(size)),
            expected.Arguments);
    }
}

// "CONNECT " takes 8 characters, so a line of the greatest length leaves kMaxTextLineLength - 8
// for the argument, which must come through uncut.
TEST(ParseTextCmd, TakesTheLongestLineWholeAsConnectArgument)
{
    const std::string line = "CONNECT " + std::string(kMaxTextLineLength - 8, 'x');
    DataHeader header{};
    std::uint8_t arguments[kTextArgumentSize] = {};
    int size = 0;
    ASSERT_EQ(ParseTextCmd(line.c_str(), header, arguments, size), 0);
    EXPECT_EQ(size, kMaxTextLineLength - 8);
}

TEST(ServerMenu, IsTheTextThatHelpWrites)
{
    // The exact length, without the terminator, makes the test fail on an edit that adds or drops
    // even one character of the menu.
    EXPECT_EQ(std::strlen(kServerMenu), 853u);
    EXPECT_EQ(std::string(kServerMenu).substr(0, 58),
              "\r\nServer Command Menu - all command are case insensitive\r\n");
    EXPECT_NE(std::string(kServerMenu).find("will forwward to controller\r\n"), std::string::npos);
}

}  // namespace

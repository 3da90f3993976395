// The serial transport's own decisions: text split into response and message runs, the
// arguments Open refuses, and the device lists of the LIST command.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "device/DeviceEnumeration.h"
#include "transport/SerialTransport.h"

namespace {

namespace fs = std::filesystem;

// An empty queue gives the text "(none)" and leaves *status alone, so status means something only
// when an item came. The length comes from the item's Size, so a zero byte would not cut the text.
std::string Take(ResponseQueue& queue, TervoError* status)
{
    ResponseItemPtr item;
    if (queue.Pop(item, nullptr, 0) != tervo::RESULT_OK) return "(none)";
    *status = item->Status;
    return std::string(reinterpret_cast<const char*>(item->Data.get()), item->Size);
}

// Marks text as message output by setting bit 7 of each byte: 'A' is 0x41 and becomes 0xC1.
std::string HighBits(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    return text;
}

TEST(SerialQueueText, SplitsResponseAndMessageRunsWithTheirStatus)
{
    struct Case {
        std::string Text;
        std::string Response;
        TervoError ResponseStatus;
        std::string Message;
        TervoError MessageStatus;
    };
    // Only the run that ends the text can lack a terminator: "abc" is closed by the message after
    // it and has status 0, while "12.5" and "ALA" stand last and get ERR_NO_TERMINATOR. Expected
    // messages are written without the high bit, since the queue holds them cleared. The status
    // beside a "(none)" is not compared.
    const Case cases[] = {
        {"abc" + HighBits("xy\r"), "abc", 0, "xy\r", 0},
        {"12.5", "12.5", tervo::ERR_NO_TERMINATOR, "(none)", 0},
        {HighBits("ALA"), "(none)", 0, "ALA", tervo::ERR_NO_TERMINATOR},
        {HighBits("M\r") + " 3\r\n:", " 3\r\n:", 0, "M\r", 0},
    };
    for (const Case& c : cases) {
        SerialTransport transport;
        std::string text = c.Text;
        transport.SerialQueueText(READ_ANY, reinterpret_cast<std::uint8_t*>(text.data()),
                                  int(text.size()));
        TervoError status = 0;
        EXPECT_EQ(Take(transport.Queue(kQueueResponse), &status), c.Response) << c.Text;
        if (c.Response != "(none)") {
            EXPECT_EQ(status, c.ResponseStatus) << c.Text;
        }
        status = 0;
        EXPECT_EQ(Take(transport.Queue(kQueueMessage), &status), c.Message) << c.Text;
        if (c.Message != "(none)") {
            EXPECT_EQ(status, c.MessageStatus) << c.Text;
        }
    }
}

// The same bytes give two results. "ok:" ends in its colon, so the response is complete, while
// "half" lacks an ending. With "ok:" alone there is no message run to judge, which is ERR_NO_DATA.
TEST(SerialQueueText, ResultIsTheLastRunOfTheRequestedKind)
{
    SerialTransport transport;
    std::string text = "ok:" + HighBits("half");
    auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
    EXPECT_EQ(transport.SerialQueueText(READ_RESPONSE, bytes, int(text.size())), tervo::RESULT_OK);
    text = "ok:" + HighBits("half");
    EXPECT_EQ(transport.SerialQueueText(READ_MESSAGE, bytes, int(text.size())),
              tervo::ERR_NO_TERMINATOR);
    text = "ok:";
    EXPECT_EQ(transport.SerialQueueText(READ_MESSAGE, bytes, int(text.size())), tervo::ERR_NO_DATA);
}

// A fresh temporary folder plays the device directory, so the results do not depend on the ports
// of the host.
class DeviceFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so it needs a writable string,
        // and folder_ is taken from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "SerialFolderXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void Add(const char* name) { std::ofstream(folder_ / name).put('x'); }
    platform::DeviceNameDirectory Names() const
    {
        return platform::DeviceNameDirectory(folder_.string());
    }

    fs::path folder_;
};

TEST_F(DeviceFolderTest, OpenRefusesBadFlagsAndNamesOutsideTheFolder)
{
    SerialTransport transport;
    // COM1 does not exist yet, so this result also shows that the flags are judged before the name
    // is looked up.
    EXPECT_EQ(transport.SerialOpen(8, "COM1", Names()), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(transport.SerialOpen(SERIAL_BAUD_9600, nullptr, Names()),
              tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(transport.SerialOpen(SERIAL_BAUD_9600, "COM9", Names()), tervo::ERR_IO_BUS);
    // This path exists on the host; it is refused because the folder has no such entry.
    EXPECT_EQ(transport.SerialOpen(SERIAL_BAUD_9600, "/dev/null", Names()), tervo::ERR_IO_BUS);
    EXPECT_EQ(transport.SerialOpen(SERIAL_BAUD_9600, "../x", Names()), tervo::ERR_IO_BUS);
    // An entry that opens but is no terminal is a port whose line cannot be configured.
    Add("COM1");
    EXPECT_EQ(transport.SerialOpen(SERIAL_BAUD_9600, "COM1", Names()), tervo::ERR_IO_CONFIG);
    fs::create_symlink("/dev/null", folder_ / "COM2");
    EXPECT_EQ(transport.SerialOpen(SERIAL_BAUD_9600, "COM2", Names()), tervo::ERR_IO_CONFIG);
    EXPECT_FALSE(transport.IsOpen());
}

TEST_F(DeviceFolderTest, ListsComPortsAndPciCards)
{
    for (const char* name : {"COM1", "COM10", "LPT1", "COMX", "com2", "HXPCI0", "HXPCI1", "HXPCIX"})
        Add(name);
    std::vector<char> buffer(kDeviceListSize, 'x');
    // Each name is followed by a comma, the last one too, and the ending zero is not counted: 5 +
    // 6 + 5 = 16. COMX has no number and is left out, while "com2" keeps its lower case.
    EXPECT_EQ(EnumSerialPorts(buffer.data(), Names()), 16);
    EXPECT_STREQ(buffer.data(), "COM1,COM10,com2,");
    EXPECT_EQ(EnumPciDevices(buffer.data(), Names()), 14);
    EXPECT_STREQ(buffer.data(), "HXPCI0,HXPCI1,");
}

}  // namespace

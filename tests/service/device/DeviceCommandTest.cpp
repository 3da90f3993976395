// Reads of a command's reply under the Wait rules, and the gathering of a reply to a command
// line of several commands. The controller is scripted by filing response pieces into the
// transport's response queue, as the background reader does, at chosen times.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/ResultCodes.h"
#include "device/DeviceCommand.h"
#include "device/DeviceContext.h"
#include "platform/Clock.h"
#include "platform/ManualResetEvent.h"

namespace {

struct Piece {
    int AtMs;  // after the start of the script
    std::string Text;
    TervoError Status;  // 0 completes the response, -208 more follows
};

class DeviceCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_.Device.Type = CONN_ETH_TCP;
        SelectTransport(context_);
    }

    void TearDown() override
    {
        if (feeder_.joinable()) feeder_.join();
    }

    // Files the pieces into the response queue at their times, on a thread of its own.
    void Script(std::vector<Piece> pieces)
    {
        feeder_ = std::thread([this, pieces] {
            const auto start = std::chrono::steady_clock::now();
            for (const Piece& piece : pieces) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(piece.AtMs));
                ResponseItemPtr item = MakeResponseItem(
                    piece.Text.data(), static_cast<std::uint16_t>(piece.Text.size()), piece.Status);
                context_.Eth.Queue(kQueueResponse).Push(item);
            }
        });
    }

    // One ReadController call into a fresh buffer; the text read and the time it took.
    TervoError Read(std::uint16_t wait, std::string& text, std::uint32_t& tookMs)
    {
        char buffer[kReplyBufferSize + 1] = {};
        std::int16_t count = 0;
        const std::uint32_t start = platform::TickCount();
        const TervoError result = ReadController(context_, buffer, kReplyBufferSize, count, wait);
        tookMs = platform::TickCount() - start;
        text.assign(buffer, static_cast<std::size_t>(count));
        return result;
    }

    DeviceContext context_;
    std::thread feeder_;
};

TEST(DeviceCommandCountTest, CountsCommandsAndTerminators)
{
    struct Case {
        const char* Text;
        int Commands;
        int Terminators;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"TP", 0, 0},
        {"TP\r", 1, 0},
        {"TPA;TPB\r", 2, 0},
        {"MG 1;MG 2;MG 3\r", 3, 0},
        {"1234\r\n:", 1, 1},
        {"?", 0, 1},
        {":>?", 0, 3},
    };
    for (const Case& c : cases) {
        const auto size = static_cast<std::uint32_t>(std::strlen(c.Text));
        EXPECT_EQ(CountCommands(c.Text, size), c.Commands) << c.Text;
        EXPECT_EQ(CountTerminators(c.Text, size), c.Terminators) << c.Text;
    }
    EXPECT_EQ(CountCommands(nullptr, 5), 0);
}

TEST_F(DeviceCommandTest, WaitZeroTakesOnlyWhatIsQueued)
{
    std::string text;
    std::uint32_t took = 0;
    EXPECT_EQ(Read(0, text, took), tervo::ERR_TIMEOUT);
    EXPECT_TRUE(text.empty());
    EXPECT_LT(took, 500u);

    Script({{0, " 12:", 0}});
    feeder_.join();
    EXPECT_EQ(Read(0, text, took), tervo::RESULT_OK);
    EXPECT_EQ(text, " 12:");
}

TEST_F(DeviceCommandTest, BudgetEndsWithTimeoutWhenNothingComes)
{
    std::string text;
    std::uint32_t took = 0;
    EXPECT_EQ(Read(300, text, took), tervo::ERR_TIMEOUT);
    EXPECT_TRUE(text.empty());
    EXPECT_GE(took, 290u);
}

TEST_F(DeviceCommandTest, BudgetReturnsAsSoonAsAReplyComes)
{
    Script({{50, " 5:", 0}});
    std::string text;
    std::uint32_t took = 0;
    EXPECT_EQ(Read(5000, text, took), tervo::RESULT_OK);
    EXPECT_EQ(text, " 5:");
    EXPECT_LT(took, 4000u);
}

TEST_F(DeviceCommandTest, OpenResponseWithBudgetIsHandedBackWithNoTerminator)
{
    Script({{0, "abc", tervo::ERR_NO_TERMINATOR}});
    feeder_.join();
    std::string text;
    std::uint32_t took = 0;
    EXPECT_EQ(Read(200, text, took), tervo::ERR_NO_TERMINATOR);
    EXPECT_EQ(text, "abc");
}

TEST_F(DeviceCommandTest, UnlimitedWaitReadsAcrossSlicesAndJoinsAnOpenResponse)
{
    Script({{0, "abc", tervo::ERR_NO_TERMINATOR}, {kUnlimitedReadSliceMs + 300, "def:", 0}});
    std::string text;
    std::uint32_t took = 0;
    EXPECT_EQ(Read(0xFFFF, text, took), tervo::RESULT_OK);
    EXPECT_EQ(text, "abcdef:");
    EXPECT_GE(took, kUnlimitedReadSliceMs);
}

TEST_F(DeviceCommandTest, EveryWaitFrom0x8000ReadsWithoutLimit)
{
    Script({{kUnlimitedReadSliceMs + 200, ":", 0}});
    std::string text;
    std::uint32_t took = 0;
    EXPECT_EQ(Read(0x8000, text, took), tervo::RESULT_OK);
    EXPECT_EQ(text, ":");
}

TEST_F(DeviceCommandTest, UnlimitedWaitEndsWhenTheIoThreadIsToldToStop)
{
    platform::ManualResetEvent stop(false);
    context_.StopEvent = &stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.Set();
    });
    std::string text;
    std::uint32_t took = 0;
    EXPECT_EQ(Read(0xFFFF, text, took), tervo::ERR_CANCELLED);
    stopper.join();
    EXPECT_TRUE(text.empty());
}

TEST_F(DeviceCommandTest, ReadAppendsAfterTheBytesAlreadyThereAndNeedsRoom)
{
    Script({{0, "2:", 0}});
    feeder_.join();
    char buffer[8] = {'1', ':'};
    std::int16_t count = 2;
    EXPECT_EQ(ReadController(context_, buffer, 8, count, 0), tervo::RESULT_OK);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "1:2:");

    count = 8;
    EXPECT_EQ(ReadController(context_, buffer, 8, count, 0), tervo::ERR_INVALID_ARGUMENT);
}

TEST_F(DeviceCommandTest, AnotherFamilyHasNoTransport)
{
    context_.Device.Type = CONN_NONE;
    SelectTransport(context_);
    char buffer[16] = {};
    std::int16_t count = 0;
    EXPECT_EQ(ReadController(context_, buffer, 16, count, 0), tervo::ERR_NOT_SUPPORTED);
    EXPECT_EQ(ChooseTransport(context_), nullptr);
}

TEST_F(DeviceCommandTest, UdpControllerUsesTheUpdateLinkWhileTransferring)
{
    context_.Device.Type = CONN_ETH_UDP;
    SelectTransport(context_);
    context_.IoMode = 'B';
    EXPECT_EQ(ChooseTransport(context_), &context_.Eth);
    context_.IoMode = 'F';
    EXPECT_EQ(ChooseTransport(context_), &context_.EthUpdate);
    context_.IoMode = 'B';
    context_.UseUpdateLink = 1;
    EXPECT_EQ(ChooseTransport(context_), &context_.EthUpdate);
    context_.Device.Type = CONN_ETH_TCP;
    SelectTransport(context_);
    EXPECT_EQ(ChooseTransport(context_), &context_.Eth);
}

// The reply to a command line is complete only when each command's terminator has come.
class GatherReplyTest : public DeviceCommandTest
{
protected:
    TervoError Gather(int commands, std::uint16_t wait, std::string& text)
    {
        char buffer[kReplyBufferSize + 1] = {};
        std::int16_t length = 0;
        TervoError result = ReadController(context_, buffer, kReplyBufferSize, length, wait);
        result = GatherReply(context_, commands, result, buffer, kReplyBufferSize, length, wait);
        text.assign(buffer, static_cast<std::size_t>(length));
        return result;
    }
};

TEST_F(GatherReplyTest, TwoCommandsWaitForTheSecondTerminatorEvenAfterACompleteFirstRead)
{
    Script({{0, "1:", 0}, {150, "2:", 0}});
    std::string text;
    EXPECT_EQ(Gather(2, 2000, text), tervo::RESULT_OK);
    EXPECT_EQ(text, "1:2:");
}

TEST_F(GatherReplyTest, PiecesWithoutTerminatorAreJoined)
{
    Script({{0, " 10", tervo::ERR_NO_TERMINATOR}, {50, "0\r\n:", 0}, {100, "?", 0}});
    std::string text;
    EXPECT_EQ(Gather(2, 2000, text), tervo::RESULT_OK);
    EXPECT_EQ(text, " 100\r\n:?");
}

TEST_F(GatherReplyTest, BudgetRunningOutKeepsTheBytesGathered)
{
    Script({{0, "1:", 0}});
    std::string text;
    EXPECT_EQ(Gather(3, 300, text), tervo::ERR_TIMEOUT);
    EXPECT_EQ(text, "1:");
}

TEST_F(GatherReplyTest, WaitZeroTakesOnlyWhatIsQueued)
{
    Script({{0, "1:", 0}});
    feeder_.join();
    std::string text;
    EXPECT_EQ(Gather(2, 0, text), tervo::ERR_TIMEOUT);
    EXPECT_EQ(text, "1:");
}

TEST_F(GatherReplyTest, ALineWithoutCommandsTakesTheFirstRead)
{
    Script({{0, "abc", tervo::ERR_NO_TERMINATOR}, {300, "def:", 0}});
    std::string text;
    EXPECT_EQ(Gather(0, 1000, text), tervo::ERR_NO_TERMINATOR);
    EXPECT_EQ(text, "abc");
}

TEST_F(DeviceCommandTest, WriteResultFollowsTheBytesWritten)
{
    // The transport is not open: the write fails as an I/O error whatever the socket said.
    const std::uint8_t command[] = {'T', 'P', '\r'};
    context_.CommandData = command;
    context_.CommandSize = sizeof command;
    WriteController(context_);
    EXPECT_EQ(context_.LastResult, tervo::ERR_IO);

    // Nothing to write keeps a failure and turns a byte count into 0.
    context_.CommandData = nullptr;
    context_.CommandSize = 0;
    WriteController(context_);
    EXPECT_EQ(context_.LastResult, tervo::ERR_IO);
    context_.LastResult = 12;
    WriteController(context_);
    EXPECT_EQ(context_.LastResult, 0);
}

// A binary data-record reply is read as one fixed-length piece whose length comes from the
// controller's layout; a length beyond the transport's read buffer is refused before anything
// is written, since the read would overflow it.
TEST_F(DeviceCommandTest, BinaryReplyLongerThanTheReadBufferIsRefused)
{
    const std::uint8_t command[] = {'Q', 'R', '\r'};
    tervo::DataHeader header{};
    header.Wait = 0;
    context_.IoMode = 'I';
    context_.DataRecordLayout = QzLayout{1, 255, 24, 16, 255};
    context_.CommandData = command;
    context_.CommandSize = sizeof command;
    context_.LastResult = 0;
    EXPECT_EQ(ProcCmdReply(context_, header), tervo::ERR_LENGTH);
    EXPECT_EQ(context_.LastResult, 0);  // nothing was written
    EXPECT_FALSE(context_.Eth.BinaryReply());

    // A layout that fits goes on to the write (which fails here: the link is not open), and
    // the fixed-length setting does not outlive the request.
    context_.DataRecordLayout = QzLayout{1, 5, 24, 16, 36};
    EXPECT_EQ(ProcCmdReply(context_, header), tervo::ERR_IO);
    EXPECT_FALSE(context_.Eth.BinaryReply());
}

}  // namespace

// The serial transport against the simulator's serial front end over a pseudo-terminal
// pair: commands and their echoed replies, message text with bit 7 set, and the hang-up
// when the simulator closes its end. The test keeps a slave descriptor of its own open for
// the whole test, so the line lives exactly as long as the simulator's end.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Controller.h"
#include "ResultCodes.h"
#include "SerialFrontEnd.h"
#include "SerialTransport.h"

namespace {

namespace fs = std::filesystem;

// Each test starts a front end, reaches its port through a link named COM7 in a temporary folder,
// and opens the transport on it. A poller thread keeps calling SerialReadStatus while the test
// thread writes commands, collects replies or reads messages. The poller ends on the stop flag or
// on a line failure, which it leaves in an atomic for the test to see.
constexpr std::uint16_t kReplyWaitMs = 3000;
constexpr int kPollRounds = 500;

class SerialTransportSimTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the XXXXXX, so the string has to be writable and
        // is read back as the folder's path.
        std::string pattern = (fs::temp_directory_path() / "SerialSimXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::string error;
        ASSERT_TRUE(frontEnd_.Start(error)) << error;
        slave_ = open(frontEnd_.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
        fs::create_symlink(frontEnd_.PortPath(), folder_ / "COM7");
        ASSERT_EQ(transport_.SerialOpen(SERIAL_BAUD_115200, "COM7", Names()), tervo::RESULT_OK);
        // Started last, once the transport is open. If an assertion above ends SetUp early, the
        // thread stays unjoinable and TearDown skips the join.
        poller_ = std::thread([this] { Poll(); });
    }
    void TearDown() override
    {
        // The flag comes first, then the join, then the close: the poller uses transport_ until it
        // returns.
        stop_ = true;
        if (poller_.joinable()) poller_.join();
        transport_.SerialClose();
        frontEnd_.Stop();
        if (slave_ >= 0) close(slave_);
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    platform::DeviceNameDirectory Names() const { return platform::DeviceNameDirectory(folder_.string()); }

    // The connection's background thread: status polls until the line fails.
    void Poll()
    {
        while (!stop_) {
            TransportStatus status;
            const TervoError result = transport_.SerialReadStatus(&status);
            // Other results keep the loop going; these two end the thread.
            if (result == tervo::ERR_IO || result == tervo::ERR_CANCELLED) {
                lineFailure_ = result;
                return;
            }
        }
    }
    std::string Command(const std::string& text)
    {
        EXPECT_EQ(transport_.SerialWrite(text.data(), static_cast<std::uint16_t>(text.size())), int(text.size()));
        std::string reply;
        char buffer[512];
        std::uint16_t received = 0;
        // Preset so that the loop runs at least once. ERR_NO_TERMINATOR means the reply goes on;
        // any other result, a failure included, ends the loop after its bytes are appended.
        TervoError result = tervo::ERR_NO_TERMINATOR;
        while (result == tervo::ERR_NO_TERMINATOR) {
            result = transport_.SerialReadResponse(buffer, sizeof buffer, &received, kReplyWaitMs);
            reply.append(buffer, received);
        }
        EXPECT_EQ(result, tervo::RESULT_OK) << reply;
        return reply;
    }

    ctlsim::Controller controller_;
    ctlsim::SerialFrontEnd frontEnd_{controller_};
    SerialTransport transport_;
    fs::path folder_;
    int slave_ = -1;
    std::thread poller_;
    std::atomic<bool> stop_{false};
    // 0 means that no failure has been seen. The poller writes it while the test thread reads it,
    // hence the atomic.
    std::atomic<TervoError> lineFailure_{0};
};

TEST_F(SerialTransportSimTest, CommandsAreEchoedAndAnswered)
{
    const std::string identity = Command("\x12\x16\r");
    // Echo is still on, so the command comes back before its answer. EO0 is echoed too, and MG_BN
    // after it is not.
    EXPECT_EQ(identity, std::string("\x12\x16\r") + controller_.GetIdentity().RevisionText() + "\r\n:");
    EXPECT_EQ(Command("EO0\r"), "EO0\r:");
    EXPECT_EQ(Command("MG_BN\r"), " 12345\r\n:");
    EXPECT_TRUE(controller_.Received().WaitForBytes("\x12\x16\rEO0\rMG_BN\r", kReplyWaitMs));
}

TEST_F(SerialTransportSimTest, MessageBytesWithBit7SetAreMessages)
{
    frontEnd_.SendMessage("AXIS A STOPPED\r");
    std::string message;
    char buffer[kTransportPacketSize];
    for (int i = 0; i < kPollRounds && message.find('\r') == std::string::npos; ++i) {
        std::uint16_t size = 0;
        // -203 (nothing queued yet) ranks above -208 too: only a read that brought bytes counts.
        const TervoError read = transport_.SerialReadMessage(buffer, &size);
        if (read >= tervo::ERR_NO_TERMINATOR && size > 0) message.append(buffer, size);
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(message, "AXIS A STOPPED\r");
    // The message must not have left bytes among the command replies.
    EXPECT_EQ(transport_.Queue(kQueueResponse).Count(), 0);
}

TEST_F(SerialTransportSimTest, HangUpIsAReadFailure)
{
    frontEnd_.HangUp();
    // 500 rounds of 10 ms give the poller about five seconds to notice the hang-up.
    for (int i = 0; i < kPollRounds && lineFailure_ == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(lineFailure_, tervo::ERR_IO);
}

TEST_F(SerialTransportSimTest, ASecondOpenOfThePortIsRefused)
{
    SerialTransport second;
    // The fixture's transport already holds COM7, so the second open fails, whatever its baud
    // rate.
    EXPECT_EQ(second.SerialOpen(SERIAL_BAUD_9600, "COM7", Names()), tervo::ERR_IO_BUS);
}

}  // namespace

// The serial transport against the simulator's serial front end over a pseudo-terminal
// pair: commands and their echoed replies, message text with bit 7 set, and the hang-up
// when the simulator closes its end. The test keeps a slave descriptor of its own open for
// the whole test, so the line lives exactly as long as the simulator's end.

#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "sim/Controller.h"
#include "sim/SerialFrontEnd.h"
#include "transport/SerialTransport.h"
#include "TransportSimFixture.h"

namespace {

using transportsim::kReplyWaitMs;
using transportsim::TransportSimFixture;

class SerialTransportSimTest : public TransportSimFixture
{
protected:
    SerialTransportSimTest() : TransportSimFixture("SerialSimXXXXXX") {}

    void SetUp() override
    {
        TransportSimFixture::SetUp();
        std::string error;
        ASSERT_TRUE(frontEnd_.Start(error)) << error;
        slave_ = open(frontEnd_.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
        transportsim::fs::create_symlink(frontEnd_.PortPath(), folder / "COM7");
        ASSERT_EQ(transport_.SerialOpen(SERIAL_BAUD_115200, "COM7", Names()), tervo::RESULT_OK);
        // The connection's background thread: status polls until the line fails.
        StartPolling(
            [this](TransportStatus* status) { return transport_.SerialReadStatus(status); },
            {tervo::ERR_IO, tervo::ERR_CANCELLED});
    }
    void TearDown() override
    {
        StopPolling();
        transport_.SerialClose();
        frontEnd_.Stop();
        if (slave_ >= 0) close(slave_);
        TransportSimFixture::TearDown();
    }

    std::string Command(const std::string& text)
    {
        return Exchange(transport_, &SerialTransport::SerialWrite,
                        &SerialTransport::SerialReadResponse, text);
    }

    ctlsim::Controller controller_;
    ctlsim::SerialFrontEnd frontEnd_{controller_};
    SerialTransport transport_;
    int slave_ = -1;
};

TEST_F(SerialTransportSimTest, CommandsAreEchoedAndAnswered)
{
    const std::string identity = Command("\x12\x16\r");
    EXPECT_EQ(identity,
              std::string("\x12\x16\r") + controller_.GetIdentity().RevisionText() + "\r\n:");
    EXPECT_EQ(Command("EO0\r"), "EO0\r:");
    EXPECT_EQ(Command("MG_BN\r"), " 12345\r\n:");
    EXPECT_TRUE(controller_.Received().WaitForBytes("\x12\x16\rEO0\rMG_BN\r", kReplyWaitMs));
}

TEST_F(SerialTransportSimTest, MessageBytesWithBit7SetAreMessages)
{
    frontEnd_.SendMessage("AXIS A STOPPED\r");
    std::string message;
    char buffer[kTransportPacketSize];
    Eventually([&] {
        std::uint16_t size = 0;
        // -203 (nothing queued yet) ranks above -208 too: only a read that brought bytes counts.
        const TervoError read = transport_.SerialReadMessage(buffer, &size);
        if (read >= tervo::ERR_NO_TERMINATOR && size > 0) message.append(buffer, size);
        return message.find('\r') != std::string::npos;
    });
    EXPECT_EQ(message, "AXIS A STOPPED\r");
    EXPECT_EQ(transport_.Queue(kQueueResponse).Count(), 0);
}

TEST_F(SerialTransportSimTest, HangUpIsAReadFailure)
{
    frontEnd_.HangUp();
    Eventually([&] { return failure != 0; });
    EXPECT_EQ(failure, tervo::ERR_IO);
}

TEST_F(SerialTransportSimTest, ASecondOpenOfThePortIsRefused)
{
    SerialTransport second;
    EXPECT_EQ(second.SerialOpen(SERIAL_BAUD_9600, "COM7", Names()), tervo::ERR_IO_BUS);
}

}  // namespace

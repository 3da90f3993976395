// The simulator's serial side through a real pseudo-terminal, as the service meets it.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "sim/Controller.h"
#include "sim/SerialFrontEnd.h"

using namespace ctlsim;

namespace {

constexpr int kReplyWaitMs = 5000;

class SerialFrontEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(serial.Start(error)) << error;
        port = open(serial.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(port, 0);
        termios raw{};
        ASSERT_EQ(tcgetattr(port, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(port, TCSANOW, &raw), 0);
    }
    void TearDown() override
    {
        serial.Stop();
        if (port >= 0) close(port);
    }

    // Writes the bytes and reads the line until the reply ends with `end` (or the wait is over).
    std::string Ask(const std::string& bytes, const std::string& end)
    {
        EXPECT_EQ(write(port, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::string reply;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
        while (reply.size() < end.size() ||
               reply.compare(reply.size() - end.size(), end.size(), end) != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{port, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[256];
            const ssize_t got = read(port, buffer, sizeof buffer);
            if (got <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
        return reply;
    }

    Controller controller;
    SerialFrontEnd serial{controller};
    int port = -1;
};

// The line is answered '?' at once, and "TC1" then tells why, as on every other link.
TEST_F(SerialFrontEndTest, RefusedProgramLineSetsTheErrorTc1Reports)
{
    // A serial controller starts with echo on; the switch that turns it off is echoed itself.
    EXPECT_EQ(Ask("EO0\r", ":"), "EO0\r:");
    controller.Transfers().SetProgram("OLD=1\r");
    const std::size_t maxColumns = std::size_t(controller.GetModel().MaxProgCol);
    EXPECT_EQ(Ask("DL\rA=1\r" + std::string(maxColumns, 'X') + "\r", "?"), "?");
    EXPECT_EQ(Ask("B=2\r\\", "?"), "?");
    EXPECT_EQ(Ask("TC1\r", ":"), " 6 Program line too long\r\n:");
    EXPECT_EQ(controller.Transfers().Program(), "OLD=1\r");
}

}  // namespace

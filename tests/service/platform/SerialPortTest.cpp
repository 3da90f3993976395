// A serial port over a pseudo-terminal pair: the test holds the master (the controller's
// side) and keeps one slave descriptor open for the whole test, so the line does not hang
// up between the port's open and close.

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/SerialPort.h"

namespace {

// Limit for reads and writes that should finish well before it.
constexpr std::uint32_t kGenerousMs = 2000;

class SerialPortTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        path_ = ttyname(slave_);
    }
    void TearDown() override
    {
        // The port closes first, while the terminal still exists, because closing also puts the
        // line's former settings back.
        port_.Close();
        // CloseMaster may already have closed this descriptor. Closing the number again could hit
        // an unrelated file that has since received it.
        if (master_ >= 0) close(master_);
        close(slave_);
    }
    void MasterWrite(const std::string& bytes)
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string MasterRead(std::size_t wanted)
    {
        std::string got;
        char buffer[256];
        // One read may return only part of the text, so pieces are gathered until enough bytes are
        // there. With 10 ms after each failed read, 200 tries end after about 2 s.
        for (int tries = 0; got.size() < wanted && tries < 200; ++tries) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, std::size_t(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    }
    void CloseMaster()
    {
        close(master_);
        master_ = -1;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    platform::SerialPort port_;
};

TEST_F(SerialPortTest, ConfiguresRaw8N1WithHardwareFlowAndRestoresOnClose)
{
    // Settings belong to the terminal and not to a descriptor, so slave_ shows what the port
    // changes and what it restores.
    termios before{};
    ASSERT_EQ(tcgetattr(slave_, &before), 0);
    ASSERT_EQ(port_.Open(path_.c_str()), 0);
    ASSERT_EQ(port_.Configure(115200), 0);

    termios applied{};
    ASSERT_TRUE(port_.GetSettings(applied));
    EXPECT_EQ(cfgetospeed(&applied), speed_t(B115200));
    // The character size is a field of several bits, so it is masked out and compared as a whole.
    EXPECT_EQ(applied.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(applied.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(applied.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(applied.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(applied.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(applied.c_oflag & OPOST, 0u);

    port_.Close();
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    // Speed and flag words must equal the snapshot taken before the port was opened.
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST_F(SerialPortTest, RefusesOtherRatesAndASecondOpen)
{
    ASSERT_EQ(port_.Open(path_.c_str()), 0);
    // 4800 is a standard terminal speed, yet Configure takes only the rates it supports and
    // answers EINVAL for this one.
    EXPECT_EQ(port_.Configure(4800), EINVAL);
    platform::SerialPort second;
    // port_ holds the line for itself, so a later open of the same path is busy. slave_ was opened
    // earlier and is not affected.
    EXPECT_EQ(second.Open(path_.c_str()), EBUSY);
    EXPECT_EQ(platform::SerialPort().Open("/nonexistent/tty"), ENOENT);
}

TEST_F(SerialPortTest, ReadsWhatIsWaitingAndTimesOutOtherwise)
{
    ASSERT_EQ(port_.Open(path_.c_str()), 0);
    ASSERT_EQ(port_.Configure(9600), 0);
    char buffer[64] = {};
    // A read that finds nothing in time returns 0. -1 is kept for failures, as the hang-up and
    // cancel tests show.
    EXPECT_EQ(port_.Read(buffer, sizeof buffer, 20), 0);
    EXPECT_EQ(port_.InputQueued(), 0);

    MasterWrite("1.0\r\n:");
    ASSERT_TRUE(port_.WaitReadable(kGenerousMs));
    int got = 0;
    std::string text;
    // A read may return any part of the six waiting bytes, so the loop joins them. It also ends on
    // a time-out (0) or a failure (-1). CR and LF must arrive unchanged.
    while (text.size() < 6 && (got = port_.Read(buffer, sizeof buffer, kGenerousMs)) > 0)
        text.append(buffer, std::size_t(got));
    EXPECT_EQ(text, "1.0\r\n:");

    EXPECT_EQ(port_.Write("EO0\r", 4, kGenerousMs), 4);
    EXPECT_EQ(MasterRead(4), "EO0\r");
}

TEST_F(SerialPortTest, HangUpIsAFailedRead)
{
    ASSERT_EQ(port_.Open(path_.c_str()), 0);
    ASSERT_EQ(port_.Configure(19200), 0);
    CloseMaster();
    // After a hang-up the count is -1, which callers can tell from the 0 of an empty but live
    // line.
    EXPECT_EQ(port_.InputQueued(), -1);
    char buffer[16];
    EXPECT_EQ(port_.Read(buffer, sizeof buffer, kGenerousMs), -1);
    EXPECT_EQ(port_.LastError(), EIO);
}

TEST_F(SerialPortTest, CancelEndsAWaitingRead)
{
    ASSERT_EQ(port_.Open(path_.c_str()), 0);
    ASSERT_EQ(port_.Configure(38400), 0);
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        port_.Cancel();
    });
    char buffer[16];
    // The read could wait 30 s, but Cancel from the other thread ends it after about 50 ms.
    // ECANCELED tells this apart from a hang-up, which gives EIO.
    EXPECT_EQ(port_.Read(buffer, sizeof buffer, 30000), -1);
    EXPECT_EQ(port_.LastError(), ECANCELED);
    canceller.join();
}

}  // namespace

/*
 * One loop thread reads the line, feeds the bytes to the controller and polls it as its due times
 * come up; answers come back through the SimOutput methods and end in WriteLine. Writers share
 * lineLock_ with the close, but the loop reads without it, so a running loop does the closing
 * itself when HangUp asks. An eventfd cuts the loop's wait short for a wake, a hang-up or Stop.
 */
#include "sim/SerialFrontEnd.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace ctlsim {

namespace {

constexpr unsigned char kMessageBit = 0x80;
constexpr const char* kEchoOn = "EO1\r";
constexpr int kMaxPollMs = 1000;

// Sets the top bit of each byte: 'A' (0x41) becomes 0xC1.
std::string WithMessageBit(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(static_cast<unsigned char>(c) | kMessageBit);
    return text;
}

}  // namespace

SerialFrontEnd::SerialFrontEnd(Controller& controller, std::string path)
    : controller_(controller), path_(std::move(path))
{}

SerialFrontEnd::~SerialFrontEnd()
{
    Stop();
}

bool SerialFrontEnd::Start(std::string& error)
{
    if (path_ == kSerialPtyKeyword) {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        // Asked while the slave is still open, since ttyname needs a live descriptor.
        portPath_ = ttyname(slave);
        // The slave is the service's to open; the master alone keeps the pair alive.
        close(slave);
        line_ = master;
    } else {
        line_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        portPath_ = path_;
        if (line_ < 0) {
            error = "cannot open " + path_ + ": " + std::strerror(errno);
            return false;
        }
    }
    // Raw mode keeps the tty from echoing bytes or translating carriage returns.
    termios raw{};
    if (tcgetattr(line_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(line_, TCSANOW, &raw);
    }
    // A full line then gives EAGAIN, which lets WriteLine wait with a limit instead of blocking in
    // write while it holds the lock.
    fcntl(line_, F_SETFL, fcntl(line_, F_GETFL) | O_NONBLOCK);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A serial controller starts with echo on; the switch is not part of what it received.
    ChannelId channel = LineChannel();
    controller_.Receive(channel, kViaCommandPort, kEchoOn);
    controller_.Received().Clear();
    // Nor is its answer: delivered while nothing is connected yet, it goes nowhere, where it
    // would otherwise reach the line as a stray prompt once the loop runs.
    controller_.Poll();
    // The set-up commands the service sends on this link, accepted unless the table has them.
    if (controller_.Commands().Find("CW") == nullptr)
        controller_.Commands().Register("CW", [](CommandCall&) {});
    controller_.SetOutput(this);
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SerialFrontEnd::Stop()
{
    if (thread_.joinable()) {
        stopping_ = true;
        Wake();
        thread_.join();
    }
    controller_.SetOutput(nullptr);
    // The loop thread has been joined by here, so HangUp closes the line directly instead of
    // waiting.
    HangUp();
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
}

void SerialFrontEnd::HangUp()
{
    // On the loop thread a wait would never end, as that thread is the one that closes the line.
    if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) {
        CloseLine();
        return;
    }
    hangUp_ = true;
    Wake();
    // Between two of its reads the loop closes the line; the caller sees it gone on return.
    while (line_.load() >= 0 && !stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SerialFrontEnd::CloseLine()
{
    std::lock_guard<std::mutex> guard(lineLock_);
    // The exchange hands the descriptor to one caller, so it is closed once.
    const int line = line_.exchange(-1);
    if (line >= 0) close(line);
    hangUp_ = false;
}

ChannelId SerialFrontEnd::LineChannel()
{
    ChannelId channel = channel_.load();
    // A channel whose handle reads 0 has been released, so a new one takes its place.
    if (channel == kNoChannel || controller_.HandleOf(channel) == 0) {
        channel = controller_.OpenChannel(ChannelKind::Stream);
        channel_.store(channel);
    }
    return channel;
}

void SerialFrontEnd::Loop()
{
    char buffer[4096];
    while (!stopping_) {
        if (hangUp_) CloseLine();
        const std::uint64_t due = controller_.NextDueMs();
        const std::uint64_t now = controller_.Now();
        // At now 4700, due 5000 waits 300 ms, due 4000 waits 0 and due 9000 is capped at 1000. The
        // comparison keeps the unsigned subtraction from wrapping.
        const int timeout =
            due == kNothingDue
                ? kMaxPollMs
                : static_cast<int>(std::min<std::uint64_t>(due > now ? due - now : 0, kMaxPollMs));
        const int line = line_.load();
        // With the line closed only the eventfd is polled, so the loop goes on serving the
        // controller.
        pollfd fds[2] = {{wake_, POLLIN, 0}, {line, POLLIN, 0}};
        const int count = poll(fds, line >= 0 ? 2 : 1, timeout);
        if (count > 0 && (fds[0].revents & POLLIN) != 0) {
            std::uint64_t ignored = 0;
            (void)!read(wake_, &ignored, sizeof ignored);
        }
        if (count > 0 && line >= 0 && (fds[1].revents & POLLIN) != 0) {
            const ssize_t got = read(line, buffer, sizeof buffer);
            if (got > 0) {
                Pace(std::size_t(got), receiveFreeAt_);
                controller_.Receive(LineChannel(), kViaCommandPort,
                                    std::string(buffer, std::size_t(got)));
            }
        }
        // Runs on every pass, also after a timeout, since that is when due work is ready.
        controller_.Poll();
    }
}

void SerialFrontEnd::Pace(std::size_t count,
                          std::chrono::steady_clock::time_point& lineFreeAt) const
{
    if (lineRate_ == 0) return;
    using namespace std::chrono;
    constexpr std::uint64_t kBitsPerByte = 10;  // start, 8 data bits, stop
    // Bytes that follow closely queue behind lineFreeAt; after a pause the count starts from now.
    const steady_clock::time_point start = std::max(steady_clock::now(), lineFreeAt);
    // At a rate of 9600, 96 bytes take 96 * 10 * 1000000 / 9600 = 100000 microseconds.
    lineFreeAt = start + microseconds(count * kBitsPerByte * 1000000 / lineRate_);
    std::this_thread::sleep_until(lineFreeAt);
}

void SerialFrontEnd::WriteLine(const std::string& bytes)
{
    // Held through the pacing and all partial writes, so two texts cannot mix on the line.
    std::lock_guard<std::mutex> guard(lineLock_);
    Pace(bytes.size(), sendFreeAt_);
    std::size_t sent = 0;
    while (line_ >= 0 && sent < bytes.size()) {
        const ssize_t done = write(line_, bytes.data() + sent, bytes.size() - sent);
        if (done > 0) {
            sent += std::size_t(done);
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd room{line_, POLLOUT, 0};
        // No room within a second, or a failed poll, drops the rest of the text, so a peer that
        // stops reading cannot hold the lock for good.
        if (poll(&room, 1, kMaxPollMs) <= 0) return;
    }
}

void SerialFrontEnd::SendMessage(const std::string& text)
{
    WriteLine(WithMessageBit(text));
}

void SerialFrontEnd::SendReply(ChannelId, ViaTag, const std::string& bytes)
{
    WriteLine(bytes);
}

void SerialFrontEnd::SendUnsolicited(ChannelId, UnsolicitedKind kind, const std::string& bytes)
{
    if (kind == UnsolicitedKind::Message) WriteLine(WithMessageBit(bytes));
}

// The line stays: a released handle is opened again with the next bytes.
void SerialFrontEnd::CloseChannel(ChannelId) {}

void SerialFrontEnd::Wake()
{
    // Writes add up in the eventfd, so one read in the loop clears several wakes.
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
}

}  // namespace ctlsim

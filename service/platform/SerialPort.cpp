#include "platform/SerialPort.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

struct BaudRate {
    std::uint32_t Rate;
    speed_t Speed;
};

constexpr BaudRate kBaudRates[] = {
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {115200, B115200}};

// errno values of a modem-line ioctl that the device does not have (pseudo-terminals).
bool IsMissingIoctl(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool SpeedOf(std::uint32_t baud, speed_t& speed)
{
    for (const BaudRate& rate : kBaudRates) {
        if (rate.Rate != baud) continue;
        speed = rate.Speed;
        return true;
    }
    return false;
}

void MakeRaw8N1(termios& settings)
{
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    // CLOCAL: like a COM port, the line works without a carrier; a hang-up still ends reads.
    settings.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
    settings.c_iflag &=
        ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | PARMRK | INLCR | IGNCR | ICRNL | IGNBRK | BRKINT);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    // Reads never block in the driver: every wait is a poll with its own time-out.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

}  // namespace

SerialPort::SerialPort() : cancel_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SerialPort::~SerialPort()
{
    Close();
    if (cancel_ >= 0) close(cancel_);
}

bool SerialPort::IsSupportedBaud(std::uint32_t baud)
{
    speed_t ignored = 0;
    return SpeedOf(baud, ignored);
}

int SerialPort::Fail(int error)
{
    lastError_ = error;
    return error;
}

int SerialPort::Open(const char* path)
{
    if (path == nullptr) return Fail(EINVAL);
    if (IsOpen()) return Fail(EBUSY);
    if (cancel_ < 0) return Fail(EMFILE);
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    // Without sharing: the advisory lock keeps out every other user of this service (root
    // included); TIOCEXCL keeps out the other programs where the system honours it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        return Fail(error);
    }
    // Whether it is a terminal at all shows in Configure, which cannot read its line settings
    // otherwise: a name that opens is a port that cannot be configured, not a missing one.
    ioctl(fd, TIOCEXCL);
    std::uint64_t drained = 0;
    while (read(cancel_, &drained, sizeof drained) > 0) {
    }
    descriptor_ = fd;
    configured_ = false;
    return 0;
}

int SerialPort::Configure(std::uint32_t baud)
{
    speed_t speed = 0;
    if (!IsOpen() || !SpeedOf(baud, speed)) return Fail(EINVAL);
    if (tcgetattr(descriptor_, &saved_) != 0) return Fail(errno);
    configured_ = true;
    termios settings = saved_;
    MakeRaw8N1(settings);
    if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0)
        return Fail(errno);
    if (tcsetattr(descriptor_, TCSANOW, &settings) != 0) return Fail(errno);
    // tcsetattr succeeds when any one setting took: check the ones that matter.
    termios applied{};
    if (tcgetattr(descriptor_, &applied) != 0) return Fail(errno);
    if (cfgetospeed(&applied) != speed || (applied.c_cflag & CSIZE) != CS8) return Fail(EIO);
    RaiseRts();
    return 0;
}

// Hardware flow control starts with RTS raised; a pseudo-terminal has no such line.
void SerialPort::RaiseRts()
{
    int lines = TIOCM_RTS;
    if (ioctl(descriptor_, TIOCMBIS, &lines) != 0 && !IsMissingIoctl(errno)) lastError_ = errno;
}

int SerialPort::InputQueued()
{
    if (!IsOpen()) return -1;
    pollfd line{descriptor_, POLLIN, 0};
    if (poll(&line, 1, 0) < 0 || (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return -1;
    int queued = 0;
    if (ioctl(descriptor_, FIONREAD, &queued) != 0) return -1;
    return queued;
}

// 1 when events are ready on the port (or it hung up), 0 on time-out, -1 on failure.
int SerialPort::WaitFor(short events, std::uint32_t timeoutMs)
{
    pollfd fds[2] = {{descriptor_, events, 0}, {cancel_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, static_cast<int>(timeoutMs));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Fail(errno), -1;
        if (fds[1].revents != 0) return Fail(ECANCELED), -1;
        if (ready == 0) return 0;
        if ((fds[0].revents & POLLNVAL) != 0) return Fail(EBADF), -1;
        return 1;
    }
}

bool SerialPort::WaitReadable(std::uint32_t timeoutMs)
{
    return IsOpen() && WaitFor(POLLIN, timeoutMs) != 0;
}

int SerialPort::Read(void* buffer, std::size_t size, std::uint32_t timeoutMs)
{
    if (!IsOpen() || buffer == nullptr) return Fail(EBADF), -1;
    const int ready = WaitFor(POLLIN, timeoutMs);
    if (ready <= 0) return ready;
    const ssize_t got = read(descriptor_, buffer, size);
    if (got > 0) return static_cast<int>(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // Readable but nothing to read is the end of the line.
    return Fail(got == 0 ? EIO : errno), -1;
}

int SerialPort::Write(const void* bytes, std::size_t count, std::uint32_t timeoutMs)
{
    if (!IsOpen() || bytes == nullptr) return Fail(EBADF), -1;
    if (count == 0) return 0;
    const int ready = WaitFor(POLLOUT, timeoutMs);
    if (ready <= 0) return ready;
    const ssize_t done = write(descriptor_, bytes, count);
    if (done >= 0) return static_cast<int>(done);
    if (errno == EAGAIN || errno == EINTR) return 0;
    return Fail(errno), -1;
}

void SerialPort::Purge()
{
    if (IsOpen()) tcflush(descriptor_, TCIOFLUSH);
}

void SerialPort::Cancel()
{
    const std::uint64_t one = 1;
    if (cancel_ >= 0) (void)!write(cancel_, &one, sizeof one);
}

void SerialPort::Close()
{
    if (!IsOpen()) return;
    Purge();
    if (configured_) tcsetattr(descriptor_, TCSANOW, &saved_);
    ioctl(descriptor_, TIOCNXCL);
    close(descriptor_);
    descriptor_ = -1;
    configured_ = false;
}

bool SerialPort::GetSettings(termios& settings) const
{
    return IsOpen() && tcgetattr(descriptor_, &settings) == 0;
}

}  // namespace platform

/*
 * Carries a controller's byte stream over a serial port in both directions. Opening turns a port
 * name and a baud flag into a configured port with empty queues. Writes go straight to the port,
 * while input reaches the queues through PollDevice, SerialReader and ReadRound, which files
 * either one expected binary reply or whatever text is waiting. SerialRead bypasses the queues and
 * hands bytes directly to its caller. Failed reads and writes pass through PortFailure, which
 * leaves the system's reason in lastOsError_ beside the returned code.
 */
#include "transport/SerialTransport.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "common/ResultCodes.h"
#include "platform/Clock.h"
#include "transport/CommLog.h"

namespace {

// A result that ends the reader at once: the line failed or memory ran out.
bool IsLineFailure(TervoError result)
{
    return result == tervo::ERR_IO || result == tervo::ERR_CANCELLED ||
           result == tervo::ERR_NO_MEMORY;
}

CTransport::Traits SerialTraits()
{
    CTransport::Traits traits = CTransport::Traits::PiecewiseReader(SerialTransport::kStatusPollMs);
    traits.PauseAfterQuietPoll = true;
    return traits;
}

}  // namespace

SerialTransport::SerialTransport() : CTransport(SerialTraits()) {}

SerialTransport::~SerialTransport()
{
    port_.Close();
}

std::uint32_t SerialTransport::BaudOfFlag(std::uint16_t flag)
{
    switch (flag) {
    case SERIAL_BAUD_9600:
        return 9600;
    case SERIAL_BAUD_19200:
        return 19200;
    case SERIAL_BAUD_38400:
        return 38400;
    case SERIAL_BAUD_115200:
        return 115200;
    default:
        return 0;
    }
}

std::uint16_t SerialTransport::FlagOfBaud(std::uint32_t baud)
{
    // Searches through BaudOfFlag so that the pairs stand in one place: 38400 matches at the third
    // flag and gives 64. A rate without a flag gives 0, which OpenDevice refuses.
    for (std::uint16_t flag :
         {SERIAL_BAUD_9600, SERIAL_BAUD_19200, SERIAL_BAUD_38400, SERIAL_BAUD_115200}) {
        if (BaudOfFlag(flag) == baud) return flag;
    }
    return 0;
}

TervoError SerialTransport::OpenDevice(const DeviceRecord& device)
{
    const std::uint16_t flag = FlagOfBaud(SerialBaudOfType(device.Type));
    if (flag == 0) return tervo::ERR_INVALID_ARGUMENT;
    return SerialOpen(flag, device.Address);
}

int SerialTransport::WriteDevice(const void* bytes, std::uint32_t count)
{
    return SerialWrite(bytes, static_cast<std::uint16_t>(count));
}

int SerialTransport::DirectRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    return SerialRead(buffer, size, timeoutMs);
}

TervoError SerialTransport::SerialInit()
{
    port_.Close();
    lastOsError_ = 0;
    SetReadMode(READ_MODE_BACKGROUND);
    return InitQueues();
}

// Turns the port's last error into a result code, so it must run before another port call can
// replace that error. A cancelled call gets its own code; every other reason counts as a failed
// line.
TervoError SerialTransport::PortFailure()
{
    lastOsError_ = static_cast<std::uint32_t>(port_.LastError());
    return port_.LastError() == ECANCELED ? tervo::ERR_CANCELLED : tervo::ERR_IO;
}

TervoError SerialTransport::SerialOpen(std::uint16_t baudFlag, const char* portName,
                                       const platform::DeviceNameDirectory& names)
{
    if (portName == nullptr || BaudOfFlag(baudFlag) == 0) return tervo::ERR_INVALID_ARGUMENT;
    SerialClose();
    baudFlag_ = baudFlag;
    // SerialInit clears lastOsError_, so a reason found after this call belongs to this attempt.
    // The name is stored after SerialClose, which would have erased it.
    const TervoError init = SerialInit();
    if (init != tervo::RESULT_OK) return init;
    portName_ = portName;

    std::string path;
    if (!names.Resolve(portName, path)) {
        lastOsError_ = platform::IsPlainDeviceName(portName) ? ENOENT : EINVAL;
        return tervo::ERR_IO_BUS;
    }
    const int opened = port_.Open(path.c_str());
    if (opened != 0) {
        lastOsError_ = static_cast<std::uint32_t>(opened);
        return tervo::ERR_IO_BUS;
    }
    const int configured = port_.Configure(BaudOfFlag(baudFlag));
    if (configured != 0) {
        port_.Close();
        lastOsError_ = static_cast<std::uint32_t>(configured);
        return tervo::ERR_IO_CONFIG;
    }
    return tervo::RESULT_OK;
}

void SerialTransport::SerialClose()
{
    // Cancel comes first so that a call in flight on another thread can return during the pause,
    // before the port is closed under it. A port that is not open skips the pause, so a first
    // SerialOpen does not pay the 200 ms.
    if (port_.IsOpen()) {
        port_.Cancel();
        platform::SleepMs(kCloseSettleMs);
        port_.Close();
    }
    CloseQueues();
    portName_.clear();
}

int SerialTransport::SerialWrite(const void* bytes, std::uint16_t count)
{
    if (bytes == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    if (CommLog().IsOpen()) CommLogWrite(bytes, count, &CommLog());
    if (count == 0) return 0;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    int written = 0;
    bool emptyBefore = false;
    // The port may take fewer bytes than offered, so the loop goes on from where it stopped. Only
    // two empty writes in a row fail: for 10 bytes, results of 6, 0 and 4 succeed because progress
    // resets emptyBefore, while 6, 0 and 0 end with ETIMEDOUT.
    while (written < count) {
        const int done =
            port_.Write(data + written, static_cast<std::size_t>(count - written), kWriteTimeoutMs);
        if (done < 0) return PortFailure();
        if (done == 0) {
            if (emptyBefore) {
                lastOsError_ = ETIMEDOUT;
                return tervo::ERR_IO;
            }
            emptyBefore = true;
            platform::SleepMs(kEmptyWriteRetryMs);
            continue;
        }
        emptyBefore = false;
        written += done;
        if (written < count) std::this_thread::yield();
    }
    return written;
}

int SerialTransport::SerialRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    if (buffer == nullptr || size == 0) return tervo::ERR_INVALID_ARGUMENT;
    std::memset(buffer, 0, size);
    const int got = port_.Read(buffer, size, timeoutMs);
    if (got < 0) return PortFailure();
    return got > 0 ? got : tervo::ERR_TIMEOUT;
}

TervoError SerialTransport::SerialReadResponse(void* buffer, std::uint16_t size,
                                               std::uint16_t* received, std::uint16_t timeoutMs)
{
    return ReadResponse(buffer, size, received, timeoutMs);
}

TervoError SerialTransport::SerialReadMessage(void* buffer, std::uint16_t* size)
{
    return ReadMessage(buffer, kTransportPacketSize, size);
}

TervoError SerialTransport::SerialReadStatus(TransportStatus* status)
{
    return ReadStatus(status);
}

TervoError SerialTransport::Reader(std::uint16_t kind, std::uint16_t timeoutMs)
{
    return SerialReader(kind, timeoutMs);
}

TervoError SerialTransport::SerialQueueText(std::uint16_t kind, std::uint8_t* text, int count)
{
    if (text == nullptr || count < 1) return tervo::ERR_NO_DATA;
    return FileTextRuns(kind, text, count, tervo::ERR_NO_DATA, nullptr);
}

TervoError SerialTransport::ReadBinaryReply()
{
    const std::uint16_t length = BinaryReplyLength();
    std::vector<std::uint8_t> reply(length);
    std::size_t got = 0;
    TervoError failure = tervo::RESULT_OK;
    // A silent or failed read ends the reply at what came: with 100 bytes expected and 60 received
    // before the silence, an item of 60 is filed as complete. If nothing came, the expected reply
    // stays set and a later round tries again.
    while (got < length) {
        const int done = port_.Read(reply.data() + got, length - got, kReadTimeoutMs);
        if (done < 0) failure = PortFailure();
        if (done <= 0) break;
        got += static_cast<std::size_t>(done);
    }
    // What came is the reply; a line that failed before anything came is a failed read.
    if (got == 0) return failure != tervo::RESULT_OK ? failure : TervoError{tervo::ERR_TIMEOUT};
    // One reply per request: left set, the next poll would take the following text reply (or
    // message) for another record.
    ClearBinaryReply();
    CommLogRead(reply.data(), static_cast<int>(got), &CommLog());
    return FileItem(READ_RESPONSE, reply.data(), static_cast<std::uint16_t>(got), tervo::RESULT_OK);
}

TervoError SerialTransport::ReadRound(std::uint16_t kind)
{
    // A line whose state cannot be read (hung up) is read, so that its failure shows.
    const int queued = port_.InputQueued();
    // An expected binary reply goes ahead of the check for waiting input, because ReadBinaryReply
    // does its own waiting and its bytes must not be sorted as text.
    if (BinaryReply() && BinaryReplyLength() > 0) return ReadBinaryReply();
    if (queued == 0) return tervo::ERR_TIMEOUT;
    std::uint8_t text[kTransportPacketSize];
    const int got = port_.Read(text, sizeof text, 0);
    if (got < 0) return PortFailure();
    if (got == 0) return tervo::ERR_TIMEOUT;
    return SerialQueueText(kind, text, got);
}

TervoError SerialTransport::SerialReader(std::uint16_t kind, std::uint16_t timeoutMs)
{
    const std::uint32_t start = platform::TickCount();
    // A time-out of 0 means one round. Without a limit the loop runs until a round gives something
    // other than a time-out or missing data. With a limit it reads on even after a success and
    // returns the last round's result.
    for (;;) {
        const TervoError result = ReadRound(kind);
        if (IsLineFailure(result) || timeoutMs == 0) return result;
        const bool nothingYet = result == tervo::ERR_TIMEOUT || result == tervo::ERR_NO_DATA;
        if (timeoutMs == kTransportWaitForever) {
            if (!nothingYet) return result;
            port_.WaitReadable(kForeverSliceMs);
            continue;
        }
        const std::uint32_t elapsed = platform::TickCount() - start;
        // The wait below asks for one millisecond more than is left, so that this test ends the
        // loop on waking: with a limit of 10 and 4 gone it waits 7 and lands on 11.
        if (elapsed > timeoutMs) return result;
        // Nothing waiting: wake on the line's next byte rather than spin.
        if (result == tervo::ERR_TIMEOUT) port_.WaitReadable(timeoutMs - elapsed + 1);
    }
}

TervoError SerialTransport::PollDevice()
{
    TervoError result = tervo::ERR_TIMEOUT;
    int queued = port_.InputQueued();
    bool stateLost = queued < 0;
    // Looks at the input at most three times with two pauses between, so a quiet line costs about
    // 20 ms and gives the time-out.
    for (int pauses = 0; !stateLost;) {
        if (queued > 0) {
            result = SerialReader(READ_ANY, kStatusPollMs);
            if (result < 0 && result != tervo::ERR_NO_TERMINATOR) break;
        }
        if (pauses == kStatusPollRounds) break;
        port_.WaitReadable(kStatusPauseMs);
        ++pauses;
        queued = port_.InputQueued();
        stateLost = queued < 0;
    }
    if (stateLost) result = SerialReader(READ_ANY, kStatusPollMs);
    return result;
}

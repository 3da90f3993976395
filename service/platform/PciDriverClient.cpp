/*
 * Each driver call here becomes one request frame on a Unix-domain socket, and the calling thread
 * blocks until the frame with the same id comes back. Transact is the shared path: it registers
 * the id in outstanding_, sends the frame, waits, and turns the answer's status into a
 * PciIoResult. The receiver thread started by Open fills in the registered entries and wakes the
 * waiters. mutex_ guards that shared state but is released around every send, because SendFrame
 * takes it itself.
 */
#include "platform/PciDriverClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/WireBytes.h"

namespace platform {

namespace {

// Waits for the card's greeting: 0 when it takes us, else the errno.
int ReadHello(int fd, std::uint32_t timeoutMs)
{
    pollfd card{fd, POLLIN, 0};
    if (poll(&card, 1, static_cast<int>(timeoutMs)) <= 0) return ETIMEDOUT;
    std::vector<char> packet(kPciFrameMaxSize);
    const ssize_t got = recv(fd, packet.data(), packet.size(), 0);
    PciFrame hello;
    // A peer that closes the connection without greeting counts as a card in use, just like a
    // greeting with a status other than OK.
    if (got <= 0) return EBUSY;
    if (!DecodePciFrame(packet.data(), static_cast<std::size_t>(got), hello) ||
        hello.Request != PCI_FRAME_HELLO)
        return EPROTO;
    return hello.Status == PCI_STATUS_OK ? 0 : EBUSY;
}

}  // namespace

PciDriverClient::~PciDriverClient()
{
    // A std::thread destroyed while still joinable terminates the process, so the receiver has to
    // be joined first.
    Close();
}

int PciDriverClient::Open(const char* path)
{
    if (path == nullptr) return EINVAL;
    if (IsOpen()) return EBUSY;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison keeps room for the terminating null: with Linux's 108-byte sun_path, 107
    // characters fit and 108 are refused.
    if (std::strlen(path) >= sizeof address.sun_path) return ENAMETOOLONG;
    std::strcpy(address.sun_path, path);
    // SOCK_SEQPACKET keeps packet boundaries, so each recv returns one whole frame and nothing has
    // to be reassembled.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    // The greeting is read before the receiver thread exists; otherwise both would compete for the
    // same packet.
    const int hello = ReadHello(fd, kHelloWaitMs);
    if (hello != 0) {
        close(fd);
        return hello;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        socket_ = fd;
        gone_ = false;
    }
    receiver_ = std::thread([this] { Receive(); });
    return 0;
}

bool PciDriverClient::IsOpen() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return socket_ >= 0;
}

void PciDriverClient::Close()
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (socket_ < 0) return;
        fd = socket_;
        // Waiters are marked as aborted before the shutdown. The receiver calls FailAll with EIO
        // on its way out, but that skips entries already answered, so these callers see Aborted
        // and not Failed.
        FailAll(PCI_STATUS_ABORTED, ECANCELED);
    }
    // The receiver ends when the socket is shut down; only then is the descriptor closed.
    shutdown(fd, SHUT_RDWR);
    // Joined without holding mutex_, since the receiver needs it for its last steps and would
    // otherwise deadlock with this thread.
    if (receiver_.joinable()) receiver_.join();
    std::lock_guard<std::mutex> guard(mutex_);
    close(fd);
    socket_ = -1;
}

void PciDriverClient::Cancel()
{
    // Ids are gathered under the lock and sent after it is released, because SendFrame locks the
    // same non-recursive mutex. Nothing is marked as answered here: each waiter returns once the
    // card answers its request.
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& entry : outstanding_)
            if (!entry.second.Answered) ids.push_back(entry.first);
    }
    for (std::uint32_t id : ids) {
        PciFrame cancel;
        cancel.Request = PCI_FRAME_CANCEL;
        cancel.Value = id;
        SendFrame(cancel);
    }
}

bool PciDriverClient::SendFrame(const PciFrame& frame)
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        fd = socket_;
    }
    const std::string packet = EncodePciFrame(frame);
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // by default end the process.
    return fd >= 0 && send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) ==
                          static_cast<ssize_t>(packet.size());
}

void PciDriverClient::Receive()
{
    std::vector<char> packet(kPciFrameMaxSize);
    for (;;) {
        // socket_ is read without the mutex: Open sets it before starting this thread, and Close
        // resets it only after the join.
        const ssize_t got = recv(socket_, packet.data(), packet.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        PciFrame frame;
        if (!DecodePciFrame(packet.data(), static_cast<std::size_t>(got), frame)) continue;
        std::lock_guard<std::mutex> guard(mutex_);
        auto found = outstanding_.find(frame.Id);
        // An answer nobody waits for any more (its wait gave up) is dropped.
        if (found == outstanding_.end() || found->second.Answered) continue;
        found->second.Answered = true;
        found->second.Answer = std::move(frame);
        // All waiters share one condition variable, so notify_one could wake a thread that waits
        // for a different id.
        answered_.notify_all();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // gone_ and FailAll share one lock hold, so a request is either already registered and failed
    // here, or finds gone_ set in Transact.
    gone_ = true;
    FailAll(PCI_STATUS_FAILED, EIO);
}

// The caller must hold mutex_. Answers that have already arrived are kept, and error travels in
// Value, where Transact picks it up for a failed status.
void PciDriverClient::FailAll(std::uint8_t status, int error)
{
    for (auto& entry : outstanding_) {
        if (entry.second.Answered) continue;
        entry.second.Answered = true;
        entry.second.Answer.Status = status;
        entry.second.Answer.Value = static_cast<std::uint32_t>(error);
    }
    answered_.notify_all();
}

bool PciDriverClient::WaitAnswered(std::unique_lock<std::mutex>& lock, std::uint32_t id,
                                   std::uint32_t timeoutMs)
{
    // The id must still be registered, since operator[] would otherwise create an entry that
    // nobody answers.
    auto answered = [this, id] { return outstanding_[id].Answered; };
    if (timeoutMs == kPciWaitForever) {
        answered_.wait(lock, answered);
        return true;
    }
    return answered_.wait_for(lock, std::chrono::milliseconds(timeoutMs), answered);
}

PciIoResult PciDriverClient::Transact(std::uint32_t request, std::uint32_t value,
                                      const std::string& payload, std::uint32_t timeoutMs,
                                      PciFrame* answer)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (socket_ < 0) return MakePciIoResult(PciIoStatus::Failed, 0, EBADF);
    if (gone_) return MakePciIoResult(PciIoStatus::Failed, 0, EIO);
    PciFrame frame;
    frame.Request = request;
    frame.Id = nextId_++;
    frame.Value = value;
    frame.Payload = payload;
    // Registered before sending, because the answer may arrive before SendFrame returns and
    // Receive drops ids it does not find.
    outstanding_[frame.Id];
    lock.unlock();
    const bool sent = SendFrame(frame);
    // errno is saved before further calls can overwrite it.
    const int sendError = errno;
    lock.lock();
    if (!sent) {
        outstanding_.erase(frame.Id);
        return MakePciIoResult(PciIoStatus::Failed, 0, gone_ ? EIO : sendError);
    }
    bool timedOut = false;
    if (!WaitAnswered(lock, frame.Id, timeoutMs)) {
        timedOut = true;
        lock.unlock();
        PciFrame cancel;
        cancel.Request = PCI_FRAME_CANCEL;
        cancel.Value = frame.Id;
        SendFrame(cancel);
        lock.lock();
        // The second wait adds to the first: with timeoutMs 200 the call can last about 1200 ms.
        // An answer that arrives in it is handled like a punctual one.
        if (!WaitAnswered(lock, frame.Id, kCancelGraceMs)) {
            outstanding_.erase(frame.Id);
            return MakePciIoResult(PciIoStatus::TimedOut);
        }
    }
    PciFrame got = std::move(outstanding_[frame.Id].Answer);
    outstanding_.erase(frame.Id);
    lock.unlock();
    switch (got.Status) {
    case PCI_STATUS_OK: {
        // A write's answer gives the accepted byte count in Value; other requests count payload
        // bytes. This is computed before got is moved away.
        const int count =
            static_cast<int>(request == PCI_FRAME_WRITE ? got.Value : got.Payload.size());
        if (answer != nullptr) *answer = std::move(got);
        return MakePciIoResult(PciIoStatus::Completed, count);
    }
    case PCI_STATUS_ABORTED:
        // An abort that follows our own cancel is a time-out; without one, it came from Cancel or
        // Close.
        return MakePciIoResult(timedOut ? PciIoStatus::TimedOut : PciIoStatus::Aborted);
    default:
        return MakePciIoResult(PciIoStatus::Failed, 0,
                               got.Value != 0 ? static_cast<int>(got.Value) : EIO);
    }
}

PciIoResult PciDriverClient::Write(const void* bytes, std::size_t count, std::uint32_t timeoutMs)
{
    if (bytes == nullptr) return MakePciIoResult(PciIoStatus::Failed, 0, EINVAL);
    const auto* text = static_cast<const char*>(bytes);
    std::size_t written = 0;
    // The time-out applies to each piece, not to the whole text. A partly accepted piece continues
    // at its first unaccepted byte.
    while (written < count) {
        const std::size_t piece = std::min(kPciFrameMaxPayload, count - written);
        PciIoResult result =
            Transact(PCI_FRAME_WRITE, 0, std::string(text + written, piece), timeoutMs, nullptr);
        if (result.Status != PciIoStatus::Completed) {
            // Reports the bytes of the earlier pieces, which the card has already accepted.
            result.Count = static_cast<int>(written);
            return result;
        }
        written += static_cast<std::size_t>(result.Count);
        // Without this exit, a card that accepts nothing would keep the loop running; the caller
        // sees Completed with a short count.
        if (result.Count == 0) break;
    }
    return MakePciIoResult(PciIoStatus::Completed, static_cast<int>(written));
}

PciIoResult PciDriverClient::ReadText(void* buffer, std::size_t size, std::uint32_t timeoutMs)
{
    if (buffer == nullptr || size == 0) return MakePciIoResult(PciIoStatus::Failed, 0, EINVAL);
    PciFrame answer;
    const auto wanted = static_cast<std::uint32_t>(std::min(size, kPciFrameMaxPayload));
    PciIoResult result = Transact(PCI_FRAME_READ_TEXT, wanted, std::string(), timeoutMs, &answer);
    if (result.Status != PciIoStatus::Completed) return result;
    // Limited again to the caller's buffer, in case the card sends more than was asked for.
    result.Count = static_cast<int>(std::min(answer.Payload.size(), size));
    std::memcpy(buffer, answer.Payload.data(), static_cast<std::size_t>(result.Count));
    return result;
}

PciIoResult PciDriverClient::ReadBlock(std::uint8_t* block, std::uint32_t timeoutMs)
{
    if (block == nullptr) return MakePciIoResult(PciIoStatus::Failed, 0, EINVAL);
    // Bytes beyond Count therefore read as zero, also after a failure.
    std::memset(block, 0, kPciBlockSize);
    PciFrame answer;
    PciIoResult result = Transact(IOCTL_HXPCI_READ_BLOCK, 0, std::string(), timeoutMs, &answer);
    if (result.Status != PciIoStatus::Completed) return result;
    result.Count = static_cast<int>(std::min(answer.Payload.size(), kPciBlockSize));
    std::memcpy(block, answer.Payload.data(), static_cast<std::size_t>(result.Count));
    return result;
}

PciIoResult PciDriverClient::WaitPending(const PciPending& request, PciPending& answer,
                                         std::uint32_t timeoutMs)
{
    // Cleared before request is encoded, so the two must not be the same object.
    answer = PciPending();
    std::uint8_t bytes[kPciPendingSize];
    EncodePciPending(request, bytes);
    PciFrame got;
    PciIoResult result =
        Transact(IOCTL_HXPCI_WAIT_INTERRUPT, 0,
                 std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), timeoutMs, &got);
    if (result.Status != PciIoStatus::Completed) return result;
    if (got.Payload.size() < kPciPendingSize)
        return MakePciIoResult(PciIoStatus::Failed, 0, EPROTO);
    answer = DecodePciPending(reinterpret_cast<const std::uint8_t*>(got.Payload.data()));
    return result;
}

PciIoResult PciDriverClient::GetInfo(std::uint16_t info[kPciInfoCount], std::uint32_t timeoutMs)
{
    for (std::size_t i = 0; i < kPciInfoCount; ++i)
        info[i] = 0;
    PciFrame got;
    PciIoResult result = Transact(IOCTL_HXPCI_GET_INFO, 0, std::string(), timeoutMs, &got);
    if (result.Status != PciIoStatus::Completed) return result;
    if (got.Payload.size() < 2 * kPciInfoCount)
        return MakePciIoResult(PciIoStatus::Failed, 0, EPROTO);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(got.Payload.data());
    // Identifier i occupies bytes 2i and 2i + 1, so the third one starts at offset 4.
    for (std::size_t i = 0; i < kPciInfoCount; ++i)
        info[i] = tervo::GetU16LE(bytes + 2 * i);
    return result;
}

}  // namespace platform

#pragma once
// What came from a stream and has not been read yet, read with time limits so that no test can
// hang on it. It reads any descriptor: a TCP connection (TcpPeer) or a pipe from a terminal
// program. Bytes that came beyond what one read asked for stay for the next read.

#include <chrono>
#include <cstddef>
#include <string>

#include <unistd.h>

#include "support/LoopbackSockets.h"

namespace testsupport {

class StreamInput
{
public:
    explicit StreamInput(int fd = -1) : fd_(fd) {}
    // Reads from another descriptor (the one before is not closed); what was read stays.
    void SetDescriptor(int fd)
    {
        fd_ = fd;
        ended_ = false;
    }
    int Descriptor() const { return fd_; }

    // Waits up to timeoutMs for input and keeps what came. False when nothing came, or when
    // the stream has ended.
    bool Fill(int timeoutMs)
    {
        if (ended_ || fd_ < 0 || !Readable(fd_, timeoutMs)) return false;
        char buffer[kChunkSize];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // True when input is kept or comes within timeoutMs.
    bool WaitInput(int timeoutMs) { return !pending_.empty() || Fill(timeoutMs); }
    // True once a read found the end of the stream (the peer closed its side).
    bool Ended() const { return ended_; }
    // What came and has not been read.
    const std::string& Buffered() const { return pending_; }
    // The first size bytes of what came (all of it when fewer came), no longer kept.
    std::string Take(std::size_t size)
    {
        std::string taken = pending_.substr(0, size);
        pending_.erase(0, taken.size());
        return taken;
    }

    // Exactly size bytes, or fewer when the stream ends or stays quiet for quietMs.
    std::string Read(std::size_t size, int quietMs)
    {
        while (pending_.size() < size && Fill(quietMs)) {
        }
        return Take(size);
    }
    // Everything up to and with the first `text`, or all that came when it has not come
    // within timeoutMs.
    std::string ReadUntil(const std::string& text, int timeoutMs)
    {
        const auto end = Deadline(timeoutMs);
        std::size_t at = pending_.find(text);
        while (at == std::string::npos && Fill(Left(end)))
            at = pending_.find(text);
        return Take(at == std::string::npos ? pending_.size() : at + text.size());
    }
    // Everything that comes until the stream stays quiet for quietMs (or ends, or has given
    // input for kLongestReadMs, so that a talkative peer cannot hold a test forever).
    std::string ReadQuiet(int quietMs)
    {
        const auto end = Deadline(kLongestReadMs);
        while (Left(end) > 0 && Fill(quietMs)) {
        }
        return Take(pending_.size());
    }
    // True when the stream ends before it stays quiet for quietMs; what came is thrown away.
    bool WaitEnd(int quietMs)
    {
        const auto end = Deadline(kLongestReadMs);
        while (Left(end) > 0 && Fill(quietMs))
            pending_.clear();
        pending_.clear();
        return ended_;
    }

private:
    static constexpr std::size_t kChunkSize = 65536;
    static constexpr int kLongestReadMs = 60000;
    using Clock = std::chrono::steady_clock;

    static Clock::time_point Deadline(int timeoutMs)
    {
        return Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    static int Left(Clock::time_point end)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    int fd_;
    bool ended_ = false;
    std::string pending_;
};

}  // namespace testsupport

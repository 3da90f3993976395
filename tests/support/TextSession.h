#pragma once
// A person at a terminal on the service's port 8000: types lines and reads what comes back,
// up to a text that marks the end of an answer. The reading works on any descriptor, so a
// terminal program on pipes reads the same way.

#include <cstddef>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ProtocolCodes.h"
#include "support/LoopbackSockets.h"
#include "support/WaitFor.h"

namespace testsupport {

constexpr int kTextAnswerWaitMs = 15000;   // a LIST waits for the search and its ARP probes
// The prompt after an answer's last line (a bare "] " also occurs inside answers).
constexpr char kAnswerPrompt[] = "\r\n] ";

// What came from a descriptor and has not been read yet.
class TerminalInput {
public:
    explicit TerminalInput(int fd = -1) : fd_(fd) {}
    void SetDescriptor(int fd) { fd_ = fd; }

    // Everything received until `text` has come (inclusive), or what came before the time-out.
    std::string ReadUntil(const std::string& text, int timeoutMs = kTextAnswerWaitMs)
    {
        WaitFor([&] { return Pull(text); }, timeoutMs);
        const std::size_t at = pending_.find(text);
        if (at == std::string::npos) return Take(pending_.size());
        return Take(at + text.size());
    }
    // What arrived within quietMs, without waiting for anything in particular.
    std::string ReadQuiet(int quietMs)
    {
        WaitFor([&] { return Pull(std::string(1, '\0')); }, quietMs);
        return Take(pending_.size());
    }

private:
    static constexpr int kReadSliceMs = 10;

    bool Pull(const std::string& wanted)
    {
        char buffer[2048];
        while (Readable(fd_, kReadSliceMs)) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
        return pending_.find(wanted) != std::string::npos;
    }
    std::string Take(std::size_t size)
    {
        std::string read = pending_.substr(0, size);
        pending_.erase(0, size);
        return read;
    }

    int fd_;
    std::string pending_;
};

class TextSession {
public:
    TextSession()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Ipv4Address("127.0.0.1", tervo::CLIENT_TCP_PORT);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        input_.SetDescriptor(fd_);
    }
    ~TextSession() { ::close(fd_); }
    TextSession(const TextSession&) = delete;
    TextSession& operator=(const TextSession&) = delete;

    bool Connected() const { return connected_; }
    void Type(const std::string& text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    std::string ReadUntil(const std::string& text, int timeoutMs = kTextAnswerWaitMs)
    {
        return input_.ReadUntil(text, timeoutMs);
    }
    std::string ReadQuiet(int quietMs) { return input_.ReadQuiet(quietMs); }
    // The line typed, and the answer up to the prompt.
    std::string Ask(const std::string& line, int timeoutMs = kTextAnswerWaitMs)
    {
        Type(line);
        return ReadUntil(kAnswerPrompt, timeoutMs);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    TerminalInput input_;
};

}  // namespace testsupport

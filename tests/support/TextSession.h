#pragma once
// A person at a terminal on the service's port 8000: types lines and reads what comes back,
// up to a text that marks the end of an answer.

#include <string>

#include "common/ProtocolCodes.h"
#include "support/TcpPeer.h"

namespace testsupport {

constexpr int kTextAnswerWaitMs = 15000;  // a LIST waits for the search and its ARP probes
// The prompt after an answer's last line (a bare "] " also occurs inside answers).
constexpr char kAnswerPrompt[] = "\r\n] ";

class TextSession
{
public:
    TextSession() : peer_("127.0.0.1", tervo::CLIENT_TCP_PORT) {}

    bool Connected() const { return peer_.Connected(); }
    void Type(const std::string& text) { peer_.Send(text); }
    std::string ReadUntil(const std::string& text, int timeoutMs = kTextAnswerWaitMs)
    {
        return peer_.ReadUntil(text, timeoutMs);
    }
    std::string ReadQuiet(int quietMs) { return peer_.ReadQuiet(quietMs); }
    // The line typed, and the answer up to the prompt.
    std::string Ask(const std::string& line, int timeoutMs = kTextAnswerWaitMs)
    {
        Type(line);
        return ReadUntil(kAnswerPrompt, timeoutMs);
    }

private:
    TcpPeer peer_;
};

}  // namespace testsupport

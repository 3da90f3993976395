#pragma once
// A simulated controller in-process on a clock the test moves, with one peer: what a line of
// statements is answered, and the program stepped in controller time.

#include <cstdint>
#include <map>
#include <string>

#include "sim/Controller.h"

namespace simtest {

class ReplyRecorder : public ctlsim::SimOutput
{
public:
    void SendReply(ctlsim::ChannelId channel, ctlsim::ViaTag, const std::string& bytes) override
    {
        replies[channel] += bytes;
    }
    void SendUnsolicited(ctlsim::ChannelId, ctlsim::UnsolicitedKind,
                         const std::string& bytes) override
    {
        unsolicited += bytes;
    }
    void CloseChannel(ctlsim::ChannelId) override {}
    void Wake() override {}

    std::map<ctlsim::ChannelId, std::string> replies;
    std::string unsolicited;
};

class SimSession
{
public:
    explicit SimSession(ctlsim::SimBehaviour behaviour = ctlsim::SimBehaviour())
        : controller(ctlsim::ControllerIdentity::Default(), [this] { return now; })
    {
        controller.SetBehaviour(behaviour);
        controller.SetOutput(&output);
        peer = controller.OpenChannel(ctlsim::ChannelKind::Stream);
    }

    // The reply to the bytes, within the same clock tick.
    std::string Send(const std::string& bytes)
    {
        output.replies[peer].clear();
        controller.Receive(peer, ctlsim::kViaCommandPort, bytes);
        return output.replies[peer];
    }
    // The clock moves on by ms, the controller polled at every millisecond.
    void Advance(std::uint64_t ms)
    {
        for (std::uint64_t i = 0; i < ms; ++i) {
            ++now;
            controller.Poll();
        }
    }

    std::uint64_t now = 1000;
    ReplyRecorder output;
    ctlsim::Controller controller;
    ctlsim::ChannelId peer = ctlsim::kNoChannel;
};

}  // namespace simtest

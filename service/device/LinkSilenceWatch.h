#pragma once
// Watches a link on which nothing tells the service that its controller has gone: over UDP the
// keep-alive waits for no answer and a silent socket is no error, so a controller that was
// switched off or unplugged would stay "connected" for ever.
//
// Anything the controller sends counts as a sign of life. Once it has sent nothing for two
// keep-alive periods, the I/O thread asks it with the empty command "\r", as a client's command
// goes (normal mode, the usual reply wait); every controller answers that with its prompt.
// When two such probes in a row go unanswered, the link is taken as broken: every attached
// client is told as for a failed link, and the connection ends as their sessions react.
//
// A controller that answers is left alone: the probe's reply is read by the I/O thread and
// goes to no client. The watch runs on the I/O thread only, between requests.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "device/CDBConnection.h"

struct DeviceContext;

class LinkSilenceWatch
{
public:
    // Silence after which the controller is probed.
    static constexpr std::uint32_t kSilenceBeforeProbeMs = 2 * kKeepAlivePeriodMs;
    // How long a probe waits for the prompt: the usual wait of a command.
    static constexpr std::uint16_t kProbeReplyMs = tervo::WAIT_DEFAULT;
    // Unanswered probes in a row that end the link.
    static constexpr int kUnansweredProbesToEnd = 2;

    // Probes the controller when it has been silent too long, and ends the link after the
    // last unanswered probe. Only in the normal I/O mode: the other modes belong to one
    // client, whose stream a probe's reply would join.
    void Check(DeviceContext& context);

    // True once the link was given up (no probe is sent after that).
    bool GaveUp() const { return gaveUp_; }

private:
    // Sends one probe; true when the controller was heard from after it was sent.
    static bool Probe(DeviceContext& context);
    void GiveUp(DeviceContext& context, std::uint32_t silentMs);

    int unanswered_ = 0;  // probes in a row that went unanswered
    bool gaveUp_ = false;
};

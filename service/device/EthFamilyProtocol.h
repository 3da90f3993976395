#pragma once
// The protocol of a controller on the network. Its unsolicited output goes to the event handle
// that the connect learnt ("WH" on the transact socket): messages ("CF"), interrupts ("EI")
// and data records ("DR") are each routed to it, and the handle is let go at the disconnect.
// A controller that does not answer the connect's synchronising, echo-off and identification
// is not one the service can talk to. The link has a keep-alive; over UDP the controller's
// silence is watched as well, since nothing else shows that it has gone. A master reset drops
// the link.

#include "device/FamilyProtocol.h"

class EthFamilyProtocol final : public FamilyProtocol
{
public:
    EventSetupOutcome EnableEvents(DeviceContext& context, EventSetupReply& reply) const override;
    EventSetupOutcome DisableEvents(DeviceContext& context, EventSetupReply& reply) const override;
    bool ConnectNeedsAnswers() const override { return true; }
    // The event handle, unless no event is wanted.
    void LearnBeforeReader(DeviceContext& context) const override;
    // The command handle, unless the connection is silent.
    void LearnAfterIdentify(DeviceContext& context) const override;
    // A UDP controller keeps the handle of every peer until it is told to let it go.
    void ReleaseCommandHandle(DeviceContext& context) const override;
    // One keep-alive byte to the controller's transact port.
    void SendKeepAlive(DeviceContext& context) const override;
    // Over UDP only: a TCP stream reports its own end.
    bool LastHeard(const DeviceContext& context, std::uint32_t& tick) const override;
    bool MasterResetDropsLink() const override { return true; }
    FirmwareSteps Firmware() const override;
};

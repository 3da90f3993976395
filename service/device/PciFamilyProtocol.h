#pragma once
// The protocol of a controller card. The card's model comes from its identifiers, read when
// the connect opens it. The set-up turns messages on and opens the card's output window; data
// records are taken back at the disconnect. A card that does not answer the connect is taken
// as in its operating-system mode. Firmware blocks are paced, and a firmware restart goes to
// the card as one write.

#include "device/FamilyProtocol.h"

class PciFamilyProtocol final : public FamilyProtocol
{
public:
    // Every command must be answered with prompts only; the first that is not ends the set-up.
    EventSetupOutcome EnableEvents(DeviceContext& context, EventSetupReply& reply) const override;
    EventSetupOutcome DisableEvents(DeviceContext& context, EventSetupReply& reply) const override;
    // The card's identifiers and the model they name, into the context and the connection.
    void LearnBeforeReader(DeviceContext& context) const override;
    bool PacesTransfer(std::uint32_t ioMode) const override;
    FirmwareSteps Firmware() const override;
};

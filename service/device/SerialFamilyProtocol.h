#pragma once
// The protocol of a controller on a serial line. The line carries message text only, so the
// set-up switches messages to the line ("CW 1", "CFS") and turns data records and interrupts
// off in the options; nothing is taken back at the disconnect. A controller that does not
// answer the connect is taken as in its operating-system mode. Transfers are paced to the
// line, and a delay mode's further reads wait longer.

#include "device/FamilyProtocol.h"

class SerialFamilyProtocol final : public FamilyProtocol
{
public:
    EventSetupOutcome EnableEvents(DeviceContext& context, EventSetupReply& reply) const override;
    std::uint16_t DelayNextReadMs() const override;
    bool PacesTransfer(std::uint32_t ioMode) const override { return true; }
    // Short blocks pause 1 ms, others kSerialPauseMsPerKilobyte per 1000 bytes; not for the
    // VXR1010, which paces its line itself.
    void PauseAfterTransferBlock(const DeviceContext& context,
                                 std::uint32_t blockSize) const override;
    FirmwareSteps Firmware() const override;
};

/*
 * Supplies the default answers that a family inherits for whatever it does not override. The
 * defaults send nothing to the controller and leave the context and output arguments untouched.
 */
#include "device/FamilyProtocol.h"

#include "device/DeviceDelayMode.h"

EventSetupOutcome FamilyProtocol::EnableEvents(DeviceContext&, EventSetupReply&) const
{
    return EventSetupOutcome::Skipped;
}

EventSetupOutcome FamilyProtocol::DisableEvents(DeviceContext&, EventSetupReply&) const
{
    return EventSetupOutcome::Skipped;
}

bool FamilyProtocol::ConnectNeedsAnswers() const
{
    return false;
}

void FamilyProtocol::LearnBeforeReader(DeviceContext&) const {}

void FamilyProtocol::LearnAfterIdentify(DeviceContext&) const {}

void FamilyProtocol::ReleaseCommandHandle(DeviceContext&) const {}

void FamilyProtocol::SendKeepAlive(DeviceContext&) const {}

bool FamilyProtocol::LastHeard(const DeviceContext&, std::uint32_t&) const
{
    // The tick is not set, so callers must test the result before using it.
    return false;
}

std::uint16_t FamilyProtocol::DelayNextReadMs() const
{
    return kDelayNextReadMs;
}

bool FamilyProtocol::PacesTransfer(std::uint32_t) const
{
    return false;
}

void FamilyProtocol::PauseAfterTransferBlock(const DeviceContext&, std::uint32_t) const {}

bool FamilyProtocol::MasterResetDropsLink() const
{
    return false;
}

FirmwareSteps FamilyProtocol::Firmware() const
{
    // Supported is false by default, which rules out a download.
    return FirmwareSteps{};
}

const FamilyProtocol& FamilyProtocol::None()
{
    // Built on first use and shared by all callers, which works because it holds no state.
    static const FamilyProtocol none{};
    return none;
}

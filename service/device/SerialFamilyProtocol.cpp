/*
 * Turns messages on for a controller on a serial line and slows transfers to what the line can
 * carry. The set-up sends its commands one after another through a single EventSetupReply, whose
 * collected answer decides the outcome. The pacing methods keep no state and work from the model
 * and the block size alone.
 */
#include "device/SerialFamilyProtocol.h"

#include "device/DeviceContext.h"
#include "device/DeviceDelayMode.h"
#include "device/DeviceEvents.h"
#include "device/DeviceTransfer.h"
#include "device/EventSetupReply.h"
#include "helper/TervoHelper.h"
#include "platform/Clock.h"

using namespace tervo;

namespace {

constexpr char kSync[] = "\r\r";
constexpr char kMessagesOn[] = "CW 1\r";
constexpr char kMessagesToLine[] = "CFS\r";

}  // namespace

EventSetupOutcome SerialFamilyProtocol::EnableEvents(DeviceContext& context,
                                                     EventSetupReply& reply) const
{
    ConnectionOptions& options = context.Device.Options;
    reply.Send(context, kSync, kEventSetupSerialSyncMs);
    reply.ReadTrailing(context);
    // Cleared before the commands go out, so both stay 0 even when the set-up then fails.
    options.DataRecord = 0;
    options.Interrupt = 0;
    reply.Send(context, kMessagesOn, kEventSetupReplyMs);
    if (options.Message != 0) reply.Send(context, kMessagesToLine, kEventSetupReplyMs);
    // An empty answer is a failure, whatever AllPrompts says of it.
    return reply.Length() > 0 && reply.AllPrompts() ? EventSetupOutcome::Succeeded
                                                    : EventSetupOutcome::Failed;
}

std::uint16_t SerialFamilyProtocol::DelayNextReadMs() const
{
    return kDelayNextReadSerialMs;
}

void SerialFamilyProtocol::PauseAfterTransferBlock(const DeviceContext& context,
                                                   std::uint32_t blockSize) const
{
    if (context.Device.ModelId == MODEL_VXR1010) return;
    // The integer division drops the fraction, so a product below 1000 gives 0 and no sleep.
    const std::uint32_t pause =
        blockSize < kSerialSmallBlock ? 1 : blockSize * kSerialPauseMsPerKilobyte / 1000;
    if (pause >= 1) platform::SleepMs(pause);
}

FirmwareSteps SerialFamilyProtocol::Firmware() const
{
    FirmwareSteps steps;
    steps.Supported = true;
    steps.EntersOsMode = true;
    steps.EchoOffPaused = true;
    return steps;
}

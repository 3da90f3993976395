#include "device/LinkSilenceWatch.h"

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/CTervoLogger.h"
#include "device/CConnection.h"
#include "device/DeviceCommand.h"
#include "device/DeviceContext.h"
#include "platform/Clock.h"

namespace {

constexpr const char* kFunction = "ProcController";
// The empty command: every controller answers it with its prompt.
constexpr char kProbeCommand[] = "\r";
// Room for the prompt and whatever a controller says with it.
constexpr int kProbeReplySize = 64;

}  // namespace

void LinkSilenceWatch::Check(DeviceContext& context)
{
    std::uint32_t lastHeard = 0;
    if (gaveUp_ || context.IoMode != tervo::IO_NORMAL ||
        !context.Family->LastHeard(context, lastHeard))
        return;
    const std::uint32_t silentMs = platform::TickCount() - lastHeard;
    if (silentMs < kSilenceBeforeProbeMs) {
        unanswered_ = 0;
        return;
    }
    if (Probe(context)) {
        unanswered_ = 0;
        return;
    }
    ++unanswered_;
    TervoLog(LOG_WARNING, context.Device.Id, kFunction,
             "%s: no answer to probe %i after %u ms of silence", DeviceLabelText(context).Text,
             unanswered_, silentMs);
    if (unanswered_ >= kUnansweredProbesToEnd) GiveUp(context, silentMs);
}

bool LinkSilenceWatch::Probe(DeviceContext& context)
{
    // The loop's result of the pass stays as it was: the probe is not a request.
    const TervoError resultBefore = context.LastResult;
    const std::uint32_t sentAt = platform::TickCount();
    char reply[kProbeReplySize + 1] = {};
    std::int16_t length = 0;
    CommandController(context, kProbeCommand, CommandLength(kProbeCommand), reply, kProbeReplySize,
                      &length, kProbeReplyMs);
    context.LastResult = resultBefore;

    std::uint32_t lastHeard = 0;
    context.Family->LastHeard(context, lastHeard);
    const std::uint32_t now = platform::TickCount();
    // Heard at or after the probe went out (compared as distances back from now, so that
    // the tick may wrap).
    return now - lastHeard <= now - sentAt;
}

void LinkSilenceWatch::GiveUp(DeviceContext& context, std::uint32_t silentMs)
{
    gaveUp_ = true;
    TervoLog(LOG_INFO, context.Device.Id, kFunction,
             "%s: nothing heard from the controller for %u ms; the link is taken as broken",
             DeviceLabelText(context).Text, silentMs);
    if (context.Connection != nullptr) context.Connection->FireLinkFailure(tervo::ERR_TIMEOUT);
}

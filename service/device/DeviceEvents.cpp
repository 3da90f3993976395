/*
 * Turns a controller's unsolicited output on when a connection comes up and off when it goes down.
 * Both entry points first decide from the context whether there is anything to do, then leave the
 * commands themselves to the context's Family and judge only the outcome it returns. Neither
 * returns a result, so a failure shows in the log and in the event sent to the I/O owner.
 */
#include "device/DeviceEvents.h"

#include <cstring>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/DeviceContext.h"
#include "device/EventSetupReply.h"
#include "device/FamilyProtocol.h"

using namespace tervo;

namespace {

constexpr const char* kEnableFunction = "EnableEvents";
constexpr const char* kDisableFunction = "DisableEvents";

// The format must hold one %s and one %i in that order, as the reply's bytes and length are its
// only arguments.
void ReportFailure(DeviceContext& context, const char* function, const char* format,
                   const EventSetupReply& reply)
{
    const Format512 text(format, reply.Bytes(), static_cast<int>(reply.Length()));
    // The finished text passes through "%s" because it contains bytes from the controller; a
    // percent sign among them must not be read as a format.
    TervoLog(LOG_WARNING, context.Device.Id, function, "%s", text.c_str());
    SendDeviceEvent(context.IoOwner, context.Device, EVT_EVENT_SETUP, text.c_str(),
                    static_cast<std::uint32_t>(std::strlen(text)), RESULT_OK);
}

}  // namespace

void EnableEvents(DeviceContext& context)
{
    const DeviceLabelText label(context);
    // This case returns with the options untouched, unlike the next one.
    if (context.Device.ModelId == MODEL_OS) {
        TervoLog(LOG_INFO, context.Device.Id, kEnableFunction,
                 "Bypass event setup for device %s because device is in Operating System mode",
                 label.Text);
        return;
    }
    ConnectionOptions& options = context.Device.Options;
    if (!WantsEvents(options)) {
        TervoLog(
            LOG_INFO, context.Device.Id, kEnableFunction,
            "Bypass event setup for device %s because the silent option or all events are disabled",
            label.Text);
        // options refers to the context's own fields, so a device with Silent 0 and all three
        // events off is held as Silent 1 with 0, 0, 0 from here on.
        options.Silent = 1;
        options.DataRecord = options.Interrupt = options.Message = 0;
        return;
    }
    TervoLog(LOG_INFO, context.Device.Id, kEnableFunction, "Enable event for device %s",
             label.Text);

    EventSetupReply reply;
    const EventSetupOutcome outcome = context.Family->EnableEvents(context, reply);
    // Skipped counts as neither success nor failure: nothing is logged here and no event goes out.
    if (outcome == EventSetupOutcome::Skipped) return;
    if (outcome == EventSetupOutcome::Succeeded)
        TervoLog(LOG_INFO, context.Device.Id, kEnableFunction, "Event setup successful");
    else
        ReportFailure(context, kEnableFunction,
                      "Event setup failed with reply data [%s] and size [%i]", reply);
}

void DisableEvents(DeviceContext& context)
{
    const DeviceLabelText label(context);
    TervoLog(LOG_INFO, context.Device.Id, kDisableFunction, "Disable event for device %s",
             label.Text);
    // The same test as in EnableEvents, made on the options as they stand at disconnect; the model
    // is not looked at here.
    if (!WantsEvents(context.Device.Options)) {
        TervoLog(
            LOG_INFO, context.Device.Id, kDisableFunction,
            "Skip disable event for device %s due to connected via silent mode or all events are disabled.",
            label.Text);
        return;
    }
    EventSetupReply reply;
    const EventSetupOutcome outcome = context.Family->DisableEvents(context, reply);
    if (outcome == EventSetupOutcome::Skipped) return;
    if (outcome == EventSetupOutcome::Succeeded)
        TervoLog(LOG_INFO, context.Device.Id, kDisableFunction, "Event port disabled for device %s",
                 label.Text);
    else
        ReportFailure(context, kDisableFunction,
                      "Event port shutdown failed with reply data [%s] and size [%i]", reply);
}

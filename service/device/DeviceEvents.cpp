#include "device/DeviceEvents.h"

#include <cstring>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/DeviceCommand.h"
#include "device/DeviceContext.h"


using namespace tervo;

namespace {

constexpr const char* kEnableFunction = "EnableEvents";
constexpr const char* kDisableFunction = "DisableEvents";
// Replies of the set-up commands are gathered into this many bytes.
constexpr int kSetupReplySize = 128;

constexpr char kSerialSync[] = "\r\r";
constexpr char kMessagesToSerial[] = "CFS\r";
constexpr char kPciMessagesOn[] = "CW 1\r";
constexpr char kPciNeedsDu1[] = "DU 1\r";
constexpr char kPciWindowOff[] = "CW,,0\r";
constexpr char kPciWindowOn[] = "CW,,1\r";
constexpr char kDataRecordsOff[] = "DR 0\r";
constexpr char kInterruptsOff[] = "EI 0,0,-1\r";
constexpr char kMessagesOff[] = "CFS\r";

// The reply of the last set-up command, with what trailed it.
struct SetupReply {
    char Bytes[kSetupReplySize + 1] = {};
    std::int16_t Length = 0;

    void Clear()
    {
        std::memset(Bytes, 0, sizeof Bytes);
        Length = 0;
    }
    bool HasRefusal() const { return std::memchr(Bytes, '?', static_cast<std::size_t>(Length)) != nullptr; }
    bool AllPrompts() const
    {
        for (int index = 0; index < Length; ++index)
            if (Bytes[index] != ':') return false;
        return true;
    }
};

bool HasNoEthInterrupts(std::uint8_t model)
{
    return model == MODEL_ZEB_Q400 || model == MODEL_ZEB_R100;
}

bool HasNoPciDataRecords(std::uint8_t model)
{
    return model == MODEL_VXR1850 || model == MODEL_VXR1851;
}

// Handles 'A' to 'H' are numbered 0 to 7 in the commands that take a handle number.
int HandleNumber(char letter)
{
    return letter - 'A';
}

bool IsHandleLetter(char letter)
{
    return letter >= 'A' && letter <= 'H';
}

bool NoEventsWanted(const ConnectionOptions& options)
{
    return options.Silent != 0 ||
           (options.DataRecord == 0 && options.Interrupt == 0 && options.Message == 0);
}

// One set-up command; its reply replaces the last one.
TervoError Send(DeviceContext& context, SetupReply& reply, const char* command, std::uint32_t length,
                std::uint16_t wait)
{
    reply.Clear();
    return CommandController(context, command, length, reply.Bytes, kSetupReplySize, &reply.Length, wait);
}

// Whatever the controller sends after the last command (more prompts, for example) is added to
// its reply, until a read brings nothing.
void ReadTrailing(DeviceContext& context, SetupReply& reply)
{
    while (reply.Length < kSetupReplySize) {
        const std::int16_t before = reply.Length;
        ReadController(context, reply.Bytes, kSetupReplySize, reply.Length, kEventSetupDrainMs);
        if (reply.Length == before) return;
    }
}

void ReportFailure(DeviceContext& context, const char* function, const char* format,
                   const SetupReply& reply)
{
    const Format512 text(format, reply.Bytes, static_cast<int>(reply.Length));
    TervoLog(LOG_WARNING, context.Device.Id, function, "%s", text.c_str());
    SendDeviceEvent(context.IoOwner, context.Device, EVT_EVENT_SETUP, text.c_str(),
                    static_cast<std::uint32_t>(std::strlen(text)), RESULT_OK);
}

// ---- enable, by family ----------------------------------------------------------------

bool EnableEthernet(DeviceContext& context, SetupReply& reply)
{
    ConnectionOptions& options = context.Device.Options;
    const char handle = context.EventHandle;
    if (HasNoEthInterrupts(context.Device.ModelId)) options.Interrupt = 0;
    if (options.Message != 0) {
        const Format16 command("CF%c\r", handle);
        Send(context, reply, command, static_cast<std::uint32_t>(std::strlen(command)), kEventSetupEthReplyMs);
    }
    if (options.Interrupt != 0) {
        const Format16 command("EI ,0,%i\r", HandleNumber(handle));
        Send(context, reply, command, static_cast<std::uint32_t>(std::strlen(command)), kEventSetupEthReplyMs);
    }
    if (options.DataRecord != 0) {
        const Format16 command("DR,%i\r", HandleNumber(handle));
        Send(context, reply, command, static_cast<std::uint32_t>(std::strlen(command)), kEventSetupEthReplyMs);
    }
    ReadTrailing(context, reply);
    return reply.Length > 0 && !reply.HasRefusal();
}

bool PciTransportOpen(DeviceContext& context)
{
    return context.Pci.IsInitialised();
}

// Every command must be answered with prompts only; the first that is not ends the set-up.
bool EnablePci(DeviceContext& context, SetupReply& reply)
{
    ConnectionOptions& options = context.Device.Options;
    options.DataRecord = options.Interrupt = options.Message = 1;
    if (!PciTransportOpen(context)) {
        options.DataRecord = 0;
        options.Interrupt = 0;
    } else if (HasNoPciDataRecords(context.Device.ModelId)) {
        options.DataRecord = 0;
    }
    Send(context, reply, kPciMessagesOn, CommandLength(kPciMessagesOn), kEventSetupReplyMs);
    if (!reply.AllPrompts()) return false;
    if (context.Device.ModelId == MODEL_VXR1840) {
        Send(context, reply, kPciNeedsDu1, CommandLength(kPciNeedsDu1), kEventSetupReplyMs);
        if (!reply.AllPrompts()) return false;
    }
    Send(context, reply, kPciWindowOff, CommandLength(kPciWindowOff), kEventSetupReplyMs);
    if (!reply.AllPrompts()) return false;
    Send(context, reply, kPciWindowOn, CommandLength(kPciWindowOn), kEventSetupReplyMs);
    return reply.Length > 0 && reply.AllPrompts();
}

// A serial line carries message text only.
bool EnableSerial(DeviceContext& context, SetupReply& reply)
{
    ConnectionOptions& options = context.Device.Options;
    Send(context, reply, kSerialSync, CommandLength(kSerialSync), kEventSetupSerialSyncMs);
    ReadTrailing(context, reply);
    options.DataRecord = 0;
    options.Interrupt = 0;
    Send(context, reply, kPciMessagesOn, CommandLength(kPciMessagesOn), kEventSetupReplyMs);
    if (options.Message != 0)
        Send(context, reply, kMessagesToSerial, CommandLength(kMessagesToSerial), kEventSetupReplyMs);
    return reply.Length > 0 && reply.AllPrompts();
}

// ---- disable ----------------------------------------------------------------------------

bool DisableEthernet(DeviceContext& context, SetupReply& reply)
{
    const ConnectionOptions& options = context.Device.Options;
    if (options.DataRecord != 0)
        Send(context, reply, kDataRecordsOff, CommandLength(kDataRecordsOff), kEventSetupReplyMs);
    if (options.Interrupt != 0 && !HasNoEthInterrupts(context.Device.ModelId))
        Send(context, reply, kInterruptsOff, CommandLength(kInterruptsOff), kEventSetupReplyMs);
    if (options.Message != 0)
        Send(context, reply, kMessagesOff, CommandLength(kMessagesOff), kEventSetupReplyMs);
    ReadTrailing(context, reply);
    const bool done = reply.Length > 0 && reply.AllPrompts();

    // The controller keeps the event handle of a peer until it is told to let it go.
    if (IsHandleLetter(context.EventHandle)) {
        const Format16 command("IH%c=>-1\r", context.EventHandle);
        SetupReply closing;
        Send(context, closing, command, static_cast<std::uint32_t>(std::strlen(command)), WAIT_NONE);
    }
    return done;
}

bool DisablePci(DeviceContext& context, SetupReply& reply)
{
    Send(context, reply, kDataRecordsOff, CommandLength(kDataRecordsOff), kEventSetupReplyMs);
    ReadTrailing(context, reply);
    return reply.Length > 0 && reply.AllPrompts();
}

}  // namespace

void EnableEvents(DeviceContext& context)
{
    const DeviceLabelText label(context);
    if (context.Device.ModelId == MODEL_OS) {
        TervoLog(LOG_INFO, context.Device.Id, kEnableFunction,
                 "Bypass event setup for device %s because device is in Operating System mode", label.Text);
        return;
    }
    ConnectionOptions& options = context.Device.Options;
    if (NoEventsWanted(options)) {
        TervoLog(LOG_INFO, context.Device.Id, kEnableFunction,
                 "Bypass event setup for device %s because the silent option or all events are disabled",
                 label.Text);
        options.Silent = 1;
        options.DataRecord = options.Interrupt = options.Message = 0;
        return;
    }
    TervoLog(LOG_INFO, context.Device.Id, kEnableFunction, "Enable event for device %s", label.Text);

    SetupReply reply;
    bool done = false;
    switch (DeviceFamily(context)) {
    case CONN_FAMILY_ETHERNET:
        // Without a known event handle there is nowhere to send the output to.
        if (!IsHandleLetter(context.EventHandle)) return;
        done = EnableEthernet(context, reply);
        break;
    case CONN_FAMILY_PCI:
        done = EnablePci(context, reply);
        break;
    case CONN_FAMILY_SERIAL:
        done = EnableSerial(context, reply);
        break;
    default:
        return;
    }
    if (done)
        TervoLog(LOG_INFO, context.Device.Id, kEnableFunction, "Event setup successful");
    else
        ReportFailure(context, kEnableFunction, "Event setup failed with reply data [%s] and size [%i]", reply);
}

void DisableEvents(DeviceContext& context)
{
    const DeviceLabelText label(context);
    TervoLog(LOG_INFO, context.Device.Id, kDisableFunction, "Disable event for device %s", label.Text);
    if (NoEventsWanted(context.Device.Options)) {
        TervoLog(LOG_INFO, context.Device.Id, kDisableFunction,
                 "Skip disable event for device %s due to connected via silent mode or all events are disabled.",
                 label.Text);
        return;
    }
    SetupReply reply;
    bool done = false;
    switch (DeviceFamily(context)) {
    case CONN_FAMILY_ETHERNET:
        done = DisableEthernet(context, reply);
        break;
    case CONN_FAMILY_PCI:
        done = DisablePci(context, reply);
        break;
    default:
        return;
    }
    if (done)
        TervoLog(LOG_INFO, context.Device.Id, kDisableFunction, "Event port disabled for device %s", label.Text);
    else
        ReportFailure(context, kDisableFunction, "Event port shutdown failed with reply data [%s] and size [%i]",
                      reply);
}

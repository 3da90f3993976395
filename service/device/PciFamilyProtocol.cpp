/*
 * Sets up and tears down events on a PCI card and reads the card's model from its PCI information.
 * LearnBeforeReader stores the model in the context, and EnableEvents later uses it to choose
 * options and commands. Firmware transfers are paced and go through the operating-system mode.
 */
#include "device/PciFamilyProtocol.h"

#include "common/ProtocolCodes.h"
#include "core/BoundedFormat.h"
#include "device/CConnection.h"
#include "device/DeviceContext.h"
#include "device/DeviceEvents.h"
#include "device/EventSetupReply.h"
#include "helper/TervoHelper.h"

using namespace tervo;

namespace {

constexpr char kMessagesOn[] = "CW 1\r";
constexpr char kNeedsDu1[] = "DU 1\r";
constexpr char kWindowOff[] = "CW,,0\r";
constexpr char kWindowOn[] = "CW,,1\r";

// EnableEvents turns the data record option off for these models.
bool HasNoDataRecords(std::uint8_t model)
{
    return model == MODEL_VXR1850 || model == MODEL_VXR1851;
}

EventSetupOutcome OutcomeOf(bool done)
{
    return done ? EventSetupOutcome::Succeeded : EventSetupOutcome::Failed;
}

}  // namespace

EventSetupOutcome PciFamilyProtocol::EnableEvents(DeviceContext& context,
                                                  EventSetupReply& reply) const
{
    ConnectionOptions& options = context.Device.Options;
    // Overwrites whatever options were there: all three start on and are then narrowed to what the
    // card can deliver.
    options.DataRecord = options.Interrupt = options.Message = 1;
    if (!context.Pci.IsInitialised()) {
        options.DataRecord = 0;
        options.Interrupt = 0;
    } else if (HasNoDataRecords(context.Device.ModelId)) {
        options.DataRecord = 0;
    }
    reply.Send(context, kMessagesOn, kEventSetupReplyMs);
    // AllPrompts is also true for an empty reply, so silence does not stop the sequence here; any
    // byte other than ':' does.
    if (!reply.AllPrompts()) return EventSetupOutcome::Failed;
    if (context.Device.ModelId == MODEL_VXR1840) {
        reply.Send(context, kNeedsDu1, kEventSetupReplyMs);
        if (!reply.AllPrompts()) return EventSetupOutcome::Failed;
    }
    reply.Send(context, kWindowOff, kEventSetupReplyMs);
    if (!reply.AllPrompts()) return EventSetupOutcome::Failed;
    reply.Send(context, kWindowOn, kEventSetupReplyMs);
    // The last command must really be answered: an empty reply, accepted in the earlier steps,
    // counts as failure here.
    return OutcomeOf(reply.Length() > 0 && reply.AllPrompts());
}

EventSetupOutcome PciFamilyProtocol::DisableEvents(DeviceContext& context,
                                                   EventSetupReply& reply) const
{
    // Sent whatever the options say, unlike the Ethernet tear-down, which checks each one.
    reply.Send(context, kDataRecordsOff, kEventSetupReplyMs);
    reply.ReadTrailing(context);
    return OutcomeOf(reply.Length() > 0 && reply.AllPrompts());
}

void PciFamilyProtocol::LearnBeforeReader(DeviceContext& context) const
{
    std::uint16_t info[kPciInfoCount] = {};
    context.Pci.PciGetInfo(info);
    const std::uint8_t model = TervoGetModelIdFromPciInfo(info[0], info[1]);
    char name[kModelNameSize];
    TervoGetModelIdStr(model, name, sizeof name);
    // The card is queried before the lock is taken, so DeviceLock is held only while the results
    // are copied.
    platform::CriticalSectionLock guard(context.Connection->DeviceLock);
    for (int index = 0; index < kPciInfoCount; ++index)
        context.Connection->PciInfo[index] = info[index];
    // The I/O thread's record and the connection's shared one are updated under the same lock, so
    // both name the same model.
    for (DeviceRecord* record : {&context.Device, &context.Connection->Device}) {
        record->ModelId = model;
        CopyText(record->Model, name);
    }
}

bool PciFamilyProtocol::PacesTransfer(std::uint32_t ioMode) const
{
    // Blocks in IO_UPDATE are not paced on account of the link, though IsPacedTransfer may still
    // pace them for the controller's model or mode.
    return ioMode == IO_FIRMWARE;
}

FirmwareSteps PciFamilyProtocol::Firmware() const
{
    FirmwareSteps steps;
    steps.Supported = true;
    steps.RestartInOneWrite = true;
    steps.EntersOsMode = true;
    return steps;
}

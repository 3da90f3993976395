/*
 * Keeps a connection's I/O mode and its list of attached sessions. LookUp is the table of
 * permitted mode changes, SwitchIoCmdType applies it, and OnModeChanged then adjusts the delay,
 * transfer and update-link fields that depend on the mode. ProcEvents serves attach and detach
 * requests and uses the same switch to bring the connection back to IO_NORMAL when the holder of
 * an exclusive mode leaves.
 */
#include "device/DeviceIoMode.h"

#include <cstring>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/CTervoLogger.h"
#include "core/GuardedList.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/DeviceConnect.h"
#include "device/DeviceContext.h"
#include "device/DeviceTransfer.h"

namespace {

using namespace tervo;

// HolderOnly means the change needs the owner argument of SwitchIoCmdType to be true; the table
// itself does not know who is asking.
enum class Transition {
    Refused,
    Always,
    HolderOnly
};

// IO_NORMAL is in its own list, so asking for it again succeeds. It is the only mode that can be
// requested while already set.
bool IsReachableFromNormal(std::uint32_t mode)
{
    switch (mode) {
    case 0:
    case IO_UNBUFFERED:
    case IO_NORMAL:
    case IO_DELAY:
    case IO_TRANSACTION:
    case IO_UPDATE:
    case IO_FIRMWARE:
    case IO_DELAY_CHECK:
    case IO_BINARY_REPLY:
    case IO_RESET:
    case IO_MASTER_RESET:
        return true;
    default:
        return false;
    }
}

// Apart from 0, IO_UNBUFFERED and IO_NORMAL, a mode leads only to IO_NORMAL. Going from IO_DELAY
// to IO_FIRMWARE therefore takes two changes, the first of them by the holder.
Transition LookUp(std::uint32_t current, std::uint32_t requested)
{
    switch (current) {
    case 0:
        return requested == IO_UNBUFFERED || requested == IO_NORMAL ? Transition::Always
                                                                    : Transition::Refused;
    case IO_UNBUFFERED:
        if (requested == 0) return Transition::Always;
        return requested == IO_NORMAL ? Transition::HolderOnly : Transition::Refused;
    case IO_NORMAL:
        return IsReachableFromNormal(requested) ? Transition::Always : Transition::Refused;
    case IO_DELAY:
    case IO_DELAY_CHECK:
    case IO_TRANSACTION:
    case IO_UPDATE:
    case IO_FIRMWARE:
    case IO_BINARY_REPLY:
        return requested == IO_NORMAL ? Transition::HolderOnly : Transition::Refused;
    case IO_RESET:
    case IO_MASTER_RESET:
        return requested == IO_NORMAL ? Transition::Always : Transition::Refused;
    default:
        return Transition::Refused;
    }
}

bool IsTransferMode(std::uint32_t mode)
{
    return mode == IO_UPDATE || mode == IO_FIRMWARE;
}

// Fields that follow a change of mode. False when a transfer mode cannot have the link it needs:
// the old mode is back and LastResult holds the failure.
bool OnModeChanged(DeviceContext& context, std::uint32_t before, std::uint32_t after)
{
    // Cleared on leaving, so that the next delay does not start with the tail of the last one.
    if (before == IO_DELAY || before == IO_DELAY_CHECK) {
        std::memset(context.DelayTail, 0, sizeof context.DelayTail);
        context.DelayDataSeen = 0;
    }
    if (IsTransferMode(after)) {
        // Counters and flags of an earlier transfer are reset before the link is opened, and stay
        // reset if opening fails.
        context.UseUpdateLink = 0;
        context.FirmwareCleanupDue = 0;
        context.DownloadFailed = 0;
        context.DownloadTotal = 0;
        context.DownloadPackets = 0;
        // A controller on UDP takes its transfer blocks over a TCP link of their own.
        if (context.Device.Type == CONN_ETH_UDP) {
            const TervoError opened = OpenUpdateLink(context, after);
            if (opened < 0) {
                // SwitchIoCmdType has already stored the new mode, so it must be taken back here.
                context.IoMode = before;
                context.LastResult = opened;
                return false;
            }
        }
        // Set only after the link is open. The set-up itself waits for RunPendingFirmwareSetup.
        if (after == IO_FIRMWARE) context.FirmwareSetupPending = 1;
    }
    // Both transfer modes mark the update link, but only leaving IO_FIRMWARE makes a clean-up due,
    // which later ends the connection.
    if (IsTransferMode(before) && !IsTransferMode(after)) {
        context.UseUpdateLink = 1;
        if (before == IO_FIRMWARE) context.FirmwareCleanupDue = 1;
    }
    return true;
}

// The outcome is left in LastResult, which ProcEvents sends as the answer.
void AttachClient(DeviceContext& context, const RequesterInfo& requester, const char* device)
{
    char client[kLabelSize];
    GetClientStr(requester, client, sizeof client);
    if (context.Connection == nullptr || !context.Connection->IsConnected()) {
        context.LastResult = ERR_CLOSED;
        return;
    }
    ClientList& list = context.Connection->EventClients;
    context.LastResult = list.Add(requester);
    const int count = GetListCount(list);
    if (context.LastResult >= 0)
        TervoLog(LOG_INFO, context.Device.Id, "ProcEvents",
                 "Client %s added to device %s list. Total client count = %i", client, device,
                 count);
    else
        TervoLog(LOG_ERROR, context.Device.Id, "ProcEvents",
                 "Client %s failed to add to device %s list due to %i. Total client count = %i",
                 client, device, context.LastResult, count);
}

// Takes the session off the list; the last one to leave ends the connection.
void DetachClient(DeviceContext& context, const RequesterInfo& requester, const char* device)
{
    char client[kLabelSize];
    GetClientStr(requester, client, sizeof client);
    int count = 0;
    // Without a connection the count stays 0, and the request takes the same path as the last
    // session leaving.
    if (context.Connection != nullptr) {
        context.Connection->EventClients.Remove(requester);
        count = GetListCount(context.Connection->EventClients);
    }
    TervoLog(LOG_INFO, context.Device.Id, "ProcEvents",
             "Client %s removed from device %s list. Total client count = %i", client, device,
             count);
    // The last session gets ERR_CLOSED as its answer; earlier ones keep the RESULT_OK that
    // ProcEvents set.
    if (count == 0) {
        DisconnController(context, false);
        context.LastResult = ERR_CLOSED;
    }
}

// Id 0 is excluded, so a requester without an id does not pass for the holder when IoOwner.Id is 0
// too.
bool IsHolder(const DeviceContext& context, const RequesterInfo& requester)
{
    return requester.Id != 0 && requester.Id == context.IoOwner.Id;
}

}  // namespace

bool IsExclusiveIoMode(std::uint32_t mode)
{
    switch (mode) {
    case IO_UNBUFFERED:
    case IO_TRANSACTION:
    case IO_DELAY:
    case IO_DELAY_CHECK:
    case IO_UPDATE:
    case IO_FIRMWARE:
        return true;
    default:
        return false;
    }
}

// True when the mode is now the requested one. On false LastResult is set only if a transfer link
// could not be opened, not when the table refuses.
bool SwitchIoCmdType(DeviceContext& context, std::uint32_t requested, bool owner)
{
    const std::uint32_t before = context.IoMode;
    const Transition transition = LookUp(before, requested);
    const bool allowed =
        transition == Transition::Always || (transition == Transition::HolderOnly && owner);
    if (!allowed) {
        // A refused request still ends a reset mode: asking for IO_DELAY in IO_RESET returns false
        // and leaves IO_NORMAL, so a second try can succeed.
        if (before == IO_RESET || before == IO_MASTER_RESET) context.IoMode = IO_NORMAL;
        return false;
    }
    context.IoMode = requested;
    char label[kLabelSize];
    GetDeviceLabel(context, label, sizeof label);
    TervoLog(LOG_TRACE, context.Device.Id, "SwitchIoCmdType", "Device[%s]: %s -> %s", label,
             GetIoModeStr(before), GetIoModeStr(requested));
    // Repeating IO_NORMAL skips the follow-up work, as nothing has changed.
    return before == requested || OnModeChanged(context, before, requested);
}

void ProcEvents(DeviceContext& context, const RequesterInfo& requester, std::uint32_t* returnMode,
                tervo::DataHeader* header)
{
    // DetachClient writes LastResult only when the last session leaves, so it has to start from
    // RESULT_OK.
    context.LastResult = RESULT_OK;
    SetRequesterInfo(context.AttachRequester, requester);
    char device[kLabelSize];
    GetDeviceLabel(context, device, sizeof device);
    switch (header->Cmd) {
    case CMD_CONNECT:
        AttachClient(context, requester, device);
        PostDeviceReply(requester, *header, nullptr, 0, context.LastResult);
        break;
    case CMD_DISCONNECT:
        DetachClient(context, requester, device);
        PostDeviceReply(requester, *header, nullptr, 0, context.LastResult);
        // Checked after the session is off the list. If the holder of IO_TRANSACTION detaches
        // while others stay, the mode returns to IO_NORMAL, the caller's return mode follows and
        // the queue is reopened; for any other session the mode is left alone.
        if (IsExclusiveIoMode(context.IoMode) && IsHolder(context, requester)) {
            SwitchIoCmdType(context, IO_NORMAL, true);
            if (returnMode != nullptr) *returnMode = IO_NORMAL;
            if (context.Queue != nullptr) context.Queue->Reopen();
        }
        break;
    default:
        // Other commands only leave this result behind; no reply is posted here.
        context.LastResult = ERR_NOT_SUPPORTED;
        break;
    }
}

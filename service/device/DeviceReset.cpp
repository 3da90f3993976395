#include "device/DeviceReset.h"

#include <cstring>

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CRequestQueue.h"
#include "core/CTervoLogger.h"
#include "core/RequestItem.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/DeviceCommand.h"
#include "device/DeviceConnect.h"
#include "device/DeviceContext.h"
#include "device/DeviceIoMode.h"
#include "platform/Clock.h"

namespace {

using namespace tervo;

struct ResetKind {
    bool Master;
    TervoEvent Starting;
    TervoEvent Done;
    const char* StartingText;
};

ResetKind KindOf(const DeviceContext& context)
{
    if (context.IoMode == IO_MASTER_RESET)
        return {true, EVT_MASTER_RESETTING, EVT_MASTER_RESET_DONE, kMasterResettingText};
    return {false, EVT_RESETTING, EVT_RESET_DONE, kResettingText};
}

// To the connection's clients and then to the attached clients, without the NUL.
void TellEveryone(DeviceContext& context, TervoEvent event, const char* text, TervoError result)
{
    if (context.Connection == nullptr) return;
    const int size = static_cast<int>(std::strlen(text));
    context.Connection->FireClientEvent(event, text, size, result);
    context.Connection->FireDeviceListEvent(event, text, size, result);
}

// Queued commands would reach a controller that is going away: they are turned away with the
// reset's text; CONNECT and DISCONNECT are still carried out.
void TurnAwayQueued(DeviceContext& context, std::uint32_t* returnMode, const char* text)
{
    if (context.Queue == nullptr) return;
    while (std::unique_ptr<RequestItem> item = context.Queue->Take()) {
        const RequesterInfo requester = item->Requester;
        tervo::DataHeader header = item->Header;
        FreeRequestItem(std::move(item));
        if (header.Cmd == CMD_DATA)
            PostDeviceReply(requester, header, text, static_cast<std::uint32_t>(std::strlen(text)),
                            ERR_DEVICE_RESETTING);
        else
            ProcEvents(context, requester, returnMode, &header);
    }
}

void SendResetCommand(DeviceContext& context, const RequesterInfo& requester,
                      tervo::DataHeader& header, const std::uint8_t* data, std::uint32_t size,
                      bool writeOnly)
{
    if (data == nullptr || size == 0) {
        PostDeviceReply(requester, header, nullptr, 0, RESULT_OK);
        return;
    }
    context.CommandData = data;
    context.CommandSize = size;
    if (writeOnly) {
        WriteController(context);
        PostDeviceReply(requester, header, nullptr, 0,
                        context.LastResult < 0 ? context.LastResult : TervoError{RESULT_OK});
    } else {
        ProcCmdReply(context, header);
    }
    context.CommandData = nullptr;
    context.CommandSize = 0;
}

void LogStart(DeviceContext& context, const RequesterInfo& requester, const std::uint8_t* data,
              std::uint32_t size)
{
    char client[kLabelSize];
    char device[kLabelSize];
    char command[kDataPreviewSize];
    GetClientStr(requester, client, sizeof client);
    GetDeviceLabel(context, device, sizeof device);
    FormatDataPreview(command, data, static_cast<int>(size), static_cast<int>(size));
    TervoLog(LOG_INFO, context.Device.Id, "ResetController", "%s resetting %s with command %s",
             client, device, command);
}

void TellDone(DeviceContext& context, const ResetKind& kind, const char* format, const char* device,
              TervoError result)
{
    char text[kLabelSize];
    FormatTo(text, sizeof text, format, device);
    TervoLog(result < 0 ? LOG_ERROR : LOG_INFO, context.Device.Id, "ResetController", "%s", text);
    TellEveryone(context, kind.Done, text, result);
}

// After a master reset over Ethernet the controller has forgotten its settings: the connection
// ends. Ending it ends the clients' sessions, so they are told first, or the end of the reset
// would reach nobody.
void EndWithoutReconnect(DeviceContext& context, const ResetKind& kind, const char* device)
{
    TellDone(context, kind, kResetNoReconnectText, device, RESULT_OK);
    DisconnController(context, false);
    context.ResetInProgress = false;
}

void Reconnect(DeviceContext& context, const ResetKind& kind, const char* device)
{
    DisconnController(context, true);
    // The reader of the old link has been stopped: from here on a lost link is a real failure.
    context.ResetInProgress = false;
    TervoLog(LOG_INFO, context.Device.Id, "ResetController", "Reconnecting %s after reset", device);
    platform::SleepMs(kResetReconnectPauseMs);
    ConnController(context);
    if (context.LastResult >= 0) {
        TellDone(context, kind, kResetDoneText, device, RESULT_OK);
        return;
    }
    TellDone(context, kind, kResetReconnectFailedText, device, context.LastResult);
    DisconnController(context, false);
}

}  // namespace

bool ResetController(DeviceContext& context, const RequesterInfo& requester,
                     std::uint32_t* returnMode, tervo::DataHeader* header, const std::uint8_t* data,
                     std::uint32_t size)
{
    LogStart(context, requester, data, size);
    const ResetKind kind = KindOf(context);
    // A controller that drops its link at once on a master reset is only written to, and the
    // connection ends without a reconnect.
    const bool dropsLink = kind.Master && context.Family->MasterResetDropsLink();
    TellEveryone(context, kind.Starting, kind.StartingText, RESULT_OK);
    if (context.Queue != nullptr) context.Queue->Close(ERR_DEVICE_RESETTING);
    TurnAwayQueued(context, returnMode, kind.StartingText);
    if (context.LastResult == ERR_CLOSED) {
        // The last attached client left meanwhile: the connection has ended, nothing to reset.
        PostDeviceReply(requester, *header, nullptr, 0, ERR_CLOSED);
        return true;
    }

    SetRequesterInfo(context.IoOwner, requester);
    // The controller may drop its link as soon as it has the command.
    context.ResetInProgress = true;
    SendResetCommand(context, requester, *header, data, size, dropsLink);
    SwitchIoCmdType(context, returnMode != nullptr ? *returnMode : std::uint32_t{IO_NORMAL}, true);

    char device[kLabelSize];
    GetDeviceLabel(context, device, sizeof device);
    context.LastResult = RESULT_OK;
    TervoLog(LOG_INFO, context.Device.Id, "ResetController", "Disconnecting %s after reset",
             device);
    if (dropsLink)
        EndWithoutReconnect(context, kind, device);
    else
        Reconnect(context, kind, device);
    return true;
}

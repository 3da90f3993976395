#include "device/DeviceConnect.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CRequestQueue.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/BackgroundReader.h"
#include "device/CConnection.h"
#include "device/DeviceCommand.h"
#include "device/DeviceContext.h"
#include "device/DeviceEvents.h"
#include "device/DeviceIoMode.h"
#include "device/FamilyProtocol.h"
#include "platform/Clock.h"
#include "transport/CommLog.h"

using namespace tervo;

namespace {

constexpr const char* kConnectFunction = "ConnController";
constexpr const char* kDisconnectFunction = "DisconnController";
constexpr const char* kLayoutFunction = "UpdateDataRecordInfo";

// Reply buffer of the layout query.
constexpr int kLayoutReplySize = 1024;
// Pieces of the layout reply that are read.
constexpr int kLayoutFields = 4;

constexpr char kSyncCommand[] = "\r\r";
constexpr char kEchoOffCommand[] = "EO0\r";
constexpr char kWakeCommand[] = "\r";
constexpr char kIdentifyCommand[] = "\x12\x16\r";
constexpr char kSerialNumberQuery[] = "MG_BN\r";
constexpr char kLayoutQuery[] = "QZ\r";
// Ends a download in progress at disconnect: a backslash and two carriage returns.
constexpr char kEndDownload[] = "\\\r\r";

CommLogFile* TransportCommLog(DeviceContext& context)
{
    return context.Transport != nullptr ? &context.Transport->CommLog() : nullptr;
}

void OpenCommLog(DeviceContext& context)
{
    CommLogFile* file = TransportCommLog(context);
    if (context.Device.Options.CommLog != 0 && file != nullptr)
        MakeCommLogName(*file, context.Device.Options.CommLogPath, context.Device.Address);
}

// A warning or failure of the connect goes to whoever asked for the connect, and to the log.
void Report(DeviceContext& context, int level, TervoEvent event, const char* text)
{
    TervoLog(level, context.Device.Id, kConnectFunction, "%s", text);
    SendDeviceEvent(context.AttachRequester, context.Device, event, text,
                    static_cast<std::uint32_t>(std::strlen(text)), RESULT_OK);
}

// Writes a command without reading its reply. The write's result (LastResult).
TervoError WriteCommand(DeviceContext& context, const char* command, std::uint32_t length)
{
    context.CommandData = reinterpret_cast<const std::uint8_t*>(command);
    context.CommandSize = length;
    WriteController(context);
    context.CommandData = nullptr;
    context.CommandSize = 0;
    return context.LastResult;
}

// ---- opening the transport --------------------------------------------------------------

TervoError OpenTransport(DeviceContext& context)
{
    // The Ethernet open probes the address itself; -200 when it does not answer.
    if (context.Transport == nullptr) return ERR_NOT_SUPPORTED;
    return context.Transport->OpenDevice(context.Device);
}

void CloseTransport(DeviceContext& context)
{
    if (context.Transport == nullptr) {
        context.LastResult = ERR_NOT_SUPPORTED;
        return;
    }
    context.Transport->CloseDevice();
    context.LastResult = RESULT_OK;
}

void FailOpen(DeviceContext& context, TervoError result)
{
    context.Connection->Connected.Reset();
    SwitchIoCmdType(context, 0, false);
    context.Queue->Close(result < 0 ? result : static_cast<TervoError>(ERR_SERVER_FAILURE));
    context.LastResult = result;
}

void MarkOpen(DeviceContext& context)
{
    context.Connection->Connected.Set();
    SwitchIoCmdType(context, IO_NORMAL, false);
    context.Queue->Reopen();
    OpenCommLog(context);
    context.Connection->FireClientEvent(EVT_DEVICE_CONNECTED, nullptr, 0, RESULT_OK);
}

// ---- a known state: synchronised, echo off ----------------------------------------------

// The direct read of the device's transport, past the queues: bytes, or a failure.
int DirectRead(DeviceContext& context, void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    if (context.Transport == nullptr) return ERR_NOT_SUPPORTED;
    return context.Transport->DirectRead(buffer, size, timeoutMs);
}

// Reads and drops whatever the controller still sends after "\r\r": 0 once it is quiet, else
// the failure (-200 when it will not stop sending).
TervoError DrainAfterSync(DeviceContext& context)
{
    char buffer[kConnectReadSize];
    const std::uint32_t start = platform::TickCount();
    bool bytesCame = false;
    for (;;) {
        if (platform::TickCount() - start > kSyncGarbageLimitMs) return ERR_NOT_FOUND;
        const std::uint32_t wait = bytesCame ? kSyncNextReadMs : kSyncFirstReadMs;
        const int read =
            DirectRead(context, buffer, sizeof buffer, static_cast<std::uint16_t>(wait));
        if (read > 0) bytesCame = true;
        if (read >= 0 || read == ERR_NO_TERMINATOR) continue;
        if (read == ERR_TIMEOUT || bytesCame) return RESULT_OK;
        return static_cast<TervoError>(read);
    }
}

bool Synchronise(DeviceContext& context, TervoError& error)
{
    WriteCommand(context, kSyncCommand, CommandLength(kSyncCommand));
    error = DrainAfterSync(context);
    if (error == RESULT_OK) return true;
    const DeviceLabelText label(context);
    const Format512 text =
        error == ERR_NOT_FOUND
            ? Format512("Device %s continuously generate garbage data.", label.Text)
            : Format512("Failed to sync IO with device %s due to error %i.", label.Text, error);
    ReportConnectWarning(context, text);
    return false;
}

// "EO0\r" must be answered with the prompt; error is 0 when bytes came without it.
bool EchoOff(DeviceContext& context, TervoError& error)
{
    WriteCommand(context, kEchoOffCommand, CommandLength(kEchoOffCommand));
    char buffer[kConnectReadSize];
    int length = 0;
    error = RESULT_OK;
    while (length < kConnectReadSize && (length == 0 || buffer[length - 1] != ':')) {
        const int read = DirectRead(context, buffer + length,
                                    static_cast<std::uint16_t>(kConnectReadSize - length),
                                    static_cast<std::uint16_t>(kEchoReadMs));
        if (read <= 0) {
            error = static_cast<TervoError>(length > 0 ? 0 : (read < 0 ? read : ERR_TIMEOUT));
            break;
        }
        length += read;
    }
    if (length > 0 && buffer[length - 1] == ':') return true;
    const DeviceLabelText label(context);
    ReportConnectWarning(
        context,
        Format512("Failed to disable echo with device %s due to error %i.", label.Text, error));
    return false;
}

// ---- the background reader ---------------------------------------------------------------

// False when the reader could not be started or is not running; LastResult then holds a
// failure, so that the connect fails rather than leave a connection whose every command
// times out for want of a reader.
bool StartBackgroundReader(DeviceContext& context)
{
    CopyDeviceRecord(context.ReaderDevice, context.Device);
    const TervoError started =
        context.BackgroundThread.StartThread(ThreadBackground, &context, true);
    if (started != RESULT_OK) {
        if (context.LastResult >= 0) context.LastResult = started;
        return false;
    }
    for (int check = 0; check < kReaderStartChecks; ++check) {
        if (context.BackgroundThread.IsRunning()) return true;
        platform::SleepMs(kReaderStartCheckMs);
    }
    if (context.LastResult >= 0) context.LastResult = ERR_INIT_FAILED;
    const DeviceLabelText label(context);
    Report(context, LOG_SYSTEM, EVT_CONNECT_FAILED,
           Format512("Failed to start background thread for Device %s due to error %i.", label.Text,
                     context.LastResult));
    return false;
}

// ---- identification: revision, serial number, command handle -------------------------------

void ApplyRevision(DeviceContext& context, const char* reply)
{
    SetModelFromRevision(context.Device, reply);
    platform::CriticalSectionLock guard(context.Connection->DeviceLock);
    SetModelFromRevision(context.Connection->Device, reply);
}

void SetSerial(DeviceContext& context, std::uint32_t serial)
{
    context.Device.Serial = serial;
    platform::CriticalSectionLock guard(context.Connection->DeviceLock);
    context.Connection->Device.Serial = serial;
}

// The number whose digits start at the reply's first digit; 0 when the reply holds none.
std::uint32_t ParseSerialNumber(const char* reply)
{
    while (*reply != '\0' && !std::isdigit(static_cast<unsigned char>(*reply)))
        ++reply;
    return *reply == '\0' ? 0 : static_cast<std::uint32_t>(std::strtoul(reply, nullptr, 10));
}

void ReadSerialNumber(DeviceContext& context)
{
    char reply[kConnectReadSize + 1] = {};
    std::int16_t length = 0;
    const TervoError result =
        CommandController(context, kSerialNumberQuery, CommandLength(kSerialNumberQuery), reply,
                          kConnectReadSize, &length, kIdentifyReplyMs);
    if (result < 0) {
        const DeviceLabelText label(context);
        ReportConnectWarning(
            context, Format512("Failed to get Serial Number with device %s due to error %i.",
                               label.Text, result));
        SetSerial(context, 0);
        return;
    }
    if (length > 0) SetSerial(context, ParseSerialNumber(reply));
}

// False when the identity query failed; the caller decides whether that ends the connect.
bool Identify(DeviceContext& context)
{
    char reply[kConnectReadSize + 1] = {};
    std::int16_t length = 0;
    CommandController(context, kWakeCommand, CommandLength(kWakeCommand), reply, kConnectReadSize,
                      &length, kIdentifyReplyMs);

    std::memset(reply, 0, sizeof reply);
    length = 0;
    const TervoError result =
        CommandController(context, kIdentifyCommand, CommandLength(kIdentifyCommand), reply,
                          kConnectReadSize, &length, kIdentifyReplyMs);
    if (result < 0) {
        const DeviceLabelText label(context);
        ReportConnectWarning(
            context,
            Format512("Failed to get ^R^V with device %s due to error %i.", label.Text, result));
        context.LastResult = result;
        return false;
    }
    if (length > 0) {
        const char* model = reply;
        while (*model != '\0' && !(*model >= 'A' && *model <= 'Z'))
            ++model;
        if (*model != '\0') ApplyRevision(context, model);
    }
    ReadSerialNumber(context);
    return true;
}

// ---- sharing what was learnt, and the end of the connect ---------------------------------

void ShareOptionsAndHandles(DeviceContext& context)
{
    context.Device.CommandHandle = static_cast<std::uint8_t>(context.CommandHandle);
    context.Device.EventHandle = static_cast<std::uint8_t>(context.EventHandle);
    platform::CriticalSectionLock guard(context.Connection->DeviceLock);
    DeviceRecord& shared = context.Connection->Device;
    shared.Options = context.Device.Options;
    shared.CommandHandle = context.Device.CommandHandle;
    shared.EventHandle = context.Device.EventHandle;
}

void Finish(DeviceContext& context, bool forced)
{
    const DeviceLabelText label(context);
    if (forced) {
        TervoLog(LOG_INFO, context.Device.Id, kConnectFunction,
                 "Connect to device %s with force... Setting device to operate in OS Mode",
                 label.Text);
        ApplyRevision(context, MODEL_OS_NAME);
        context.LastResult = RESULT_OK;
    } else {
        TervoLog(LOG_INFO, context.Device.Id, kConnectFunction, "Connect to device %s", label.Text);
    }
    if (context.Device.ModelId == MODEL_OS)
        TervoLog(LOG_INFO, context.Device.Id, kConnectFunction,
                 "Device %s is in Operating System mode", label.Text);
    else
        EnableEvents(context);

    ShareOptionsAndHandles(context);
    context.DataRecordLayout = QzLayout{};

    if (context.Device.Options.Silent != 0) return;
    const bool read = UpdateDataRecordInfo(context);
    // A controller in its operating-system mode (a forced connect among them) has no data
    // record to describe; it must still be reachable, for a firmware download above all.
    if (!read && context.Device.ModelId == MODEL_OS && context.LastResult < 0)
        context.LastResult = RESULT_OK;
}

// Everything between the open transport and the shared results: synchronising, echo off,
// handles, the background reader and identification. False when the connect stops early
// (LastResult holds why); forced tells whether the controller is taken without identification.
bool BringUp(DeviceContext& context, bool& forced)
{
    const FamilyProtocol& family = *context.Family;
    forced = context.Device.Options.Silent != 0;
    if (!forced) {
        TervoError error = RESULT_OK;
        bool ready = Synchronise(context, error);
        if (ready) ready = EchoOff(context, error);
        if (!ready && family.ConnectNeedsAnswers()) {
            // On a link whose controller must answer, one that does not take "EO0" with its
            // prompt is not one we can talk to: a connect that went on as a success would serve
            // no command.
            context.LastResult = error < 0 ? error : static_cast<TervoError>(ERR_NO_TERMINATOR);
            return false;
        }
        forced = !ready;
    }

    family.LearnBeforeReader(context);

    if (!StartBackgroundReader(context)) return false;

    if (!forced && !Identify(context)) {
        if (family.ConnectNeedsAnswers()) return false;
        forced = true;
    }
    family.LearnAfterIdentify(context);
    return true;
}

// The disconnect begins here: every queued request learns that the connection is gone.
void FailQueuedRequests(DeviceContext& context)
{
    context.Queue->Close(ERR_CLOSED);
    while (std::unique_ptr<RequestItem> item = context.Queue->Take()) {
        const RequesterInfo requester = item->Requester;
        const DataHeader header = item->Header;
        FreeRequestItem(std::move(item));
        PostDeviceReply(requester, header, nullptr, 0, ERR_CLOSED);
    }
    context.Connection->FireClientEvent(EVT_DEVICE_DISCONNECTED, nullptr, 0, RESULT_OK);
    context.Connection->FireDeviceListEvent(EVT_DEVICE_DISCONNECTED, nullptr, 0, RESULT_OK);
}

}  // namespace

void ReportConnectWarning(DeviceContext& context, const char* text)
{
    Report(context, LOG_ERROR, EVT_CONNECT_WARNING, text);
}

TervoError ConnController(DeviceContext& context)
{
    if (context.Connection == nullptr || context.Queue == nullptr) {
        context.LastResult = ERR_INVALID_ARGUMENT;
        return context.LastResult;
    }
    if (context.Connection->IsConnected()) {
        const DeviceLabelText label(context);
        TervoLog(LOG_WARNING, context.Device.Id, kConnectFunction, "Device %s already connected.",
                 label.Text);
        OpenCommLog(context);
        return context.LastResult;
    }

    const TervoError opened = OpenTransport(context);
    if (opened != RESULT_OK) {
        FailOpen(context, opened);
        return context.LastResult;
    }
    context.LastResult = RESULT_OK;
    MarkOpen(context);

    bool forced = false;
    if (BringUp(context, forced)) Finish(context, forced);
    return context.LastResult;
}

void DisconnController(DeviceContext& context, bool keep)
{
    if (context.Connection == nullptr || context.Queue == nullptr) return;
    if (!keep) FailQueuedRequests(context);

    if (context.IoMode == IO_UPDATE)
        WriteCommand(context, kEndDownload, CommandLength(kEndDownload));
    DisableEvents(context);
    context.Family->ReleaseCommandHandle(context);

    context.BackgroundThread.StopRestartable(kReaderStopWaitMs);
    CloseTransport(context);
    context.Connection->Connected.Reset();
    SwitchIoCmdType(context, 0, false);

    const DeviceLabelText label(context);
    TervoLog(LOG_INFO, context.Device.Id, kDisconnectFunction,
             "Device %s disconnect with result: %i", label.Text, context.LastResult);
    if (keep) return;

    CommLogClose(TransportCommLog(context));
    // The I/O thread ends after its current step; the registry deletes the connection once it
    // has.
    context.Connection->IoThread.StopEvent().Set();
}

bool UpdateDataRecordInfo(DeviceContext& context)
{
    context.DataRecordLayout = QzLayout{};
    char reply[kLayoutReplySize + 1] = {};
    std::int16_t length = 0;
    context.LastResult = CommandController(context, kLayoutQuery, CommandLength(kLayoutQuery),
                                           reply, kLayoutReplySize, &length, kIdentifyReplyMs);
    if (context.LastResult < 0) {
        const DeviceLabelText label(context);
        TervoLog(LOG_ERROR, context.Device.Id, kLayoutFunction,
                 "Failed to get QZ info with device %s due to error %i.", label.Text,
                 context.LastResult);
        return false;
    }
    if (length <= 0) {
        TervoLog(LOG_ERROR, context.Device.Id, kLayoutFunction, "Invalid QZ reply size %i.",
                 length);
        return false;
    }
    TervoLog(LOG_INFO, context.Device.Id, kLayoutFunction, "QZ reply: %s.", reply);

    std::uint8_t fields[kLayoutFields] = {};
    const char* piece = reply;
    for (int index = 0; index < kLayoutFields; ++index) {
        if (piece == nullptr) {
            TervoLog(LOG_ERROR, context.Device.Id, kLayoutFunction, "Invalid QZ Reply");
            return false;
        }
        fields[index] = static_cast<std::uint8_t>(std::strtol(piece, nullptr, 10));
        piece = std::strchr(piece, ',');
        if (piece != nullptr) ++piece;
    }
    QzLayout& layout = context.DataRecordLayout;
    layout.Qz1 = fields[0];
    layout.Qz2 = fields[1];
    layout.Qz3 = fields[2];
    layout.Qz4 = fields[3];
    layout.Valid = 1;
    TervoLog(LOG_INFO, context.Device.Id, kLayoutFunction, "Expected QR content size: %i.",
             layout.Qz1 * layout.Qz4 + layout.Qz2 + layout.Qz3);
    return true;
}

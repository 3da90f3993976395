/*
 * Leads a controller into its firmware-update mode before a transfer and closes the transfer
 * afterwards. Two context flags drive it: RunPendingFirmwareSetup acts on FirmwareSetupPending and
 * RunDueFirmwareCleanup on FirmwareCleanupDue, and each clears its flag once it has acted.
 * Commands and replies all pass through the link that FirmwareRecord picks. Failures travel in
 * context.LastResult, from which the client's answer is taken, so a step that overwrites it too
 * early changes what the client is told.
 */
#include "device/DeviceFirmware.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/ClientList.h"
#include "core/CRequestQueue.h"
#include "core/CTervoLogger.h"
#include "core/GuardedList.h"
#include "core/ResultText.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/DeviceCommand.h"
#include "device/DeviceContext.h"
#include "device/DeviceIoMode.h"
#include "helper/TervoHelper.h"
#include "platform/Clock.h"
#include "transport/EthTransport.h"

namespace {

using namespace tervo;

constexpr int kDrainReadSize = 450;
// Snapshot room beyond the list's count, for clients that attach while it is copied.
constexpr std::int32_t kSnapshotSpare = 2;

constexpr char kWakeUp[] = "\r\r";
constexpr char kRestart[] = "RS\r";
constexpr char kWakeUpAndRestart[] = "\r\rRS\r";
// A byte array without a closing NUL, so its length is taken with sizeof and not with
// CommandLength as for the strings around it.
constexpr std::uint8_t kToOsMode[] = {0x0F, 0x13, 0x0D};
constexpr char kCarriageReturn[] = "\r";
constexpr char kEchoOff[] = "EO0\r";
constexpr char kClosingCommands[] = "DH0;BN\r";

// The record a firmware transfer uses: the update link of a UDP controller, else the device's
// own transport.
CTransport* FirmwareRecord(DeviceContext& context)
{
    if (context.Device.Type == CONN_ETH_UDP) return &context.EthUpdate;
    return context.Transport;
}

// Writes through the firmware record: the write's result, -10 without a transport.
int WriteFamily(DeviceContext& context, const void* bytes, std::uint32_t count)
{
    CTransport* record = FirmwareRecord(context);
    if (record == nullptr) return ERR_NOT_SUPPORTED;
    return WriteDeviceCmd(context.Device, *record, bytes, count);
}

// True only for a complete write: 2 of 3 bytes is not enough.
bool Written(int result, std::uint32_t count)
{
    // The sign is tested before the cast, because a negative result such as -10 would turn into a
    // huge unsigned count.
    return result >= 0 && static_cast<std::uint32_t>(result) == count;
}

// Replies must be read from the link the commands were written to, so this follows FirmwareRecord.
CTransport* FirmwareReadRecord(DeviceContext& context)
{
    return FirmwareRecord(context);
}

// Clears *received before anything can fail, so a caller sees 0 bytes and not an old count when
// there is no transport.
TervoError ReadFamily(DeviceContext& context, void* buffer, std::uint16_t size,
                      std::uint16_t* received, std::uint16_t timeoutMs)
{
    *received = 0;
    CTransport* record = FirmwareReadRecord(context);
    if (record == nullptr) return ERR_NOT_SUPPORTED;
    return record->ReadResponse(buffer, size, received, timeoutMs);
}

// Both flags can be set together, when bytes arrived before a read failed. Both stay false when
// the controller said nothing.
struct DrainResult {
    bool Answered = false;
    bool Failed = false;
};

// Reads what the controller says until it is quiet. A failure other than a time-out becomes
// LastResult; readOver: an unfinished response is read on rather than a failure.
DrainResult Drain(DeviceContext& context, bool readOver)
{
    DrainResult drain;
    // The way out is a read that brings nothing more. Reads of 450 and 120 bytes followed by
    // ERR_TIMEOUT give Answered true and Failed false, so even a good drain ends with one read
    // that comes back empty.
    for (;;) {
        char buffer[kDrainReadSize + 1] = {};
        std::uint16_t received = 0;
        const TervoError result =
            ReadFamily(context, buffer, kDrainReadSize, &received, kFirmwareDrainReadMs);
        // Counted before the result is looked at, so bytes that came with an unfinished response
        // or a time-out still count as an answer.
        if (received > 0) drain.Answered = true;
        if (result >= 0 || (result == ERR_NO_TERMINATOR && readOver)) continue;
        if (result == ERR_NO_DATA || result == ERR_TIMEOUT) return drain;
        context.LastResult = result;
        drain.Failed = true;
        return drain;
    }
}

// The requester is left out, as it asked for the mode itself. Id 0 does not identify a session, so
// an entry with id 0 is told even if the requester's id is 0 too.
void TellOtherClients(DeviceContext& context, const RequesterInfo& requester,
                      const RequesterInfo* clients, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (clients[i].Id != 0 && clients[i].Id == requester.Id) continue;
        SendDeviceEvent(clients[i], context.Device, EVT_FIRMWARE_MODE, nullptr, 0,
                        ERR_UPDATING_FIRMWARE);
    }
}

// Works on a copy of the client list, so the events are sent from the snapshot and not while
// walking the shared list. Without a connection there is nobody to tell, which counts as success.
bool SendFirmwareModeEvents(DeviceContext& context, const RequesterInfo& requester)
{
    if (context.Connection == nullptr) return true;
    ClientList& attached = context.Connection->EventClients;
    std::vector<RequesterInfo> clients;
    try {
        // With 3 clients attached this makes room for 5. The number to use afterwards is the one
        // CopyOut returns, not the vector's size, since the spare entries may stay empty.
        clients.resize(static_cast<std::size_t>(GetListCount(attached) + kSnapshotSpare));
    } catch (const std::bad_alloc&) {
        TervoLog(LOG_SYSTEM, context.Device.Id, "SetupFirmwareDownload",
                 "Unable to fire client event due to out of memory");
        context.LastResult = ERR_NO_MEMORY;
        return false;
    }
    const std::int32_t count =
        attached.CopyOut(clients.data(), static_cast<std::int32_t>(clients.size()));
    TellOtherClients(context, requester, clients.data(), count);
    return true;
}

// "\r\r" and "RS\r" as separate writes, each followed by a pause and a drain.
bool RestartSeparately(DeviceContext& context)
{
    const int wake = WriteFamily(context, kWakeUp, CommandLength(kWakeUp));
    platform::SleepMs(kFirmwareRestartPauseMs);
    // A failed wake-up write is passed over and the restart command is still tried. Once the
    // wake-up has gone out, though, a silent controller ends the restart with ERR_TIMEOUT.
    if (wake >= 0) {
        const DrainResult drain = Drain(context, false);
        if (drain.Failed) return false;
        if (!drain.Answered) {
            context.LastResult = ERR_TIMEOUT;
            return false;
        }
    }
    const int restart = WriteFamily(context, kRestart, CommandLength(kRestart));
    platform::SleepMs(kFirmwareRestartPauseMs);
    // Here a failed write is final, and its negative result is what the client will be told.
    if (restart < 0) {
        context.LastResult = static_cast<TervoError>(restart);
        return false;
    }
    const DrainResult drain = Drain(context, false);
    if (drain.Failed) return false;
    if (!drain.Answered) context.LastResult = ERR_TIMEOUT;
    return drain.Answered;
}

// The variant for families that take both commands together. There is no pause between write and
// drain, and the drain reads on over an unfinished response, which RestartSeparately would treat
// as a failure.
bool RestartInOneWrite(DeviceContext& context)
{
    const int result = WriteFamily(context, kWakeUpAndRestart, CommandLength(kWakeUpAndRestart));
    if (result < 0) {
        context.LastResult = static_cast<TervoError>(result);
        return false;
    }
    const DrainResult drain = Drain(context, true);
    if (drain.Failed) return false;
    if (!drain.Answered) context.LastResult = ERR_TIMEOUT;
    return drain.Answered;
}

// The family chooses the variant. Each path that returns false has set LastResult first, as
// SetupFirmwareDownload logs it straight away.
bool Restart(DeviceContext& context)
{
    const FirmwareSteps steps = context.Family->Firmware();
    if (!steps.Supported) {
        context.LastResult = ERR_NOT_SUPPORTED;
        return false;
    }
    return steps.RestartInOneWrite ? RestartInOneWrite(context) : RestartSeparately(context);
}

// The write's result is dropped, but a failing drain still reaches LastResult, where
// SetupFirmwareDownload looks after PrepareController.
void WritePauseDrain(DeviceContext& context, const void* bytes, std::uint32_t count, bool pause)
{
    WriteFamily(context, bytes, count);
    if (pause) platform::SleepMs(kFirmwarePreparePauseMs);
    Drain(context, true);
}

// Serial and PCI controllers are brought into their operating-system mode first; one that is
// in it already (or unknown) only has its echo switched off, on a serial line.
void PrepareController(DeviceContext& context)
{
    const FirmwareSteps steps = context.Family->Firmware();
    if (!steps.EntersOsMode) return;
    const std::uint8_t model = context.Device.ModelId;
    if (model == MODEL_UNKNOWN || model == MODEL_OS) {
        // EchoOffPaused decides here whether the echo command is sent at all; at the end of the
        // function it only decides whether a pause follows it.
        if (steps.EchoOffPaused) WritePauseDrain(context, kEchoOff, CommandLength(kEchoOff), true);
        return;
    }
    const int toOs = WriteFamily(context, kToOsMode, sizeof kToOsMode);
    // Drained whether or not the write was complete, so that its output is not mistaken for the
    // reply to a later command.
    Drain(context, true);
    if (!Written(toOs, sizeof kToOsMode)) return;
    WritePauseDrain(context, kCarriageReturn, CommandLength(kCarriageReturn), true);
    WritePauseDrain(context, kEchoOff, CommandLength(kEchoOff), steps.EchoOffPaused);
}

// Reads the reason from LastResult, so call it before anything else writes that field.
void LogSetupFailure(DeviceContext& context, const char* device)
{
    TervoLog(LOG_ERROR, context.Device.Id, "SetupFirmwareDownload",
             "Failed to setup firmware download on connection %s due to %s(%i).", device,
             GetErrorStr(context.LastResult), context.LastResult);
}

// Waits for the controller's output at the end of the download: the last read's bytes.
void WaitForEnd(DeviceContext& context, char* last, std::uint16_t& lastCount)
{
    // The limit is tested only after a read without data, so the wait can run over by about one
    // read. With silent reads of 500 ms it gives up after some 20 of them.
    const std::uint32_t start = platform::TickCount();
    for (;;) {
        char buffer[kFirmwareEndReadSize + 1] = {};
        std::uint16_t received = 0;
        const TervoError result =
            ReadFamily(context, buffer, kFirmwareEndReadSize, &received, kFirmwareEndReadMs);
        // A read may bring up to 1024 bytes while the caller's buffer holds 450. Of 1000 bytes the
        // first 450 are handed back, of 20 all 20.
        lastCount = received < kFirmwareCleanupBufferSize
                        ? received
                        : std::uint16_t{kFirmwareCleanupBufferSize};
        // Each round overwrites the one before, so last and lastCount describe the latest read and
        // are not a collection of all output.
        std::memcpy(last, buffer, lastCount);
        if (received > 0 && result >= 0) {
            context.LastResult = RESULT_OK;
            return;
        }
        // Time-outs and empty reads are waited through until the limit; other results end the
        // wait. A result of 0 or more without bytes also ends here, and the caller then recognises
        // it by its count of 0.
        if ((result != ERR_TIMEOUT && result != ERR_NO_DATA) ||
            platform::TickCount() - start > kFirmwareEndWaitMs) {
            context.LastResult = result;
            return;
        }
    }
}

// Takes one reply off the line and ignores both its content and its result; the commands have been
// sent and nothing depends on the answer.
void ReadClosingReply(DeviceContext& context)
{
    char buffer[kDrainReadSize + 1] = {};
    std::uint16_t received = 0;
    ReadFamily(context, buffer, kDrainReadSize, &received, kFirmwareClosingReplyMs);
}

void SendClosingCommands(DeviceContext& context)
{
    // Families on a network link get their closing commands before the restart, which is sent to
    // every family. Only the restart's write decides LastResult.
    if (context.Family->Firmware().NetworkLink) {
        WriteFamily(context, kClosingCommands, CommandLength(kClosingCommands));
        ReadClosingReply(context);
    }
    const int restart = WriteFamily(context, kRestart, CommandLength(kRestart));
    // The byte count of a successful write is no result to hand a client.
    context.LastResult = restart < 0 ? static_cast<TervoError>(restart) : TervoError{RESULT_OK};
    ReadClosingReply(context);
}

}  // namespace

// Writes the optional binary header and then the text. With four-digit guard words the text is 12
// characters on a network link and 11 otherwise. Send the returned length of bytes: it leaves out
// the closing NUL, and strlen is no substitute because the header is raw bytes.
int FormatFirmwareModeCommand(bool ethernet, char* buffer, int size)
{
    int length = 0;
    if (ethernet) {
        // Asks for the header plus one byte, so that the room left for snprintf is at least 1 and
        // never negative when cast to size_t.
        if (size < static_cast<int>(sizeof FIRMWARE_ETH_HEADER) + 1) return 0;
        std::memcpy(buffer, FIRMWARE_ETH_HEADER, sizeof FIRMWARE_ETH_HEADER);
        const int header = static_cast<int>(sizeof FIRMWARE_ETH_HEADER);
        length = std::snprintf(buffer + header, static_cast<std::size_t>(size - header),
                               "%c%04X,%c%04X\r", CONTROLLER_HEX_PREFIX, FIRMWARE_GUARD_WORD_1,
                               CONTROLLER_HEX_PREFIX, FIRMWARE_GUARD_WORD_2);
        if (length < 0 || length >= size - header) return 0;
        return header + length;
    }
    length = std::snprintf(buffer, static_cast<std::size_t>(size), "%c%04X,%04X\r",
                           FIRMWARE_MODE_LETTER, FIRMWARE_GUARD_WORD_1, FIRMWARE_GUARD_WORD_2);
    // snprintf returns the length it wanted, so a value that reaches size means the text was cut.
    // For the 11 characters a size of 11 gives 0 and a size of 12 gives 11.
    return length < 0 || length >= size ? 0 : length;
}

// The order matters: the other clients are told first, then the controller is restarted, prepared
// and finally given the firmware-mode command. A failure in any of the first three steps ends the
// set-up before that command is sent.
bool SetupFirmwareDownload(DeviceContext& context, const RequesterInfo& requester)
{
    char device[kLabelSize];
    char client[kLabelSize];
    GetDeviceLabel(context, device, sizeof device);
    GetClientStr(requester, client, sizeof client);
    TervoLog(LOG_INFO, context.Device.Id, "SetupFirmwareDownload",
             "Setting up firmware download for %s from %s", device, client);
    if (!SendFirmwareModeEvents(context, requester)) return false;
    // What is left from before (the I/O thread's idle -201) is no failure of the set-up.
    context.LastResult = RESULT_OK;
    if (!Restart(context)) {
        LogSetupFailure(context, device);
        return false;
    }
    PrepareController(context);
    // LastResult was 0 or more after the restart, so a negative value here comes from a drain in
    // PrepareController.
    if (context.LastResult < 0) {
        TervoLog(LOG_ERROR, context.Device.Id, "SetupFirmwareDownload",
                 "Failed to set controller to OS mode due to %s(%i).",
                 GetErrorStr(context.LastResult), context.LastResult);
        return false;
    }
    const FirmwareSteps steps = context.Family->Firmware();
    if (!steps.Supported) {
        context.LastResult = ERR_NOT_SUPPORTED;
        return false;
    }
    char command[32];
    const int length = FormatFirmwareModeCommand(steps.NetworkLink, command, sizeof command);
    const int result = WriteFamily(context, command, static_cast<std::uint32_t>(length));
    platform::SleepMs(kFirmwareRestartPauseMs);
    context.LastResult = static_cast<TervoError>(result);
    return true;
}

// buffer needs room for kFirmwareCleanupBufferSize bytes, all of which are cleared first. On false
// the closing commands have not been sent, but buffer and length still hold what the last read
// brought.
bool CleanupFirmwareDownload(DeviceContext& context, char* buffer, std::int16_t& length)
{
    std::memset(buffer, 0, kFirmwareCleanupBufferSize);
    length = 0;
    char device[kLabelSize];
    GetDeviceLabel(context, device, sizeof device);
    TervoLog(LOG_INFO, context.Device.Id, "CleanupFirmwareDownload",
             "Cleaning up firmware download for %s", device);
    std::uint16_t count = 0;
    WaitForEnd(context, buffer, count);
    length = static_cast<std::int16_t>(count);
    // The colon must be the last byte: for "OK:" count is 3 and buffer[2] is tested. The test for
    // 0 comes first because count - 1 would otherwise index in front of the buffer.
    if (context.LastResult < 0 || count == 0 || buffer[count - 1] != ':') {
        TervoLog(LOG_INFO, context.Device.Id, "CleanupFirmwareDownload",
                 "Failed to obtain firmware download complete colon");
        return false;
    }
    SendClosingCommands(context);
    TervoLog(LOG_INFO, context.Device.Id, "CleanupFirmwareDownload",
             "Firmware download for connection %s completed.  Queuing disconnect", device);
    return true;
}

bool RunPendingFirmwareSetup(DeviceContext& context, const RequesterInfo& requester,
                             std::uint32_t returnMode, const tervo::DataHeader& header)
{
    // The flag is raised when the mode is entered and dropped after one attempt, so later blocks
    // of the same transfer pass straight through.
    if (context.IoMode != IO_FIRMWARE || context.FirmwareSetupPending == 0) return false;
    const bool ready = SetupFirmwareDownload(context, requester);
    context.FirmwareSetupPending = 0;
    if (ready) return false;
    Format512 text(kFirmwareStartFailedText, GetErrorStr(context.LastResult), context.LastResult);
    TervoLog(LOG_ERROR, context.Device.Id, "ProcController", "%s", text.c_str());
    // Passes true as owner because IO_FIRMWARE can be left only on behalf of its holder.
    SwitchIoCmdType(context, returnMode, true);
    if (context.Family->Firmware().NetworkLink) {
        context.EthUpdate.EthClose();
        context.EthUpdate.EthInit();
        context.UseUpdateLink = 0;
    }
    // The text goes with its NUL, as clients of this answer expect.
    PostDeviceReply(requester, header, text.c_str(),
                    static_cast<std::uint32_t>(std::strlen(text.c_str()) + 1), context.LastResult);
    // The switch back to IO_NORMAL above has marked a clean-up as due. Left set, it would make the
    // next request run the clean-up and end a connection that never started a transfer.
    context.FirmwareCleanupDue = 0;
    return true;
}

// Ends the connection whether or not the closing colon came; the client learns the difference from
// the LastResult and the bytes in its answer.
bool RunDueFirmwareCleanup(DeviceContext& context, const RequesterInfo& requester,
                           const tervo::DataHeader& header)
{
    if (context.FirmwareCleanupDue == 0 ||
        (context.IoMode != IO_NORMAL && context.IoMode != IO_TRANSACTION))
        return false;
    char buffer[kFirmwareCleanupBufferSize + 1] = {};
    std::int16_t length = 0;
    context.FirmwareEnding = true;
    CleanupFirmwareDownload(context, buffer, length);
    // The queue is closed before the client gets its answer, so a request sent in response to it
    // finds the queue closed.
    if (context.Queue != nullptr) context.Queue->Close(ERR_CLOSED);
    PostDeviceReply(requester, header, buffer, static_cast<std::uint32_t>(length),
                    context.LastResult);
    // Only a UDP controller has a separate link to shut down; for other types the transfer ran
    // over the device's own transport.
    if (context.UseUpdateLink != 0 && context.Device.Type == CONN_ETH_UDP) {
        char device[kLabelSize];
        GetDeviceLabel(context, device, sizeof device);
        TervoLog(LOG_TRACE, context.Device.Id, "ProcController", "Shut down TCP connection for %s",
                 device);
        context.EthUpdate.EthClose();
        context.EthUpdate.EthInit();
    }
    context.UseUpdateLink = 0;
    context.FirmwareCleanupDue = 0;
    platform::SleepMs(kFirmwareEndPauseMs);
    SendDeviceEvent(requester, context.Device, EVT_DEVICE_DISCONNECTED, nullptr, 0,
                    ERR_UPDATING_FIRMWARE);
    context.Running = 0;
    return true;
}

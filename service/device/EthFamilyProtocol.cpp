/*
 * Speaks to a networked controller in short text commands and keeps what it learns in the
 * DeviceContext, since the class itself has no state. LearnBeforeReader asks for the handle letter
 * that events will use, and LearnAfterIdentify asks the same question through the command path for
 * the command handle. EnableEvents routes output to the stored event handle, so it has to run
 * after the first query; without a valid letter it sends nothing. DisableEvents stops the output
 * and then closes the event handle, while ReleaseCommandHandle closes the command handle on UDP
 * links.
 */
#include "device/EthFamilyProtocol.h"

#include <cstring>

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/DeviceCommand.h"
#include "device/DeviceConnect.h"
#include "device/DeviceContext.h"
#include "device/DeviceEvents.h"
#include "device/DeviceIoThread.h"
#include "device/EventSetupReply.h"
#include "transport/ConnectReads.h"

using namespace tervo;

namespace {

constexpr const char* kConnectFunction = "ConnController";

// Reply buffer of the command-handle query and of the closing of a handle.
constexpr int kHandleReplySize = 128;
// An Ethernet handle answer: "IH" and the handle letter.
constexpr int kHandleAnswerLength = 3;

constexpr char kHandleQuery[] = "WH\r";
// Closes the handle the command came on, when the command handle is not known.
constexpr char kCloseOwnHandle[] = "IHS=>-1\r";
constexpr char kInterruptsOff[] = "EI 0,0,-1\r";
constexpr char kMessagesOff[] = "CFS\r";

// For these models EnableEvents clears the interrupt option and DisableEvents leaves out the "EI"
// command.
bool HasNoInterrupts(std::uint8_t model)
{
    return model == MODEL_ZEB_Q400 || model == MODEL_ZEB_R100;
}

// Handles 'A' to 'H' are numbered 0 to 7 in the commands that take a handle number.
int HandleNumber(char letter)
{
    return letter - 'A';
}

// True for a letter that names one of the controller's handles.
bool IsHandleLetter(char letter)
{
    return letter >= 'A' && letter <= 'H';
}

// The length is tested first, so a short answer is never indexed past its end. Bytes after the
// third are ignored: "IHC" followed by a prompt still gives 'C'. On failure letter keeps its old
// value.
bool ParseHandle(const char* reply, int length, char& letter)
{
    if (length < kHandleAnswerLength || reply[0] != 'I' || reply[1] != 'H' ||
        !IsHandleLetter(reply[2]))
        return false;
    letter = reply[2];
    return true;
}

}  // namespace

EventSetupOutcome EthFamilyProtocol::EnableEvents(DeviceContext& context,
                                                  EventSetupReply& reply) const
{
    // Without a known event handle there is nowhere to send the output to.
    const char handle = context.EventHandle;
    if (!IsHandleLetter(handle)) return EventSetupOutcome::Skipped;
    // A reference, not a copy: clearing Interrupt below changes the options held in the context,
    // which later steps then see.
    ConnectionOptions& options = context.Device.Options;
    if (HasNoInterrupts(context.Device.ModelId)) options.Interrupt = 0;
    // "CF" takes the handle as a letter, "EI" and "DR" as a number. Handle 'C' gives "CFC\r", "EI
    // ,0,2\r" and "DR,2\r".
    if (options.Message != 0)
        reply.Send(context, Format16("CF%c\r", handle), kEventSetupEthReplyMs);
    if (options.Interrupt != 0)
        reply.Send(context, Format16("EI ,0,%i\r", HandleNumber(handle)), kEventSetupEthReplyMs);
    if (options.DataRecord != 0)
        reply.Send(context, Format16("DR,%i\r", HandleNumber(handle)), kEventSetupEthReplyMs);
    reply.ReadTrailing(context);
    // Each Send replaces the reply before it, so the verdict rests on the last command sent and
    // what trailed it. One byte without a '?' is enough here; DisableEvents is stricter and
    // accepts prompts only.
    return reply.Length() > 0 && !reply.HasRefusal() ? EventSetupOutcome::Succeeded
                                                     : EventSetupOutcome::Failed;
}

EventSetupOutcome EthFamilyProtocol::DisableEvents(DeviceContext& context,
                                                   EventSetupReply& reply) const
{
    const ConnectionOptions& options = context.Device.Options;
    if (options.DataRecord != 0) reply.Send(context, kDataRecordsOff, kEventSetupReplyMs);
    if (options.Interrupt != 0 && !HasNoInterrupts(context.Device.ModelId))
        reply.Send(context, kInterruptsOff, kEventSetupReplyMs);
    if (options.Message != 0) reply.Send(context, kMessagesOff, kEventSetupReplyMs);
    reply.ReadTrailing(context);
    // Judged before the handle is closed, so the outcome covers only the commands that switch the
    // output off.
    const bool done = reply.Length() > 0 && reply.AllPrompts();

    // The controller keeps the event handle of a peer until it is told to let it go.
    if (IsHandleLetter(context.EventHandle)) {
        // A separate reply object keeps the bytes of the tear-down in the caller's reply, since
        // Send would clear them.
        EventSetupReply closing;
        closing.Send(context, Format16("IH%c=>-1\r", context.EventHandle), WAIT_NONE);
    }
    return done ? EventSetupOutcome::Succeeded : EventSetupOutcome::Failed;
}

void EthFamilyProtocol::LearnBeforeReader(DeviceContext& context) const
{
    const DeviceLabelText label(context);
    // EventHandle is left as it was on this path, and no query is sent.
    if (!WantsEvents(context.Device.Options)) {
        TervoLog(LOG_INFO, context.Device.Id, kConnectFunction,
                 "%s Event handle disable due to Silent mode or all events are disabled.",
                 label.Text);
        return;
    }
    char reply[kConnectReadSize] = {};
    std::uint16_t length = 0;
    // Goes straight to the Ethernet transport instead of through CommandController, because the
    // background reader is not running yet.
    const int answered = ConnectTransact(context.Eth, kHandleQuery, CommandLength(kHandleQuery),
                                         reply, sizeof reply, &length, kIdentifyReplyMs);
    char letter = 0;
    if (answered > 0 && ParseHandle(reply, length, letter)) {
        context.EventHandle = letter;
        TervoLog(LOG_INFO, context.Device.Id, kConnectFunction,
                 "Device %s using Ethernet handle %c for events.", label.Text, letter);
        return;
    }
    // A missing handle only raises a warning; the connect goes on, and EnableEvents later skips
    // the set-up if the context holds no valid letter.
    ReportConnectWarning(
        context,
        Format512(
            "Unable to identify event handle for device %s.  May not be able to recieve events.",
            label.Text));
}

void EthFamilyProtocol::LearnAfterIdentify(DeviceContext& context) const
{
    if (context.Device.Options.Silent != 0) return;
    char reply[kHandleReplySize + 1] = {};
    std::int16_t length = 0;
    // The command's result is not looked at. The length starts at 0, so a query that brings
    // nothing back fails in ParseHandle and ends in the error log below.
    CommandController(context, kHandleQuery, CommandLength(kHandleQuery), reply, kHandleReplySize,
                      &length, kHandleReplyMs);
    const DeviceLabelText label(context);
    char letter = 0;
    if (ParseHandle(reply, length, letter)) {
        context.CommandHandle = letter;
        TervoLog(LOG_INFO, context.Device.Id, kConnectFunction,
                 "Device %s using Ethernet handle %c for command.", label.Text, letter);
        return;
    }
    TervoLog(LOG_ERROR, context.Device.Id, kConnectFunction,
             "Unable to identify command handle for device %s.", label.Text);
}

void EthFamilyProtocol::ReleaseCommandHandle(DeviceContext& context) const
{
    // On other link types nothing is sent, and the handle is not closed by command.
    if (context.Device.Type != CONN_ETH_UDP) return;
    Format16 command;
    // A known handle 'B' is closed by name with "IHB=>-1\r"; otherwise the command closes
    // whichever handle it arrives on.
    if (IsHandleLetter(context.CommandHandle))
        command = Format16("IH%c=>-1\r", context.CommandHandle);
    else
        command = Format16("%s", kCloseOwnHandle);
    char reply[kHandleReplySize + 1] = {};
    std::int16_t length = 0;
    CommandController(context, command.c_str(), static_cast<std::uint32_t>(std::strlen(command)),
                      reply, kHandleReplySize, &length, WAIT_NONE);
}

void EthFamilyProtocol::SendKeepAlive(DeviceContext& context) const
{
    const std::uint8_t keepAlive = kKeepAliveByte;
    // The null reply buffer and the zero sizes mean that no answer is collected here, so a
    // keep-alive alone does not show that the controller is still there.
    context.Eth.EthTransact(context.Eth.TransactPort(), &keepAlive, 1, nullptr, 0, nullptr, 0);
}

bool EthFamilyProtocol::LastHeard(const DeviceContext& context, std::uint32_t& tick) const
{
    // tick is written only when the result is true. LinkSilenceWatch::Check stops on false, so it
    // never probes a TCP link.
    if (context.Device.Type != CONN_ETH_UDP) return false;
    tick = context.Eth.LastHeardTick();
    return true;
}

FirmwareSteps EthFamilyProtocol::Firmware() const
{
    // The steps not set here keep their false defaults, so the restart is not sent as one write
    // and no operating-system mode is entered first.
    FirmwareSteps steps;
    steps.Supported = true;
    steps.NetworkLink = true;
    return steps;
}

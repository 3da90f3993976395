#include "device/DeviceIoThread.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/ConnectionRemoval.h"
#include "core/CRequestQueue.h"
#include "core/HandOffSpin.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/DeviceCommand.h"
#include "device/DeviceConnect.h"
#include "device/DeviceContext.h"
#include "device/DeviceDelayMode.h"
#include "device/DeviceFirmware.h"
#include "device/DeviceIoMode.h"
#include "device/DeviceReset.h"
#include "device/LinkSilenceWatch.h"

namespace {

using namespace tervo;

// One read of output that nobody asked for, and so one EVT_UNEXPECTED_REPLY, is at most this.
constexpr int kUnexpectedReadSize = 450;

// Counts the device threads that run, so that unload can wait for them.
class DeviceThreadCounter
{
public:
    void Enter()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++running_;
    }
    void Leave()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        --running_;
        ended_.notify_all();
    }
    int Running()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return running_;
    }
    bool WaitForNone(std::uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

DeviceThreadCounter& Counter()
{
    static DeviceThreadCounter counter;
    return counter;
}

// Counts the calling thread for its whole life; made before anything the thread owns.
class CountedThread
{
public:
    CountedThread() { Counter().Enter(); }
    ~CountedThread() { Counter().Leave(); }
    CountedThread(const CountedThread&) = delete;
    CountedThread& operator=(const CountedThread&) = delete;
};

// The request the loop is serving; its data belongs to the loop.
struct CurrentRequest {
    RequesterInfo Requester;
    tervo::DataHeader Header{};
    ByteBuffer Data;
    std::uint32_t Size = 0;
};

int ThreadIdOf(const CThreadCore* core)
{
    return core != nullptr ? static_cast<int>(core->ThreadId()) : 0;
}

bool StopSignalled(CThreadCore& core)
{
    return core.StopEvent().Wait(0) != platform::WaitResult::Timeout;
}

// The first queued request is the CONNECT that created the connection: its client is told of
// the connect's warnings, so that a user sees why a connect went wrong.
void TakeAttachRequesterFromQueue(DeviceContext& context)
{
    platform::CriticalSectionLock guard(context.Queue->Lock());
    const RequestItem* first = context.Queue->Items().head;
    if (first != nullptr) SetRequesterInfo(context.AttachRequester, first->Requester);
}

// Every request still queued is answered with result: a request left in the queue of a
// connection that goes would keep its session waiting for ever. The queue is closed first, so
// that nothing more comes in behind.
void AnswerQueuedRequests(DeviceContext& context, TervoError result)
{
    context.Queue->Close(result);
    while (std::unique_ptr<RequestItem> item = context.Queue->Take()) {
        const RequesterInfo requester = item->Requester;
        const tervo::DataHeader header = item->Header;
        FreeRequestItem(std::move(item));
        PostDeviceReply(requester, header, nullptr, 0, result);
    }
}

// The CONNECT that made the connection and every request queued behind it (other sessions'
// CONNECTs above all) learn why the connect failed.
void FailConnect(DeviceContext& context, CThreadCore& core, const char* label)
{
    context.Running = 0;
    context.Connection->Finished.Set();
    TervoLog(LOG_INFO, context.Device.Id, "ProcController",
             "IO Thread %i failed to connect to Device %s due to %i", ThreadIdOf(&core), label,
             context.LastResult);
    AnswerQueuedRequests(context, context.LastResult);
}

bool ForwardsUnexpectedOutput(const DeviceContext& context)
{
    return context.IoMode != IO_UPDATE && context.IoMode != IO_FIRMWARE;
}

// Device output that no request waits for wakes the loop as a request does, so that it is
// passed on as it comes rather than when the idle wait ends.
void WakeLoopOnOutput(DeviceContext& context)
{
    CTransport* records[] = {&context.Eth, &context.EthUpdate, &context.Serial, &context.Pci};
    for (CTransport* record : records)
        record->Queue(kQueueResponse).WakeOnPush(&context.Queue->Posted());
}

// The queue of device output that the loop passes on in the current mode; none in the modes
// that keep it.
ResponseQueue* ForwardedOutput(DeviceContext& context)
{
    CTransport* transport = ChooseTransport(context);
    if (!ForwardsUnexpectedOutput(context) || transport == nullptr) return nullptr;
    return &transport->Queue(kQueueResponse);
}

// Whether output came after the loop last passed it on (its wake may have been taken along
// with the last request).
bool UnexpectedOutputWaiting(DeviceContext& context)
{
    const ResponseQueue* output = ForwardedOutput(context);
    return output != nullptr && output->Count() > 0;
}

// Sends device output that no request waits for to the client whose request ran last.
void ForwardUnexpectedOutput(DeviceContext& context)
{
    if (!ForwardsUnexpectedOutput(context)) return;
    char buffer[kUnexpectedReadSize + 1];
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        std::int16_t count = 0;
        ReadController(context, buffer, kUnexpectedReadSize, count, 0);
        if (count <= 0) return;
        SendDeviceEvent(context.IoOwner, context.Device, EVT_UNEXPECTED_REPLY, buffer,
                        static_cast<std::uint32_t>(count), RESULT_OK);
    }
}

void SendKeepAliveWhenDue(DeviceContext& context)
{
    if (context.IoMode != IO_UNBUFFERED && context.IoMode != IO_NORMAL) return;
    if (context.Connection->KeepAliveDue.exchange(0) == 0) return;
    context.Family->SendKeepAlive(context);
}

// What the loop keeps across its passes besides the context.
struct LoopState {
    std::uint32_t ReturnMode = 0;     // the plain mode (A or B) the passing modes go back to
    tervo::DataHeader DelayHeader{};  // the request that began the current delay transfer
    bool JustServed = false;          // the last pass took a request
    HandOffSpin NextRequestSpin{HandOffSpin::kNextRequestSpinTime};  // see AwaitNextRequest
    LinkSilenceWatch SilenceWatch;  // probes a controller that has fallen silent
};

// A client that has just been served mostly sends its next request at once: after a request
// the loop stays awake a short while for the next one (or for output to pass on), so that the
// session that posts it finds the loop running rather than having to wake it. True when output
// came first. Nothing is taken here, so the post's wake stays set for the wait that follows.
bool AwaitNextRequest(DeviceContext& context, LoopState& loop)
{
    if (!loop.JustServed) return false;
    loop.JustServed = false;
    const ResponseQueue* output = ForwardedOutput(context);
    bool outputCame = false;
    loop.NextRequestSpin.Until([&] {
        outputCame = output != nullptr && output->HasItem();
        return outputCame || context.Queue->HasItems();
    });
    return outputCame;
}

// Takes the next request, waiting a little for one. False when none came.
bool TakeRequest(DeviceContext& context, CurrentRequest& current, LoopState& loop)
{
    std::unique_ptr<RequestItem> item = context.Queue->Take();
    if (!item) {
        if (UnexpectedOutputWaiting(context)) return false;
        if (AwaitNextRequest(context, loop)) return false;
        const std::uint32_t wait =
            context.IoMode == IO_UNBUFFERED ? kIdleWaitUnbufferedMs : kIdleWaitMs;
        context.Queue->WaitPosted(wait);
        item = context.Queue->Take();
        if (!item) return false;
    }
    loop.JustServed = true;
    SetRequesterInfo(current.Requester, item->Requester);
    current.Header = item->Header;
    current.Data = std::move(item->Data);
    current.Size = item->Size;
    item->Size = 0;
    FreeRequestItem(std::move(item));
    return true;
}

void LogDataRequest(const DeviceContext& context, const CurrentRequest& current)
{
    if (!DeviceLogWanted(LOG_TRACE)) return;
    char preview[kDataPreviewSize];
    FormatDataPreview(preview, current.Data.get(), static_cast<int>(current.Size),
                      static_cast<int>(current.Size));
    const tervo::DataHeader& header = current.Header;
    TervoLog(
        LOG_TRACE, context.Device.Id, "ProcController",
        "%s command received: Cmd[%s] Type[%s] ID[%2.2X] Io Mode[%s] Wait[%i] Data size[%i] Data[%s]",
        GetIoModeStr(context.IoMode), "DATA", GetTypeStr(header.Type), header.Id,
        GetIoModeStr(header.IoMode), header.Wait, static_cast<int>(current.Size), preview);
}

// The answer to a mode switch that cannot be made, by the mode that stays.
void RefuseSwitch(const CurrentRequest& current, std::uint32_t mode)
{
    switch (mode) {
    case IO_FIRMWARE:
        PostDeviceReply(current.Requester, current.Header, nullptr, 0, ERR_UPDATING_FIRMWARE);
        break;
    case IO_UNBUFFERED:
    case IO_DELAY:
    case IO_DELAY_CHECK:
        PostDeviceReply(current.Requester, current.Header, nullptr, 0, ERR_IO_LOCKED);
        break;
    case 0:
        PostDeviceReply(current.Requester, current.Header, nullptr, 0, ERR_CLOSED);
        break;
    default:
        PostDeviceReply(current.Requester, current.Header, kModeNotAvailableText,
                        sizeof kModeNotAvailableText - 1, ERR_NOT_SUPPORTED);
        break;
    }
}

// Whether the request may run in the current mode, switching the mode when it asks for
// another. A refused request has been answered.
bool AdmitRequest(DeviceContext& context, CurrentRequest& current)
{
    const RequesterInfo& requester = current.Requester;
    const std::uint32_t requested = current.Header.IoMode;
    const bool owner = requester.Id != 0 && requester.Id == context.IoOwner.Id;
    if (requested != context.IoMode) {
        const std::uint32_t before = context.IoMode;
        if (SwitchIoCmdType(context, requested, owner)) {
            SetRequesterInfo(context.IoOwner, requester);
            return true;
        }
        current.Header.IoMode = static_cast<std::uint8_t>(context.IoMode);
        RefuseSwitch(current, before);
        return false;
    }
    if (IsExclusiveIoMode(context.IoMode) && requester.Id != 0 && !owner) {
        PostDeviceReply(requester, current.Header, nullptr, 0, ERR_IO_LOCKED);
        return false;
    }
    return true;
}

bool IsDelayMode(std::uint32_t mode)
{
    return mode == IO_DELAY || mode == IO_DELAY_CHECK;
}

void ServeData(DeviceContext& context, CurrentRequest& current, LoopState& loop, CThreadCore& core)
{
    LogDataRequest(context, current);
    if (!AdmitRequest(context, current)) return;
    if (RunPendingFirmwareSetup(context, current.Requester, loop.ReturnMode, current.Header))
        return;
    if (RunDueFirmwareCleanup(context, current.Requester, current.Header)) return;
    if (context.IoMode == IO_UNBUFFERED || context.IoMode == IO_NORMAL)
        loop.ReturnMode = context.IoMode;
    current.Header.IoMode = static_cast<std::uint8_t>(loop.ReturnMode);
    if (context.IoMode == IO_RESET || context.IoMode == IO_MASTER_RESET) {
        ResetController(context, current.Requester, &loop.ReturnMode, &current.Header,
                        current.Data.get(), current.Size);
        return;
    }
    ProcIos(context, current.Requester, &loop.ReturnMode, &current.Header, current.Data.get(),
            current.Size, &core);
    if (IsDelayMode(context.IoMode)) loop.DelayHeader = current.Header;
}

// One pass of the request loop. False when the loop ends.
bool ServeOnePass(DeviceContext& context, CThreadCore& core, LoopState& loop)
{
    CurrentRequest current;
    ClearRequesterInfo(current.Requester);
    if (StopSignalled(core)) {
        context.LastResult = RESULT_OK;
        return false;
    }
    context.LastResult = ERR_TIMEOUT;
    // A delay transfer owns the passes until its stream ends.
    if (IsDelayMode(context.IoMode)) {
        ProcDelayReply(context, &loop.ReturnMode, &loop.DelayHeader);
        return context.LastResult != ERR_CLOSED;
    }
    ForwardUnexpectedOutput(context);
    SendKeepAliveWhenDue(context);
    loop.SilenceWatch.Check(context);
    if (!TakeRequest(context, current, loop)) return true;
    if (current.Header.Cmd != CMD_DATA)
        ProcEvents(context, current.Requester, &loop.ReturnMode, &current.Header);
    else
        ServeData(context, current, loop, core);
    current.Data.reset();
    return context.LastResult != ERR_CLOSED;
}

void Serve(DeviceContext& context, CThreadCore& core)
{
    LoopState loop;
    loop.ReturnMode = context.IoMode;
    while (context.Running == 1) {
        if (!ServeOnePass(context, core, loop)) break;
    }
}

// The reader sends to the connection's clients and reads the context's transports: it must be
// gone before the registry may delete the connection and before the context goes. It sees its
// stop event at the end of every pass, so the wait ends; it is not bounded, because the
// alternative is a thread running in freed memory.
void StopBackgroundReader(DeviceContext& context)
{
    CThreadCore& reader = context.BackgroundThread;
    reader.StopEvent().Set();
    while (reader.IsRunning() &&
           reader.Thread().Wait(kThreadStopWaitMs) == platform::WaitResult::Timeout) {
        TervoLog(LOG_WARNING, context.Device.Id, "ProcController",
                 "Waiting for the background thread to end");
    }
    reader.StopThread();
}

void Finish(DeviceContext& context, CThreadCore& core, const char* label)
{
    TervoLog(LOG_INFO, context.Device.Id, "ProcController", "Exiting IO Thread %i for Device %s",
             ThreadIdOf(&core), label);
    if (context.Connection->IsConnected()) DisconnController(context, false);
    StopBackgroundReader(context);
    // Whatever came in while the connection ended goes back with the end, or with the
    // failure that closed the queue.
    const TervoError closed = context.Queue->IsOpen() ? static_cast<TervoError>(ERR_CLOSED)
                                                      : context.Queue->CloseResult();
    AnswerQueuedRequests(context, closed < 0 ? closed : static_cast<TervoError>(ERR_CLOSED));
    context.Connection->Finished.Set();
    if (ConnectionRemoval* registry = ConnectionRemover())
        registry->RemoveConnection(context.Device);
}

}  // namespace

TervoError ProcController(std::unique_ptr<ThreadStartBlock> block)
{
    if (!block) return ERR_SYSTEM;
    CThreadCore* core = block->Core;
    auto* connection = static_cast<CConnection*>(block->Argument);
    block.reset();

    CountedThread counted;
    DeviceContext context;
    if (core == nullptr || connection == nullptr) {
        TervoLog(LOG_ENTRY, NULL_ID, "ProcController", "Invalid controller detected.");
        return RESULT_OK;
    }
    context.Connection = connection;
    context.Queue = &connection->Requests;
    context.StopEvent = &core->StopEvent();
    connection->CopyDevice(context.Device);
    SelectTransport(context);
    WakeLoopOnOutput(context);

    char label[kLabelSize];
    GetDeviceLabel(context, label, sizeof label);
    TervoLog(LOG_ENTRY, context.Device.Id, "ProcController", "Starting IO Thread %i for Device %s",
             ThreadIdOf(core), label);

    TakeAttachRequesterFromQueue(context);
    ConnController(context);
    if (context.LastResult >= 0) {
        connection->Finished.Reset();
        Serve(context, *core);
    } else {
        FailConnect(context, *core, label);
    }
    Finish(context, *core, label);
    return RESULT_OK;
}

int RunningDeviceThreads()
{
    return Counter().Running();
}

bool WaitForDeviceThreads(std::uint32_t timeoutMs)
{
    return Counter().WaitForNone(timeoutMs);
}

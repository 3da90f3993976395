#pragma once
// The record that owns one service thread, and the start block handed to the thread.
//
// Every thread of the service is started and stopped the same way: its owner embeds a
// CThreadCore, starts the procedure through StartThread, and the procedure waits on (or
// polls) the record's stop event between its units of work:
//
//     TervoError ProcSomething(std::unique_ptr<ThreadStartBlock> block)
//     {
//         CThreadCore* core = block->Core;
//         auto* owner = static_cast<Owner*>(block->Argument);
//         block.reset();
//         while (core->StopEvent().Wait(kPeriodMs) == platform::WaitResult::Timeout) { ... }
//         ...
//     }
//
// The stop event is the only channel from the owner to the thread. No thread is ever killed:
// one that does not end within the bounded wait is left to end by itself.

#include <cstdint>
#include <memory>

#include "common/TervoTypes.h"
#include "platform/ManualResetEvent.h"
#include "platform/ThreadHandle.h"

class CThreadCore;

// Carries the record and the caller's argument into the new thread. The procedure owns it
// and frees it before doing anything else.
struct ThreadStartBlock {
    CThreadCore* Core = nullptr;  // the record of the thread that receives the block
    void* Argument = nullptr;     // the caller's argument, usually the owning object
};

using ThreadProcedure = TervoError (*)(std::unique_ptr<ThreadStartBlock> block);

// How long every stop in the service waits for a thread before leaving it to end alone.
constexpr std::uint32_t kThreadStopWaitMs = 1000;

class CThreadCore
{
public:
    CThreadCore() = default;
    // The final stop (StopThread).
    ~CThreadCore();
    CThreadCore(const CThreadCore&) = delete;
    CThreadCore& operator=(const CThreadCore&) = delete;

    // Resets the stop event and starts procedure on a new thread with a start block of this
    // record and argument. 0 once the system was asked for the thread (a thread that could not
    // be created leaves the handle empty); -97 when the stop event is closed, -100 without a
    // procedure, -98 without memory. A thread the record may still run is let go, not stopped.
    // raise asks for above-normal priority, which has no effect on Linux.
    TervoError StartThread(ThreadProcedure procedure, void* argument, bool raise);

    // Stop of a thread that may be started again: signals the stop event, waits up to waitMs
    // for the thread, lets go of the handle and keeps the event. 0, or -201 when the thread had
    // not ended in time (it is left running).
    TervoError StopRestartable(std::uint32_t waitMs = kThreadStopWaitMs);

    // The final stop used by destructors: signal, wait up to 1000 ms, close the stop event (the
    // record cannot be started again) and let go of the handle.
    void StopThread();

    platform::ManualResetEvent& StopEvent() { return stopEvent_; }
    const platform::ThreadHandle& Thread() const { return thread_; }
    // True while the record holds a thread that has not ended.
    bool IsRunning() const { return thread_.IsRunning(); }
    // The system's id of the thread (0 without a thread or before the thread has begun).
    std::uint32_t ThreadId() const { return thread_.ThreadId(); }

private:
    platform::ThreadHandle thread_;         // empty when there is no thread
    platform::ManualResetEvent stopEvent_;  // manual reset, not signalled at creation
};

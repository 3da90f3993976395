#pragma once
// A handle on one thread, with the semantics the service relies on:
//  - a zero-time Wait answers "still running" (Timeout) or "ended" (Signalled);
//  - a thread waiting on its own handle returns at once with Timeout instead of deadlocking;
//  - Close never blocks: a thread that is still running is detached and its shared
//    state lives until the thread really ends, so nothing it touches is freed under it.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/WaitResult.h"

namespace platform {

class ThreadHandle
{
public:
    using Procedure = std::function<std::uint32_t()>;

    ThreadHandle() = default;
    ~ThreadHandle();
    ThreadHandle(ThreadHandle&& other) noexcept;
    ThreadHandle& operator=(ThreadHandle&& other) noexcept;
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;

    // Starts a new thread running procedure. False when the system refused it;
    // the handle is then empty. A handle that already held a thread lets go of it first.
    bool Start(Procedure procedure);

    // Waits up to timeoutMs for the thread to end. Failed when the handle is empty.
    WaitResult Wait(std::uint32_t timeoutMs) const;

    bool IsEmpty() const { return !state_; }
    bool IsRunning() const;
    // The thread's return value, once it has ended.
    std::uint32_t ExitCode() const;
    // Numeric id of the thread (0 when empty).
    std::uint32_t ThreadId() const;
    bool IsCurrentThread() const;

    // Lets go of the thread without waiting; the handle becomes empty.
    void Close();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform

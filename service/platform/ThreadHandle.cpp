#include "platform/ThreadHandle.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

struct ThreadHandle::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::uint32_t exitCode = 0;
    std::uint32_t systemId = 0;
    std::thread::id id;
    std::thread thread;  // joined by whoever sees it finished, else detached on Close
};

ThreadHandle::~ThreadHandle()
{
    Close();
}

ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept : state_(std::move(other.state_)) {}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool ThreadHandle::Start(Procedure procedure)
{
    Close();
    auto state = std::make_shared<State>();
    std::unique_lock<std::mutex> lock(state->mutex);
    // The handle names the state before the thread exists: the new thread may ask its own
    // handle (its id, whether it runs) at once.
    state_ = state;
    try {
        // The thread keeps its own reference to the state, so a detached thread
        // can still record its end after the handle is gone.
        state->thread = std::thread([state, procedure = std::move(procedure)]() {
            {
                std::lock_guard<std::mutex> guard(state->mutex);
                state->systemId = static_cast<std::uint32_t>(::syscall(SYS_gettid));
            }
            std::uint32_t code = procedure();
            std::lock_guard<std::mutex> guard(state->mutex);
            state->exitCode = code;
            state->finished = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        lock.unlock();
        state_.reset();
        return false;
    }
    state->id = state->thread.get_id();
    return true;
}

WaitResult ThreadHandle::Wait(std::uint32_t timeoutMs) const
{
    if (!state_) return WaitResult::Failed;
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->finished) return WaitResult::Signalled;
    if (std::this_thread::get_id() == state_->id) return WaitResult::Timeout;
    auto done = [this] { return state_->finished; };
    // A zero wait only tests (see ManualResetEvent::Wait).
    if (timeoutMs == 0) return WaitResult::Timeout;
    if (timeoutMs == kWaitForever) {
        state_->ended.wait(lock, done);
    } else if (!state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
        return WaitResult::Timeout;
    }
    return WaitResult::Signalled;
}

bool ThreadHandle::IsRunning() const
{
    return Wait(0) == WaitResult::Timeout;
}

std::uint32_t ThreadHandle::ExitCode() const
{
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exitCode;
}

std::uint32_t ThreadHandle::ThreadId() const
{
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->systemId;
}

bool ThreadHandle::IsCurrentThread() const
{
    return state_ && state_->id == std::this_thread::get_id();
}

void ThreadHandle::Close()
{
    if (!state_) return;
    std::shared_ptr<State> state = std::move(state_);
    std::unique_lock<std::mutex> lock(state->mutex);
    bool joinable = state->thread.joinable();
    bool finished = state->finished;
    bool self = state->id == std::this_thread::get_id();
    if (!joinable) return;
    if (finished && !self) {
        // The procedure has returned; the thread only has to unwind, which is quick.
        std::thread thread = std::move(state->thread);
        lock.unlock();
        thread.join();
    } else {
        state->thread.detach();
    }
}

}  // namespace platform

#include "core/CThreadCore.h"

#include <new>
#include <thread>

#include "common/ResultCodes.h"

CThreadCore::~CThreadCore()
{
    StopThread();
}

TervoError CThreadCore::StartThread(ThreadProcedure procedure, void* argument, bool raise)
{
    if (stopEvent_.Wait(0) == platform::WaitResult::Failed) return tervo::ERR_INIT_FAILED;
    if (procedure == nullptr) return tervo::ERR_INVALID_ARGUMENT;

    std::unique_ptr<ThreadStartBlock> block(new (std::nothrow) ThreadStartBlock);
    if (!block) return tervo::ERR_NO_MEMORY;
    block->Core = this;
    block->Argument = argument;

    stopEvent_.Reset();
    // The thread procedure wrapper must be copyable; the block still has exactly one owner,
    // handed over when the thread runs (or freed with the wrapper if it never does).
    auto holder = std::make_shared<std::unique_ptr<ThreadStartBlock>>(std::move(block));
    thread_.Start([procedure, holder]() {
        return static_cast<std::uint32_t>(procedure(std::move(*holder)));
    });
    // Priorities are a scheduling hint that Linux does not give unprivileged processes; a
    // thread that is not raised still lets the new one get going first.
    if (!raise) std::this_thread::yield();
    return tervo::RESULT_OK;
}

TervoError CThreadCore::StopRestartable(std::uint32_t waitMs)
{
    stopEvent_.Set();
    TervoError code = tervo::RESULT_OK;
    if (!thread_.IsEmpty() && thread_.Wait(waitMs) == platform::WaitResult::Timeout)
        code = tervo::ERR_TIMEOUT;
    thread_.Close();
    return code;
}

void CThreadCore::StopThread()
{
    stopEvent_.Set();
    if (!thread_.IsEmpty()) thread_.Wait(kThreadStopWaitMs);
    stopEvent_.Close();
    thread_.Close();
}

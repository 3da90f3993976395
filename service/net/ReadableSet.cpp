#include "net/ReadableSet.h"

#include <cerrno>
#include <cstdint>

#include <sys/epoll.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "platform/Clock.h"

namespace sockets {

namespace {

constexpr int kMaxEvents = 8;

bool Control(int set, int operation, int descriptor, std::uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = descriptor;
    return ::epoll_ctl(set, operation, descriptor, &event) == 0;
}

}  // namespace

ReadableSet::~ReadableSet()
{
    if (set_ >= 0) ::close(set_);
}

bool ReadableSet::Add(int descriptor)
{
    if (descriptor < 0) return false;
    if (set_ < 0) set_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (set_ < 0) return false;
    if (Control(set_, EPOLL_CTL_ADD, descriptor, EPOLLIN)) return true;
    // Still registered under an earlier open of the same number: watch it afresh.
    return errno == EEXIST && Control(set_, EPOLL_CTL_MOD, descriptor, EPOLLIN);
}

bool ReadableSet::Watch(int descriptor, bool watched)
{
    if (set_ < 0 || descriptor < 0) return false;
    return Control(set_, EPOLL_CTL_MOD, descriptor, watched ? EPOLLIN : 0u);
}

TervoError ReadableSet::Wait(const int* descriptors, int count, int timeoutMs, bool* readable)
{
    for (int i = 0; readable != nullptr && i < count; ++i)
        readable[i] = false;
    if (set_ < 0) return tervo::ERR_INVALID_SOURCE;
    if (timeoutMs < 0) timeoutMs = 0;
    // Restarted after a signal with the time that is left, as the poll-based waits are.
    const std::uint64_t deadline = platform::TickCount64() + static_cast<std::uint64_t>(timeoutMs);
    int remaining = timeoutMs;
    epoll_event events[kMaxEvents];
    int ready;
    for (;;) {
        ready = ::epoll_wait(set_, events, kMaxEvents, remaining);
        if (ready >= 0 || errno != EINTR) break;
        const std::uint64_t now = platform::TickCount64();
        if (now >= deadline) return tervo::ERR_TIMEOUT;
        remaining = static_cast<int>(deadline - now);
    }
    if (ready == 0) return tervo::ERR_TIMEOUT;
    // A failing wait counts as readable, so that the caller's next socket call reports it.
    if (ready < 0) return tervo::RESULT_OK;
    for (int e = 0; readable != nullptr && e < ready; ++e)
        for (int i = 0; i < count; ++i)
            if (descriptors[i] >= 0 && descriptors[i] == events[e].data.fd) readable[i] = true;
    return tervo::RESULT_OK;
}

}  // namespace sockets

/*
 * Blocks until one of the caller's sockets has something to report or the time runs out. Both
 * public waits gather descriptors into a pollfd array on their own stack, give up when none
 * qualified, and leave polling and timekeeping to PollReadable. The descriptor form then maps the
 * poll results back onto the caller's array.
 */
#include "net/SocketWait.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>

#include "common/ResultCodes.h"
#include "net/CNetBase.h"
#include "platform/Clock.h"

namespace {

bool AddDescriptor(pollfd* set, int& used, int descriptor)
{
    if (descriptor < 0 || used >= kMaxWaitSockets) return false;
    for (int i = 0; i < used; ++i)
        if (set[i].fd == descriptor) return false;
    set[used].fd = descriptor;
    // poll reports POLLERR and POLLHUP without being asked, so POLLIN is enough here.
    set[used].events = POLLIN;
    set[used].revents = 0;
    ++used;
    return true;
}

// poll restarted after a signal with the time that is left, so that a signal can
// neither shorten the wait into a false "readable" nor stretch it.
TervoError PollReadable(pollfd* set, int used, int timeoutMs)
{
    // poll takes a negative timeout as "wait forever", so it is raised to 0 first.
    if (timeoutMs < 0) timeoutMs = 0;
    const std::uint64_t deadline = platform::TickCount64() + static_cast<std::uint64_t>(timeoutMs);
    int remaining = timeoutMs;
    for (;;) {
        const int ready = ::poll(set, static_cast<nfds_t>(used), remaining);
        if (ready > 0) return tervo::RESULT_OK;
        if (ready == 0) return tervo::ERR_TIMEOUT;
        if (errno != EINTR) return tervo::RESULT_OK;
        const std::uint64_t now = platform::TickCount64();
        if (now >= deadline) return tervo::ERR_TIMEOUT;
        // The difference fits an int because it cannot exceed timeoutMs: a signal 300 ms into a
        // 1000 ms wait leaves 700.
        remaining = static_cast<int>(deadline - now);
    }
}

}  // namespace

TervoError WaitForReadable(CNetBase* const* objects, int count, int timeoutMs)
{
    if (objects == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    pollfd set[kMaxWaitSockets];
    int used = 0;
    for (int i = 0; i < count; ++i)
        if (objects[i] != nullptr) AddDescriptor(set, used, objects[i]->Socket());
    if (used == 0) return tervo::ERR_INVALID_SOURCE;
    return PollReadable(set, used, timeoutMs);
}

namespace sockets {

TervoError WaitForReadableDescriptors(const int* descriptors, int count, int timeoutMs,
                                      bool* readable)
{
    if (descriptors == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    pollfd set[kMaxWaitSockets];
    int used = 0;
    for (int i = 0; i < count; ++i)
        AddDescriptor(set, used, descriptors[i]);
    // On this return readable keeps whatever the caller had in it.
    if (used == 0) return tervo::ERR_INVALID_SOURCE;
    const TervoError waited = PollReadable(set, used, timeoutMs);
    for (int i = 0; readable != nullptr && i < count; ++i) {
        readable[i] = false;
        // Matching by descriptor value gives a socket listed twice the same answer in both places,
        // though it was polled once.
        for (int j = 0; waited == tervo::RESULT_OK && j < used; ++j)
            if (set[j].fd == descriptors[i] && descriptors[i] >= 0)
                readable[i] = set[j].revents != 0;
    }
    return waited;
}

}  // namespace sockets

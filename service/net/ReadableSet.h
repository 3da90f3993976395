#pragma once
// A set of sockets that one thread waits on until one is readable, in which another thread may
// stop watching a socket for a while without waking the waiter. A link whose responses are
// read by the thread that awaits them meanwhile keeps the background reader asleep that way:
// a waiter woken for data that someone else takes costs both the sender and the waiter a
// wake-up for nothing.
//
// The sockets stay the caller's; a socket that is closed leaves the set by itself.

#include "common/TervoTypes.h"

namespace sockets {

class ReadableSet
{
public:
    ReadableSet() = default;
    ~ReadableSet();
    ReadableSet(const ReadableSet&) = delete;
    ReadableSet& operator=(const ReadableSet&) = delete;

    // Adds a socket, watched for input (the set is made on the first add): false on failure.
    bool Add(int descriptor);
    // Stops or resumes watching a socket of the set. A socket resumed with input waiting
    // wakes the waiter at once. Errors and a hang-up are reported even while not watched.
    bool Watch(int descriptor, bool watched);
    // Waits up to timeoutMs (negative: 0) until a socket of the set is readable (an error or
    // a closed peer counts as readable): 0, or -201 after the time-out. readable[i], when
    // given, tells whether descriptors[i] was one of them; all false after a time-out.
    TervoError Wait(const int* descriptors, int count, int timeoutMs, bool* readable);

    bool IsOpen() const { return set_ >= 0; }

private:
    int set_ = -1;  // the epoll descriptor
};

}  // namespace sockets

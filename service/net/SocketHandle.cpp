#include "net/SocketHandle.h"

#include <unistd.h>

namespace sockets {

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        descriptor_ = other.Release();
    }
    return *this;
}

int SocketHandle::Release()
{
    const int descriptor = descriptor_;
    descriptor_ = kInvalidSocket;
    return descriptor;
}

void SocketHandle::Close()
{
    // Not retried on EINTR: on Linux the descriptor is gone either way, and a retry
    // could close a descriptor another thread has just been given.
    if (IsValid()) ::close(Release());
}

}  // namespace sockets

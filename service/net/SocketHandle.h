#pragma once
// Sole owner of one socket descriptor: closing it is the destructor's job, so no path
// through the socket layer can leak a descriptor or close one twice.

namespace sockets {

constexpr int kInvalidSocket = -1;

class SocketHandle
{
public:
    SocketHandle() = default;
    explicit SocketHandle(int descriptor) : descriptor_(descriptor) {}
    ~SocketHandle() { Close(); }

    SocketHandle(SocketHandle&& other) noexcept : descriptor_(other.Release()) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    int Get() const { return descriptor_; }
    bool IsValid() const { return descriptor_ != kInvalidSocket; }
    // Gives up ownership without closing; the handle is invalid afterwards.
    int Release();
    void Close();

private:
    int descriptor_ = kInvalidSocket;
};

}  // namespace sockets

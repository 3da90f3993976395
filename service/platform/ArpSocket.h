#pragma once
// Sole owner of one descriptor of the ARP layer (packet or netlink socket).

#include <unistd.h>

namespace platform {

class ArpSocket
{
public:
    explicit ArpSocket(int descriptor) : descriptor_(descriptor) {}
    ~ArpSocket()
    {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    ArpSocket(ArpSocket&& other) noexcept : descriptor_(other.descriptor_)
    {
        other.descriptor_ = -1;
    }
    ArpSocket(const ArpSocket&) = delete;
    ArpSocket& operator=(ArpSocket&&) = delete;
    ArpSocket& operator=(const ArpSocket&) = delete;

    int Get() const { return descriptor_; }
    bool IsValid() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

}  // namespace platform

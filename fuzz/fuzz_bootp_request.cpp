// Datagrams on the BOOTP server's port, as its thread hands them over: the request handling
// that records a controller's request (or refreshes it, or drops the datagram), the watchdog
// that ages the records, the withdrawal by MAC, and what a notice and a reply make of a
// recorded request. No socket is opened: the server only receives what the input gives it.
//
// The input is a run of steps, each opened by one byte:
//   0  a datagram: two bytes of its whole length (big-endian), then its bytes (a packet's
//      worth at most, as the thread reads it; fewer when the input ends)
//   1  a watchdog tick
//   2  the request of the next six bytes (a MAC) withdrawn
//   3  the request of the last datagram built into a notice's record and into a reply

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/DeviceInfoRecord.h"
#include "core/DeviceRecord.h"
#include "device/DeviceInfoBlock.h"
#include "discovery/BootpRequest.h"
#include "discovery/CBootpSrv.h"

namespace {

constexpr std::uint32_t kInterface = 0x0100A8C0;  // 192.168.0.1, network order
constexpr std::uint32_t kOffered = 0x0A000002;

class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
    // Up to count bytes; fewer when the input ends.
    std::size_t Take(std::uint8_t* out, std::size_t count)
    {
        const std::size_t left = size_ - at_;
        const std::size_t taken = count < left ? count : left;
        if (taken > 0) std::memcpy(out, data_ + at_, taken);
        at_ += taken;
        return taken;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What a session's notice and the assignment make of a recorded request.
void UseRecorded(CBootpSrv& server, const std::uint8_t* mac)
{
    char connectionId[kBootpConnectionIdSize];
    MakeBootpConnectionId(mac, connectionId, sizeof connectionId);
    BootpRequest copy;
    if (!server.CopyRequest(connectionId, copy)) return;
    if (copy.Size == 0 || copy.Size > static_cast<std::uint32_t>(kBootpPacketSize) ||
        std::memcmp(copy.Mac, mac, kMacSize) != 0)
        std::abort();
    DeviceRecord record;
    MakeBootpDeviceRecord(copy.ConnectionId, record);
    DeviceInfoBlock block;
    GetDeviceInfoRecord(record, block);
    block.ListIndex = 1;
    block.InterfaceAddress = copy.Interface;
    std::uint8_t encoded[tervo::kDeviceInfoEventBufferSize];
    const int length = tervo::EncodeDeviceInfo(encoded, sizeof encoded, ToDeviceInfoFields(block));
    tervo::DeviceInfoFields decoded;
    if (length < 0 || !tervo::DecodeDeviceInfo(encoded, length, decoded) ||
        std::strcmp(decoded.Connection, copy.ConnectionId) != 0)
        std::abort();
    MakeBootpReply(copy.Packet, kOffered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CBootpSrv server;
    Input input(data, size);
    std::uint8_t lastMac[kMacSize] = {};
    while (!input.Empty()) {
        switch (input.Byte() % 4) {
        case 0: {
            const int length = (input.Byte() << 8) | input.Byte();
            std::vector<std::uint8_t> packet(kBootpPacketSize);
            const std::size_t read = length < kBootpPacketSize
                                         ? static_cast<std::size_t>(length)
                                         : static_cast<std::size_t>(kBootpPacketSize);
            input.Take(packet.data(), read);
            const int before = server.RequestCount();
            server.HandleRequest(packet.data(), length, kInterface);
            const int after = server.RequestCount();
            ReadBootpMac(packet.data(), lastMac);
            // A datagram adds one record at most, and only a controller's full request does.
            const bool request = length >= kBootpMinRequestSize && HasBootpOui(lastMac);
            if (after < before || after > before + 1 || (after != before && !request)) std::abort();
            break;
        }
        case 1:
            server.OnWatchdogTick();
            break;
        case 2: {
            std::uint8_t mac[kMacSize] = {};
            input.Take(mac, sizeof mac);
            server.NotifyClients(mac);
            server.RemoveRequestByMac(mac);
            break;
        }
        default:
            UseRecorded(server, lastMac);
            break;
        }
    }
    // Unrepeated, every request is gone after the idle ticks.
    for (std::uint32_t tick = 0; tick < BOOTP_IDLE_TICKS; ++tick)
        server.OnWatchdogTick();
    if (server.RequestCount() != 0) std::abort();
    return 0;
}

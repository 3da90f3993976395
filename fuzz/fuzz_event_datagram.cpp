// Event datagrams as a client receives them, and the event port registration the service
// receives: both come from the network.

#include <cstddef>
#include <cstdint>

#include "common/EventPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tervo::EventPacket packet{};
    const std::uint8_t* payload = nullptr;
    if (tervo::ReadEventDatagram(data, size, packet, payload)) {
        // The payload lies inside the datagram.
        if (packet.DataSize > 0 && (payload < data || payload + packet.DataSize > data + size))
            __builtin_trap();
    }
    return 0;
}

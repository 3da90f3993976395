/*
 * Builds the printable name of a client session from its kind, address and port, putting fixed
 * placeholders where the peer is not known.
 */
#include "client/ClientAddress.h"

#include <cstring>

#include "core/BoundedFormat.h"

namespace {

constexpr const char* kClientPrefix = "cln";
constexpr const char* kKindUdp = "udp";
constexpr const char* kKindTcp = "tcp";
constexpr const char* kKindDisconnected = "disc";
constexpr const char* kNoAddress = "0.0.0.0";
constexpr const char* kNoPortText = "-1";

}  // namespace

char* MakeClientAddressStr(char* out, std::size_t size, int kind, const char* address,
                           std::int32_t port)
{
    if (out == nullptr || size < 1) return nullptr;
    std::memset(out, 0, size);
    const char* kindText = kind == CLIENT_ADDRESS_UDP   ? kKindUdp
                           : kind == CLIENT_ADDRESS_TCP ? kKindTcp
                                                        : kKindDisconnected;
    // Address and port count as known only together: a TCP session with an address but port 0
    // keeps its "tcp" label and gets both placeholders, so the name never mixes a real address
    // with a missing port.
    const bool known = (kind == CLIENT_ADDRESS_UDP || kind == CLIENT_ADDRESS_TCP) &&
                       address != nullptr && address[0] != '\0' && port > 0;
    if (known) {
        FormatTo(out, size, "%s:%s:%s:%i", kClientPrefix, kindText, address, port);
    } else {
        FormatTo(out, size, "%s:%s:%s:%s", kClientPrefix, kindText, kNoAddress, kNoPortText);
    }
    return out;
}

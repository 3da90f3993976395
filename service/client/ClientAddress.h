#pragma once
// The names of client sessions: "cln:tcp:127.0.0.1:50123", "cln:udp:127.0.0.1:8002", and
// "cln:<kind>:0.0.0.0:-1" while the peer's address is not known.

#include <cstddef>
#include <cstdint>

enum ClientAddressKind : int {
    CLIENT_ADDRESS_UDP = 1,
    CLIENT_ADDRESS_TCP = 2,
};

// Writes the name of a client session into out (size bytes, cleared first). The address
// and port appear only when an address is given and the port is above 0; any kind other
// than UDP and TCP gives "cln:disc:0.0.0.0:-1". Returns out (nullptr when there is no
// buffer or size is below 1).
char* MakeClientAddressStr(char* out, std::size_t size, int kind, const char* address,
                           std::int32_t port);

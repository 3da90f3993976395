#pragma once
// Who asked for something: copied into every request, reply and client-list entry.

#include <cstdint>

#include "common/TervoTypes.h"

// Kinds of requester (the Kind field) and the transport of a TCP session.
enum RequesterKind : std::uint32_t {
    REQUESTER_IO_CLIENT = 16,    // every client session: "IoClient"
    REQUESTER_ID_ONLY = 128,     // labelled by its id's name alone
    REQUESTER_LOG_CLIENT = 240,  // "LogClient"
};
constexpr std::uint32_t REQUESTER_TRANSPORT_TCP = 2;
constexpr std::size_t kRequesterNameSize = 256;

struct RequesterInfo {
    TervoId Id = 0;                      // client session id; 0 until the registry gives one
    char Name[kRequesterNameSize] = {};  // client address string ("cln:tcp:ip:port"); list key
    std::uint32_t Kind = 0;
    std::uint32_t Transport = 0;
    std::uint8_t Reserved = 255;  // carried along unchanged; 255 when unset
};

// Clears to the empty requester: id 0, empty name, kind 0, transport 0, last byte 255.
void ClearRequesterInfo(RequesterInfo& info);
// Clears the destination, then copies every field (the name cut to 255 characters). True.
bool CopyRequesterInfo(const RequesterInfo& source, RequesterInfo& destination);
// The same copy, named from the destination's side.
RequesterInfo& SetRequesterInfo(RequesterInfo& destination, const RequesterInfo& source);

#pragma once
// The network search: the controllers' revision query, sent by IP multicast out of every
// local interface, the answers collected while they keep coming, and an ARP probe of each
// answering address. One device record per controller, for LIST.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "discovery/DeviceList.h"

class CBootpSrv;

constexpr char kSearchGroup[] = "239.255.19.56";
constexpr int kSearchPort = tervo::CONTROLLER_PORT;
constexpr int kSearchLocalPort = 50000;
// The search goes on while answers keep arriving within this time of each other...
constexpr int kSearchQuietMs = 1000;
// ...but never longer than this in all, so that a host that keeps answering cannot hold a
// LIST (and its session) for ever.
constexpr std::uint32_t kSearchLimitMs = 10000;
constexpr int kSearchAnswerSize = 1024;
constexpr int kSearchAddressListSize = 1024;

// Searches and adds what it finds to list (sorted by connection string). Requests of the BOOTP
// server (none: nothing is withdrawn) from controllers that answered are withdrawn. 0, or the
// set-up error of the search socket (the list is then unchanged).
TervoError SearchNetController(DeviceList& list, CBootpSrv* bootp);

#pragma once
// The network search's socket: a UDP socket that sends the search query to the
// controllers' multicast group once out of every local interface.

#include "net/CUdpSrvCore.h"

class CMulticastCore : public CUdpSrvCore
{
public:
    CMulticastCore() = default;
    ~CMulticastCore() override;

    // Makes the interface that carries interfaceAddress the one multicast datagrams
    // leave through. -14 when not set up, -100 for an address that is not dotted IPv4
    // text, -99 when the system refuses (no interface carries the address).
    TervoError SetInterface(const char* interfaceAddress);
};

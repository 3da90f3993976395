/*
 * Chooses the interface through which an already set up UDP socket sends multicast; the choice
 * stays on the socket, so callers switching interfaces set it before each send.
 */
#include "net/CMulticastCore.h"

#include "common/ResultCodes.h"
#include "net/SocketOps.h"

CMulticastCore::~CMulticastCore()
{
    Close();
}

TervoError CMulticastCore::SetInterface(const char* interfaceAddress)
{
    if (!IsSetUp()) return tervo::ERR_CLOSED;
    in_addr address{};
    if (!sockets::ParseIpv4(interfaceAddress, address)) return tervo::ERR_INVALID_ARGUMENT;
    return sockets::SetMulticastInterface(Socket(), address) ? tervo::RESULT_OK : tervo::ERR_SYSTEM;
}

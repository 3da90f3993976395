#pragma once
// What the device and discovery layers tell client sessions: device replies, events and BOOTP
// notices. The client registry receives them; the layers below know only this interface, so
// that they never reach up into the client side.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/DeviceRecord.h"
#include "core/RequesterInfo.h"

class ClientNotices
{
public:
    virtual ~ClientNotices() = default;

    // One event to the target session, from senderId. Nothing when the session is gone.
    virtual void SendClientEvent(const RequesterInfo& target, TervoId senderId, TervoEvent event,
                                 const void* data, int size, TervoError error) = 0;
    void SendClientEvent(const RequesterInfo& target, const DeviceRecord& sender, TervoEvent event,
                         const void* data, int size, TervoError error)
    {
        SendClientEvent(target, sender.Id, event, data, size, error);
    }
    // A device reply for the requesting session's reply queue.
    virtual void PostClientReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                                 const void* data, std::uint32_t size, TervoError result) = 0;
    // A BOOTP request seen (withdrawn false) or withdrawn, for a session listening to BOOTP.
    virtual void SendDhcpNotice(const RequesterInfo& target, const DeviceRecord& request,
                                std::uint32_t interfaceAddress, bool withdrawn) = 0;

protected:
    ClientNotices() = default;
    ClientNotices(const ClientNotices&) = default;
    ClientNotices& operator=(const ClientNotices&) = default;
};

// The receiver of the notices (the client registry) while the service's objects stand;
// nullptr before and after.
ClientNotices* Notices();
void SetNotices(ClientNotices* receiver);

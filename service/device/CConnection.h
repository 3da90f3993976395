#pragma once
// One device connection: whatever number of client sessions share one controller, they share
// this object. Sessions post their requests into Requests; the connection's I/O thread takes
// them one at a time, talks to the controller and posts the replies back to the sessions.
//
// The connection registry (CDBConnection) owns every CConnection and deletes it only after it
// has left the registry and its I/O thread has signalled Finished, so a connection found in
// the registry stays valid for as long as the registry's lock is held.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/TervoTypes.h"
#include "core/ClientList.h"
#include "core/CRequestQueue.h"
#include "core/CThreadCore.h"
#include "core/DeviceRecord.h"
#include "platform/CriticalSection.h"
#include "platform/ManualResetEvent.h"

// The three identifiers a PCI card reports (zero until the connect sequence reads them).
constexpr std::size_t kConnectionPciInfoCount = 3;

// Requests a connection holds before it refuses more data (-501): a client that writes
// faster than its device answers must not grow the queue without end. Urgent requests
// (CONNECT, DISCONNECT, KILL) are never refused for it.
constexpr int kConnectionRequestLimit = 1024;

class CConnection
{
public:
    // Copies record into Device; Connected clear, Finished set, no thread.
    explicit CConnection(const DeviceRecord& record);
    // Stops an I/O thread that still runs (bounded wait), then frees the queues and lists.
    ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // True while Connected is signalled (false when it cannot be waited on).
    bool IsConnected();

    // A consistent copy of Device, taken under DeviceLock.
    void CopyDevice(DeviceRecord& out) const;

    // Sends one event datagram to every session in Clients / in EventClients, the sender id
    // being the connection's id. The list is copied first: no list lock is held while sending.
    void FireClientEvent(TervoEvent event, const void* data, int size, TervoError result);
    void FireDeviceListEvent(TervoEvent event, const void* data, int size, TervoError result);
    // Tells every attached session that the link to the controller failed with failure:
    // EVT_DEVICE_DISCONNECTED with "Device communication terminated unexpectly with error %i"
    // (NUL included). A binary session ends on it and a text session detaches, and the
    // connection ends with the last of them.
    void FireLinkFailure(TervoError failure);

    CRequestQueue Requests;  // CONNECT, DISCONNECT, KILL, DATA from the sessions
    ClientList Clients;      // sessions told by FireClientEvent (nothing fills it)
    platform::ManualResetEvent Connected{false};  // set while the device is connected
    platform::ManualResetEvent Finished{true};    // set while no I/O thread serves the connection
    std::atomic<std::uint8_t> KeepAliveDue{
        0};  // set every 31 watchdog ticks, cleared by the I/O thread
    // The I/O thread fills in what it learns at connect (model, serial number, revision,
    // options, handle letters, PCI identifiers) while sessions read the record: those fields
    // are written and read under DeviceLock. Id, connection text, type and address are fixed
    // at creation. Lock order: registry, then DeviceLock, then list and queue locks; the log
    // innermost.
    mutable platform::CriticalSection DeviceLock;
    DeviceRecord Device;  // the device; Device.Id is the connection's id
    std::uint16_t PciInfo[kConnectionPciInfoCount] = {};
    CThreadCore IoThread;     // the I/O thread; its argument is this connection
    ClientList EventClients;  // sessions attached by CONNECT, detached by DISCONNECT

private:
    static void FireToList(CConnection& connection, ClientList& list, TervoEvent event,
                           const void* data, int size, TervoError result);
};

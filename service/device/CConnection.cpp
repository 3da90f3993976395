/*
 * Holds what the sessions of one controller share and sends events to them. Creation copies the
 * device record and caps the request queue; destruction stops the I/O thread before it empties
 * what that thread works with. The event methods differ only in the list they pass to FireToList,
 * which copies the receivers and then sends to each copy in turn.
 */
#include "device/CConnection.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/EventCodes.h"
#include "core/BoundedFormat.h"
#include "core/ClientNotices.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"

CConnection::CConnection(const DeviceRecord& record)
{
    CopyDeviceRecord(Device, record);
    Requests.SetLimit(kConnectionRequestLimit);
}

CConnection::~CConnection()
{
    // A zero wait that times out means the thread still runs. It is stopped before the queue,
    // events and list below go away, because its argument is this connection.
    if (IoThread.Thread().Wait(0) == platform::WaitResult::Timeout) {
        IoThread.StopRestartable(kThreadStopWaitMs);
    }
    Requests.Clear();
    Connected.Close();
    Finished.Close();
    EventClients.Clear();
    IoThread.StopThread();
    InitDeviceRecord(Device);
}

bool CConnection::IsConnected()
{
    return Connected.Wait(0) == platform::WaitResult::Signalled;
}

void CConnection::CopyDevice(DeviceRecord& out) const
{
    platform::CriticalSectionLock guard(DeviceLock);
    CopyDeviceRecord(out, Device);
}

void CConnection::FireClientEvent(TervoEvent event, const void* data, int size, TervoError result)
{
    FireToList(*this, Clients, event, data, size, result);
}

void CConnection::FireDeviceListEvent(TervoEvent event, const void* data, int size,
                                      TervoError result)
{
    FireToList(*this, EventClients, event, data, size, result);
}

void CConnection::FireLinkFailure(TervoError failure)
{
    Format512 text("Device communication terminated unexpectly with error %i", failure);
    FireDeviceListEvent(tervo::EVT_DEVICE_DISCONNECTED, text.c_str(),
                        static_cast<int>(std::strlen(text.c_str()) + 1), failure);
}

void CConnection::FireToList(CConnection& connection, ClientList& list, TervoEvent event,
                             const void* data, int size, TervoError result)
{
    ClientNotices* notices = Notices();
    // Without a notices object the event is dropped and the caller learns nothing of it.
    if (notices == nullptr) return;
    // The list may grow between the count and the copy; two spare places take what fits.
    const std::int32_t room = GetListCount(list) + 2;
    // The nothrow form gives null instead of throwing, so a shortage of memory costs this one
    // event and not the calling thread.
    std::unique_ptr<RequesterInfo[]> targets(new (std::nothrow) RequesterInfo[room]);
    if (!targets) {
        TervoLog(LOG_WARNING, ID_SERVER_SYSTEM, "CConnection::FireClientEvent",
                 "Unable to fire client event due to out of memory");
        return;
    }
    const std::int32_t count = list.CopyOut(targets.get(), room);
    for (std::int32_t i = 0; i < count; ++i) {
        notices->SendClientEvent(targets[i], connection.Device, event, data, size, result);
    }
}

#include "device/BackgroundReader.h"

#include <cstring>
#include <vector>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "common/WireBytes.h"
#include "core/CTervoLogger.h"
#include "core/GuardedList.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/DeviceContext.h"
#include "platform/Clock.h"
#include "transport/CTransport.h"

namespace {

using namespace tervo;

constexpr std::uint16_t kMessageBufferSize = kTransportPacketSize;
// A data record's own length sits in bytes 2 and 3, little-endian.
constexpr std::uint16_t kRecordLengthOffset = 2;
constexpr std::uint16_t kRecordLengthEnd = kRecordLengthOffset + 2;

// What one pass works with: the device as it was when the thread started, the receivers of this
// pass, and the transport of the device's family.
struct ReaderPass {
    const DeviceRecord& Device;
    const std::vector<RequesterInfo>& Clients;
    CTransport& Transport;
};

bool Wanted(const DeviceRecord& device, std::uint8_t flag)
{
    return device.Options.Silent == 0 && flag != 0;
}

void SendToAll(const ReaderPass& pass, TervoEvent event, const void* data, std::uint16_t size)
{
    for (const RequesterInfo& client : pass.Clients)
        SendDeviceEvent(client, pass.Device, event, data, size, RESULT_OK);
}

// Copies the attached sessions into clients; empty when the copy cannot be had.
void Snapshot(DeviceContext& context, std::vector<RequesterInfo>& clients)
{
    clients.clear();
    if (context.Connection == nullptr) return;
    ClientList& list = context.Connection->EventClients;
    const std::int32_t count = GetListCount(list);
    try {
        clients.resize(static_cast<std::size_t>(count) + 2);
    } catch (const std::bad_alloc&) {
        clients.clear();
        return;
    }
    const std::int32_t copied = list.CopyOut(clients.data(), count + 2);
    clients.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
}

void ReadInterrupts(const ReaderPass& pass, std::uint16_t pending)
{
    for (std::uint16_t i = 0; i < pending; ++i) {
        std::uint32_t value = 0;
        if (pass.Transport.ReadInterrupt(&value) < 0) continue;
        if (!Wanted(pass.Device, pass.Device.Options.Interrupt)) continue;
        std::uint8_t bytes[sizeof value];
        PutU32BE(bytes, value);
        SendToAll(pass, EVT_INTERRUPT, bytes, sizeof bytes);
    }
}

void ReadDataRecords(const ReaderPass& pass, std::uint16_t pending)
{
    for (std::uint16_t i = 0; i < pending; ++i) {
        ResponseItemPtr item;
        if (pass.Transport.TakeDataRecord(item) != RESULT_OK || !item) continue;
        if (item->Status < 0 || !Wanted(pass.Device, pass.Device.Options.DataRecord)) continue;
        const std::uint16_t size = DataRecordEventSize(item->Data.get(), item->Size);
        SendToAll(pass, EVT_DATA_RECORD, item->Data.get(), size);
    }
}

void ReadMessages(const ReaderPass& pass, std::uint16_t pending)
{
    char buffer[kMessageBufferSize + 1];
    for (std::uint16_t i = 0; i < pending; ++i) {
        std::memset(buffer, 0, sizeof buffer);
        std::uint16_t size = 0;
        const TervoError read = pass.Transport.ReadMessage(buffer, kMessageBufferSize, &size);
        if ((read < 0 && read != ERR_NO_TERMINATOR) || size == 0) return;
        if (Wanted(pass.Device, pass.Device.Options.Message))
            SendToAll(pass, EVT_MESSAGE, buffer, size);
    }
}

// The reads of everything a status poll reported pending. The poll's failure, or 0.
// A link without interrupts or data records (serial) reports none pending.
TervoError ReadPending(const ReaderPass& pass, TervoError polled, const TransportStatus& status)
{
    // The poll reports an unfinished or missing unit as -201: only a failure of the link ends
    // the reader.
    if (polled < 0 && polled != ERR_TIMEOUT) return polled;
    if (pass.Transport.PausesAfterQuietPoll() && status.Pending[kQueueMessage] == 0 &&
        status.Pending[kQueueResponse] == 0)
        platform::SleepMs(kIdleSerialPauseMs);
    ReadInterrupts(pass, status.Pending[kQueueInterrupt]);
    ReadDataRecords(pass, status.Pending[kQueueDataRecord]);
    ReadMessages(pass, status.Pending[kQueueMessage]);
    return RESULT_OK;
}

void EndWithFailure(DeviceContext& context, const DeviceRecord& device, TervoError failure)
{
    if (context.ResetInProgress.load()) {
        // The controller restarts and has dropped its link. The reset tells the clients itself
        // and connects again; ending their sessions here would leave the new link without them.
        TervoLog(LOG_INFO, device.Id, "ThreadBackground",
                 "Link closed with error %i during a reset", failure);
        return;
    }
    if (context.FirmwareEnding.load()) {
        // The controller restarts into new firmware; the firmware end tells its requester.
        TervoLog(LOG_INFO, device.Id, "ThreadBackground",
                 "Link closed with error %i after a firmware download", failure);
        return;
    }
    TervoLog(LOG_INFO, device.Id, "ThreadBackground", "Unexpected error %i detected", failure);
    if (context.Connection != nullptr) context.Connection->FireLinkFailure(failure);
}

bool StopSignalled(CThreadCore& core)
{
    return core.StopEvent().Wait(0) != platform::WaitResult::Timeout;
}

}  // namespace

std::uint16_t DataRecordEventSize(const std::uint8_t* record, std::uint16_t received)
{
    std::uint16_t size = received;
    if (record != nullptr && received >= kRecordLengthEnd) {
        const std::uint16_t own = tervo::GetU16LE(record + kRecordLengthOffset);
        if (own < size) size = own;
    }
    return size < kDataRecordEventMax ? size : kDataRecordEventMax;
}

TervoError ThreadBackground(std::unique_ptr<ThreadStartBlock> block)
{
    CThreadCore* core = block ? block->Core : nullptr;
    auto* context = block ? static_cast<DeviceContext*>(block->Argument) : nullptr;
    block.reset();
    if (core == nullptr || context == nullptr) {
        TervoLog(LOG_ENTRY, NULL_ID, "ThreadBackground", "Invalid controller detected.");
        return RESULT_OK;
    }
    DeviceRecord device;
    CopyDeviceRecord(device, context->ReaderDevice);
    char label[kLabelSize];
    GetDeviceLabel(*context, label, sizeof label);
    const int threadId = static_cast<int>(core->ThreadId());
    TervoLog(LOG_INFO, device.Id, "ThreadBackground",
             "Starting Background Thread %i for Controller %s", threadId, label);

    CTransport* transport = context->Transport;
    std::vector<RequesterInfo> clients;
    while (transport != nullptr && !StopSignalled(*core)) {
        TransportStatus status;
        const TervoError polled = transport->ReadStatus(&status);
        // The receivers are taken after the poll, which may wait for output a while: a session
        // that attached meanwhile gets what came after its attachment.
        Snapshot(*context, clients);
        const TervoError result =
            ReadPending(ReaderPass{device, clients, *transport}, polled, status);
        if (result < 0) {
            EndWithFailure(*context, device, result);
            break;
        }
    }
    TervoLog(LOG_INFO, device.Id, "ThreadBackground",
             "Exiting Background Thread %i for Controller %s", threadId, label);
    return RESULT_OK;
}

// The records the suite decodes from the service's answers and events: this client's
// registration (ConnectionInfo), a device (DeviceInfo) and a network interface (InterfaceInfo).
// Each decoder takes the same bytes. A failed decode must leave its record as it was: the
// connection browser keeps showing the last good entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "client/records/ConnectionInfo.h"
#include "client/records/DeviceInfo.h"
#include "client/records/InterfaceInfo.h"

namespace {

const QString kKept = QStringLiteral("kept");

// Records whose every field differs from what a decode of nothing would give.
ConnectionInfo MarkedConnection()
{
    ConnectionInfo info;
    info.id = 4711;
    info.address = kKept;
    info.requesterKind = 1;
    info.transport = 1;
    info.lastByte = 1;
    info.spare = 1;
    info.connectionId = 42;
    info.connection = kKept;
    return info;
}

bool Unchanged(const ConnectionInfo& info)
{
    const ConnectionInfo marked = MarkedConnection();
    return info.id == marked.id && info.address == marked.address &&
           info.requesterKind == marked.requesterKind && info.transport == marked.transport &&
           info.lastByte == marked.lastByte && info.spare == marked.spare &&
           info.connectionId == marked.connectionId && info.connection == marked.connection;
}

DeviceInfo MarkedDevice()
{
    DeviceInfo info;
    info.index = 7;
    info.connectionId = 42;
    info.connection = kKept;
    info.address = kKept;
    info.modelId = 9;
    info.modelName = kKept;
    info.serialNumber = 1234;
    info.identityReply = kKept;
    info.interfaceAddress = 5;
    info.flag = 1;
    info.silent = true;
    info.dataRecords = info.interrupts = info.messages = false;
    return info;
}

bool Unchanged(const DeviceInfo& info)
{
    const DeviceInfo marked = MarkedDevice();
    return info.index == marked.index && info.connectionId == marked.connectionId &&
           info.connection == marked.connection && info.address == marked.address &&
           info.modelId == marked.modelId && info.modelName == marked.modelName &&
           info.serialNumber == marked.serialNumber && info.identityReply == marked.identityReply &&
           info.interfaceAddress == marked.interfaceAddress && info.flag == marked.flag &&
           info.silent == marked.silent && info.dataRecords == marked.dataRecords &&
           info.interrupts == marked.interrupts && info.messages == marked.messages;
}

InterfaceInfo MarkedInterface()
{
    InterfaceInfo info;
    info.key = 77;
    info.address = info.netmask = info.broadcast = kKept;
    return info;
}

bool Unchanged(const InterfaceInfo& info)
{
    const InterfaceInfo marked = MarkedInterface();
    return info.key == marked.key && info.address == marked.address &&
           info.netmask == marked.netmask && info.broadcast == marked.broadcast;
}

template <typename Record>
void Decode(Record record, const QByteArray& payload)
{
    if (!record.Decode(payload) && !Unchanged(record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = suitefuzz::Bytes(data, size);
    Decode(MarkedConnection(), payload);
    Decode(MarkedDevice(), payload);
    Decode(MarkedInterface(), payload);
    return 0;
}

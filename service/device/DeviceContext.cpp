/*
 * Sets up and clears the state that one device connection's I/O thread works with, ties it to the
 * transport record and protocol object of its family, and forwards replies, events and log checks
 * to the service-wide notices and logger. SelectTransport decides from Device.Type, so the device
 * record must be filled before it runs. Transport then points into the context itself and Family
 * at a shared object, so neither is freed here.
 */
#include "device/DeviceContext.h"

#include "core/BoundedFormat.h"
#include "core/ClientNotices.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/EthFamilyProtocol.h"
#include "device/PciFamilyProtocol.h"
#include "device/SerialFamilyProtocol.h"

DeviceContext::DeviceContext()
{
    InitDeviceRecord(Device);
    SetDefaultConnectionOptions(Device.Options);
    ClearRequesterInfo(AttachRequester);
    ClearRequesterInfo(IoOwner);
}

DeviceContext::~DeviceContext()
{
    // The reader works on this context's transport records: it must be gone before they are.
    BackgroundThread.StopThread();
    ClearRequesterInfo(AttachRequester);
    ClearRequesterInfo(IoOwner);
    InitDeviceRecord(Device);
    CommandData = nullptr;
    CommandSize = 0;
}

char* GetDeviceLabel(const DeviceContext& context, char* buffer, int size)
{
    char idName[kIdNameSize];
    GetIdStr(context.Device.Id, idName, sizeof idName);
    return FormatTo(buffer, static_cast<std::size_t>(size), "%s:Dev[%s]", idName,
                    context.Device.Connection);
}

void SelectTransport(DeviceContext& context)
{
    // One const object per family serves every context; static storage keeps the Family pointer
    // valid after this function returns.
    static const EthFamilyProtocol ethernet;
    static const SerialFamilyProtocol serial;
    static const PciFamilyProtocol pci;
    switch (GetConnectionFamily(context.Device.Type)) {
    case CONN_FAMILY_ETHERNET:
        context.Transport = &context.Eth;
        context.Family = &ethernet;
        return;
    case CONN_FAMILY_SERIAL:
        context.Transport = &context.Serial;
        context.Family = &serial;
        return;
    case CONN_FAMILY_PCI:
        context.Transport = &context.Pci;
        context.Family = &pci;
        return;
    // Transport is null here while Family is not, so a test for a usable link has to look at
    // Transport.
    default:
        context.Transport = nullptr;
        context.Family = &FamilyProtocol::None();
        return;
    }
}

void PostDeviceReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                     const void* data, std::uint32_t size, TervoError result)
{
    // Without a notices object the reply is dropped, and the caller is not told.
    if (ClientNotices* notices = Notices())
        notices->PostClientReply(requester, header, data, size, result);
}

void SendDeviceEvent(const RequesterInfo& requester, const DeviceRecord& sender, TervoEvent event,
                     const void* data, std::uint32_t size, TervoError result)
{
    if (ClientNotices* notices = Notices())
        notices->SendClientEvent(requester, sender, event, data, static_cast<int>(size), result);
}

bool DeviceLogWanted(int level)
{
    const CTervoLogger* logger = ServiceLogger();
    return logger != nullptr && logger->Passes(level);
}

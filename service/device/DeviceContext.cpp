#include "device/DeviceContext.h"

#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "ServiceGlobals.h"
#include "transport/PciTransport.h"
#include "transport/SerialTransport.h"

namespace {
constexpr std::size_t kIdNameSize = 64;
}

DeviceContext::DeviceContext()
{
    InitDeviceRecord(Device);
    SetDefaultConnectionOptions(Device.Options);
    ClearRequesterInfo(AttachRequester);
    ClearRequesterInfo(IoOwner);
    Serial = std::make_unique<SerialTransport>();
    Pci = std::make_unique<PciTransport>();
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

std::uint32_t DeviceFamily(const DeviceContext& context)
{
    return GetConnectionFamily(context.Device.Type);
}

char* GetDeviceLabel(const DeviceContext& context, char* buffer, int size)
{
    char idName[kIdNameSize];
    GetIdStr(context.Device.Id, idName, sizeof idName);
    return FormatTo(buffer, static_cast<std::size_t>(size), "%s:Dev[%s]", idName,
                    context.Device.Connection);
}

CTransport* SerialRecord(DeviceContext& context)
{
    return context.Serial.get();
}

CTransport* PciRecord(DeviceContext& context)
{
    return context.Pci.get();
}

void PostDeviceReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                     const void* data, std::uint32_t size, TervoError result)
{
    ServiceGlobals* globals = Globals();
    if (globals == nullptr) return;
    globals->ClientRegistry().PostClientReply(requester, header, data, size, result);
}

void SendDeviceEvent(const RequesterInfo& requester, const DeviceRecord& sender, TervoEvent event,
                     const void* data, std::uint32_t size, TervoError result)
{
    ServiceGlobals* globals = Globals();
    if (globals == nullptr) return;
    globals->ClientRegistry().SendClientEvent(requester, sender, event, data, static_cast<int>(size),
                                              result);
}

bool DeviceLogWanted(int level)
{
    const CTervoLogger* logger = ServiceLogger();
    return logger != nullptr && logger->Passes(level);
}

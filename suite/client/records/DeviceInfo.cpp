/*
 * Copies the service's device record into Qt types once the decoder has accepted it.
 */
#include "client/records/DeviceInfo.h"

#include "common/DeviceInfoRecord.h"

// The address member is not touched, so a reused object keeps its old one; whoever needs it must
// set it separately.
bool DeviceInfo::Decode(const QByteArray& payload)
{
    tervo::DeviceInfoFields fields;
    if (!tervo::DecodeDeviceInfo(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                 payload.size(), fields))
        return false;
    index = fields.ListIndex;
    connectionId = fields.Id;
    connection = QString::fromLatin1(fields.Connection);
    modelId = fields.ModelId;
    modelName = QString::fromLatin1(fields.Model);
    identityReply = QString::fromLatin1(fields.Revision);
    serialNumber = fields.Serial;
    interfaceAddress = fields.InterfaceAddress;
    flag = fields.Marker;
    silent = fields.Silent;
    dataRecords = fields.DataRecord;
    interrupts = fields.Interrupt;
    messages = fields.Message;
    return true;
}

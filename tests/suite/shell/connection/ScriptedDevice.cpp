/*
 * Turns a scripted controller into the bytes and answers that a fake service gives to a page under
 * test. The payload builders fill a field struct and let the tervo encoders write it into a stack
 * buffer, from which the returned byte array is copied. The handler matches each request by
 * command, type or command text in a fixed order, so a test edits the script first and asks for
 * the handler afterwards.
 */
#include "ScriptedDevice.h"

#include "common/DeviceInfoRecord.h"
#include "common/InterfaceInfoRecord.h"
#include "common/TervoProtocol.h"

#include <cstring>

namespace {

// Copies at most Size - 1 characters: a longer text is cut, a shorter one is padded with NULs. The
// last byte is not written, so the target must already hold a NUL there.
template <std::size_t Size>
void Copy(char (&target)[Size], const std::string& text)
{
    std::strncpy(target, text.c_str(), Size - 1);
}

}  // namespace

// Leaves the connection id and the silent, data record, interrupt and message flags at the
// defaults of the field struct; DeviceRecord sets those, but not the list index or the interface
// address.
QByteArray DevicePayload(const std::string& connection, std::uint8_t modelId,
                         const std::string& model, const std::string& revision,
                         std::uint32_t serial, std::uint32_t interfaceKey, std::uint16_t index)
{
    tervo::DeviceInfoFields fields;
    fields.ListIndex = index;
    Copy(fields.Connection, connection);
    fields.ModelId = modelId;
    Copy(fields.Model, model);
    Copy(fields.Revision, revision);
    fields.Serial = serial;
    fields.InterfaceAddress = interfaceKey;
    std::uint8_t buffer[tervo::kDeviceInfoEventBufferSize];
    const int size = tervo::EncodeDeviceInfo(buffer, sizeof buffer, fields);
    return QByteArray(reinterpret_cast<const char*>(buffer), size);
}

QByteArray InterfacePayload(std::uint32_t key, const char* address, const char* netmask)
{
    tervo::InterfaceInfoFields fields;
    fields.Address = key;
    std::strncpy(fields.AddressText, address, sizeof fields.AddressText - 1);
    std::strncpy(fields.NetMask, netmask, sizeof fields.NetMask - 1);
    std::uint8_t buffer[tervo::kInterfaceInfoBufferSize];
    const int size = tervo::EncodeInterfaceInfo(buffer, sizeof buffer, fields);
    return QByteArray(reinterpret_cast<const char*>(buffer), size);
}

QByteArray ScriptedDevice::DeviceRecord() const
{
    tervo::DeviceInfoFields fields;
    fields.Id = connectionId;
    Copy(fields.Connection, connection);
    fields.ModelId = modelId;
    Copy(fields.Model, model);
    Copy(fields.Revision, revision);
    fields.Serial = serial;
    fields.Silent = silent;
    fields.DataRecord = dataRecords;
    fields.Interrupt = interrupts;
    fields.Message = messages;
    std::uint8_t buffer[tervo::kDeviceInfoEventBufferSize];
    const int size = tervo::EncodeDeviceInfo(buffer, sizeof buffer, fields);
    return QByteArray(reinterpret_cast<const char*>(buffer), size);
}

testsupport::FakeTervoService::Handler ScriptedDevice::Handler() const
{
    using testsupport::FakeAnswer;
    using testsupport::FakeTervoService;
    // The lambda captures its own copy, so the handler stays valid after a temporary script such
    // as ScriptedDevice() is gone.
    const ScriptedDevice device = *this;
    return [device](const testsupport::FakeRequest& request) {
        const auto reply = [&request](TervoError result, const QByteArray& data) {
            return FakeAnswer().Then(FakeTervoService::ReplyPacket(request.Header, result, data));
        };
        const tervo::DataHeader& header = request.Header;
        if (header.Cmd == tervo::CMD_INFO && header.Type == tervo::TYPE_ID)
            return reply(0, FakeTervoService::ClientInfoPayload(FakeTervoService::kDefaultClientId,
                                                                device.connectionId,
                                                                device.connection.c_str()));
        // A negative infoResult is sent as the result with a plain text payload; otherwise the
        // reply is 0 with the encoded record.
        if (header.Cmd == tervo::CMD_INFO && header.Type == tervo::TYPE_DEVICE)
            return device.infoResult < 0
                       ? reply(device.infoResult, QByteArrayLiteral("no such device"))
                       : reply(0, device.DeviceRecord());
        if (header.Cmd == tervo::CMD_CONNECT) return reply(device.openResult, QByteArray());
        if (header.Cmd == tervo::CMD_DATA && request.Data == "MG_BV\r")
            return reply(device.axisResult, device.axisReply);
        if (header.Cmd == tervo::CMD_DATA && request.Data == "QZ\r")
            return reply(device.qzResult, device.qzReply);
        if (header.Cmd == tervo::CMD_DATA && request.Data == "QP\r")
            return reply(0, device.qpReply);
        // Other requests, including data commands such as "AB\r", get the default answer.
        return FakeTervoService::DefaultAnswer(request);
    };
}

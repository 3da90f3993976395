/*
 * Maps serial types to baud rates and back, and fills, copies and empties device records. Both
 * lookups scan one table, so a rate and its type cannot disagree between them. A copy empties its
 * destination first, so nothing of an earlier device stays behind. Identifying a controller works
 * on local buffers and touches the record only once a model name has been found.
 */
#include "core/DeviceRecord.h"

#include <cstring>

#include "core/BoundedFormat.h"

namespace {

constexpr std::size_t kMinRevisionReply = 5;
constexpr std::size_t kRevisionCopySize = 1024;

// The one table of serial connection types and their rates.
struct SerialType {
    std::uint32_t baud;
    std::uint32_t type;
};
constexpr SerialType kSerialTypes[] = {{9600, CONN_SERIAL_9600},
                                       {19200, CONN_SERIAL_19200},
                                       {38400, CONN_SERIAL_38400},
                                       {115200, CONN_SERIAL_115200}};

}  // namespace

std::uint32_t SerialBaudOfType(std::uint32_t type)
{
    for (const SerialType& entry : kSerialTypes) {
        if (entry.type == type) return entry.baud;
    }
    return 0;
}

std::uint32_t SerialTypeOfBaud(std::uint32_t baud)
{
    for (const SerialType& entry : kSerialTypes) {
        if (entry.baud == baud) return entry.type;
    }
    // A rate outside the table, such as 57600, ends here as CONN_NONE.
    return CONN_NONE;
}

void InitDeviceRecord(DeviceRecord& record)
{
    record = DeviceRecord{};
}

DeviceRecord& CopyDeviceRecord(DeviceRecord& destination, const DeviceRecord& source)
{
    // Copying a record onto itself must stop here: the reset below would wipe the source.
    if (&destination == &source) return destination;
    InitDeviceRecord(destination);
    destination.Id = source.Id;
    CopyText(destination.Connection, source.Connection);
    destination.Options.Silent = source.Options.Silent;
    destination.Options.DataRecord = source.Options.DataRecord;
    destination.Options.Interrupt = source.Options.Interrupt;
    destination.Options.Message = source.Options.Message;
    destination.Options.CommLog = source.Options.CommLog;
    CopyText(destination.Options.CommLogPath, source.Options.CommLogPath);
    destination.Type = source.Type;
    std::memcpy(destination.Mac, source.Mac, sizeof(destination.Mac));
    // A "mac" address holds raw bytes that may include zeros: copy the field whole.
    std::memcpy(destination.Address, source.Address, sizeof(destination.Address) - 1);
    destination.Port = source.Port;
    destination.ModelId = source.ModelId;
    CopyText(destination.Model, source.Model);
    destination.Serial = source.Serial;
    CopyText(destination.Revision, source.Revision);
    destination.CommandHandle = source.CommandHandle;
    destination.EventHandle = source.EventHandle;
    return destination;
}

bool SetModelFromRevision(DeviceRecord& record, const char* reply)
{
    // The length counts the whole reply, carriage return included: the five characters "AB\r\n:"
    // pass, and the model parser decides.
    if (reply == nullptr || std::strlen(reply) < kMinRevisionReply) return false;

    char firstLine[kRevisionCopySize] = {};
    // Without a carriage return this is the full length. The copy stops at 1023 bytes, so the zero
    // fill leaves a terminator.
    const std::size_t lineLength = std::strcspn(reply, "\r");
    std::memcpy(firstLine, reply,
                lineLength < sizeof(firstLine) - 1 ? lineLength : sizeof(firstLine) - 1);

    char model[kModelNameSize] = {};
    if (TervoParseModelStrFromCtrlRV(firstLine, model, kModelNameSize) == 0) return false;

    record.ModelId = TervoGetModelIdFromStr(model);
    CopyText(record.Model, model);
    // Revision keeps at most 79 characters of the line, while the model was parsed from up to
    // 1023.
    CopyText(record.Revision, firstLine);
    return true;
}

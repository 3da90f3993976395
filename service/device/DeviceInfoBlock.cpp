/*
 * Copies a device record into the summary block for clients, and a block into the fields that go
 * on the wire. The two steps are separate, so a caller can fill in the list index or interface
 * address between them.
 */
#include "device/DeviceInfoBlock.h"

#include "core/BoundedFormat.h"

namespace {

// Any non-zero option becomes 1, so a stored 5 is reported as 1.
std::uint8_t AsFlag(std::uint8_t value)
{
    return value != 0 ? 1 : 0;
}

}  // namespace

DeviceInfoBlock& GetDeviceInfoRecord(const DeviceRecord& record, DeviceInfoBlock& block)
{
    // Starting from the defaults keeps values of an earlier device out of a reused block,
    // including the fields the record does not supply.
    block = DeviceInfoBlock{};
    block.Id = record.Id;
    CopyText(block.Connection, record.Connection);
    block.ModelId = record.ModelId;
    CopyText(block.Model, record.Model);
    CopyText(block.Revision, record.Revision);
    block.Serial = record.Serial;
    block.Silent = AsFlag(record.Options.Silent);
    block.DataRecord = AsFlag(record.Options.DataRecord);
    block.Interrupt = AsFlag(record.Options.Interrupt);
    block.Message = AsFlag(record.Options.Message);
    block.CommandHandle = record.CommandHandle;
    block.EventHandle = record.EventHandle;
    return block;
}

tervo::DeviceInfoFields ToDeviceInfoFields(const DeviceInfoBlock& block)
{
    tervo::DeviceInfoFields fields;
    // The cast turns -1 into 65535.
    fields.ListIndex = static_cast<std::uint16_t>(block.ListIndex);
    fields.Id = block.Id;
    CopyText(fields.Connection, block.Connection);
    fields.ModelId = block.ModelId;
    CopyText(fields.Model, block.Model);
    CopyText(fields.Revision, block.Revision);
    fields.Serial = block.Serial;
    fields.InterfaceAddress = block.InterfaceAddress;
    fields.Marker = block.Marker;
    fields.Silent = block.Silent != 0;
    fields.DataRecord = block.DataRecord != 0;
    fields.Interrupt = block.Interrupt != 0;
    fields.Message = block.Message != 0;
    fields.CommandHandle = block.CommandHandle;
    fields.EventHandle = block.EventHandle;
    return fields;
}

// The device summary clients receive.

#include "device/DeviceInfoBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Follows a device's data through its two conversions: GetDeviceInfoRecord fills a DeviceInfoBlock
// from the device record, and ToDeviceInfoFields turns such a block into the fields sent to
// clients. Values planted beforehand show what each step overwrites, normalises or passes on. The
// second step is tested on a block filled by hand, so a fault in the first cannot hide there.
TEST(DeviceInfoBlockTest, CarriesTheRecordsIdentityAndOptionFlags)
{
    DeviceRecord record;
    record.Id = 1002;
    std::strcpy(record.Connection, "pci:HXPCI0 -droff");
    record.Options.DataRecord = 0;
    record.Options.Silent = 5;  // any non-zero value is sent as 1
    record.Options.CommLog = 1;
    record.Type = CONN_PCI;
    std::strcpy(record.Address, "HXPCI0");
    record.ModelId = MODEL_VXR1850;
    std::strcpy(record.Model, "VXR1850");
    std::strcpy(record.Revision, "VXR1850 Rev 3.0");
    record.Serial = 4242;
    record.CommandHandle = 'C';
    record.EventHandle = 'D';

    DeviceInfoBlock block;
    // Stale values that the fill must replace with -1 and 0. A caller that wants its own list
    // index or interface address therefore has to set it after the call, not before.
    block.ListIndex = 7;
    block.InterfaceAddress = 0x7F000001;
    EXPECT_EQ(&GetDeviceInfoRecord(record, block), &block);
    EXPECT_EQ(block.ListIndex, -1);
    EXPECT_EQ(block.Id, 1002);
    EXPECT_STREQ(block.Connection, "pci:HXPCI0 -droff");
    EXPECT_EQ(block.ModelId, MODEL_VXR1850);
    EXPECT_STREQ(block.Model, "VXR1850");
    EXPECT_STREQ(block.Revision, "VXR1850 Rev 3.0");
    EXPECT_EQ(block.Serial, 4242u);
    EXPECT_EQ(block.InterfaceAddress, 0u);
    EXPECT_EQ(block.Marker, 64);
    EXPECT_EQ(block.Silent, 1);
    EXPECT_EQ(block.DataRecord, 0);
    // The record above never set Interrupt or Message, so these two ones come from the defaults of
    // its options.
    EXPECT_EQ(block.Interrupt, 1);
    EXPECT_EQ(block.Message, 1);
    EXPECT_EQ(block.CommandHandle, 'C');
    EXPECT_EQ(block.EventHandle, 'D');
}

TEST(DeviceInfoBlockTest, EmptyRecordGivesUnknownSerialAndDefaultFlags)
{
    DeviceInfoBlock block;
    GetDeviceInfoRecord(DeviceRecord{}, block);
    // A record without a serial number is sent as all ones, which keeps unknown apart from a real
    // serial of 0.
    EXPECT_EQ(block.Serial, 0xFFFFFFFFu);
    EXPECT_EQ(block.ModelId, 0);
    EXPECT_STREQ(block.Connection, "");
    EXPECT_EQ(block.Silent, 0);
    EXPECT_EQ(block.DataRecord, 1);
    EXPECT_EQ(block.Interrupt, 1);
    EXPECT_EQ(block.Message, 1);
}

// What a client receives: every field of the block, the unnumbered index as NO_LIST_INDEX and
// the option bytes as flags.
TEST(DeviceInfoBlockTest, BecomesTheRecordClientsReceive)
{
    // ListIndex, Marker, Interrupt and Message are left alone on purpose: the checks below rely on
    // the block's own defaults for them.
    DeviceInfoBlock block;
    block.Id = 1003;
    std::strcpy(block.Connection, "eth:tcp:10.0.0.5:23 -s");
    block.ModelId = MODEL_VXR1850;
    std::strcpy(block.Model, "VXR1850");
    std::strcpy(block.Revision, "VXR1850 Rev 3.0");
    block.Serial = 4242;
    block.InterfaceAddress = 0x0100A8C0;
    block.Silent = 1;
    block.DataRecord = 0;
    block.CommandHandle = 'A';
    block.EventHandle = 'B';

    tervo::DeviceInfoFields fields = ToDeviceInfoFields(block);
    EXPECT_EQ(fields.ListIndex, tervo::NO_LIST_INDEX);
    EXPECT_EQ(fields.Id, 1003);
    EXPECT_STREQ(fields.Connection, "eth:tcp:10.0.0.5:23 -s");
    EXPECT_EQ(fields.ModelId, MODEL_VXR1850);
    EXPECT_STREQ(fields.Model, "VXR1850");
    EXPECT_STREQ(fields.Revision, "VXR1850 Rev 3.0");
    EXPECT_EQ(fields.Serial, 4242u);
    // The address passes through as the same number, with no change of byte order.
    EXPECT_EQ(fields.InterfaceAddress, 0x0100A8C0u);
    EXPECT_EQ(fields.Marker, tervo::DEVICE_INFO_MARKER);
    EXPECT_TRUE(fields.Silent);
    EXPECT_FALSE(fields.DataRecord);
    EXPECT_TRUE(fields.Interrupt);
    EXPECT_TRUE(fields.Message);
    EXPECT_EQ(fields.CommandHandle, 'A');
    EXPECT_EQ(fields.EventHandle, 'B');

    // Only the unnumbered value is translated; a real index such as 3 goes out unchanged.
    block.ListIndex = 3;
    EXPECT_EQ(ToDeviceInfoFields(block).ListIndex, 3);
}

}  // namespace

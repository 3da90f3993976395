/*
 * Checks how the device list tells one device from another. Records parsed from connection strings
 * go in through Add and are looked up through Find, and a second string for the same controller or
 * serial port is accepted without being listed again. Walking Items() or using an entry returned
 * by Find happens under the list's lock, since both expose the list's own nodes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ConnectionString.h"
#include "discovery/DeviceList.h"

namespace {

DeviceRecord Parsed(const char* text)
{
    DeviceRecord record;
    ParseConnectionStr(record, text);
    return record;
}

// Copies the strings while the lock is held, so the caller can compare them after it is released.
// The result keeps the list's order, which is the order of adding.
std::vector<std::string> Connections(DeviceList& list)
{
    std::vector<std::string> connections;
    platform::CriticalSectionLock hold(list.Lock());
    for (DeviceEntry* entry = list.Items().head; entry != nullptr; entry = entry->next) {
        connections.emplace_back(entry->Record.Connection);
    }
    return connections;
}

}  // namespace

TEST(DeviceList, ListsEachDeviceOnceWhateverPathNamesIt)
{
    DeviceList list;
    DeviceRecord first = Parsed("eth:tcp:10.0.0.5:23");
    first.Serial = 4711;
    const char* const texts[] = {
        "eth:udp:10.0.0.5:-1",  // the same controller over UDP
        "ser:COM1:9600",
        "ser:com1:115200",  // the same port at another rate, name in other case
        "eth:tcp:10.0.0.6:23", "pci:HXPCI0",
    };
    ASSERT_EQ(list.Add(first), 0);
    // Add returns 0 for a duplicate too, so its result does not tell whether the list grew: six
    // records go in here and four are listed.
    for (const char* text : texts)
        ASSERT_EQ(list.Add(Parsed(text)), 0) << text;
    EXPECT_EQ(Connections(list), (std::vector<std::string>{"eth:tcp:10.0.0.5:23", "ser:COM1:9600",
                                                           "eth:tcp:10.0.0.6:23", "pci:HXPCI0"}));
    EXPECT_EQ(GetListCount(list), 4);

    platform::CriticalSectionLock hold(list.Lock());
    // The duplicate over UDP was added without this serial, so finding 4711 shows that it neither
    // replaced nor overwrote the first record.
    ASSERT_EQ(list.Items().head->Record.Serial, 4711u) << "the first record was kept whole";
}

TEST(DeviceList, FindEmptiesTheProbeWhetherOrNotItMatches)
{
    DeviceList list;
    ASSERT_EQ(list.Add(Parsed("eth:tcp:10.0.0.5:23")), 0);
    platform::CriticalSectionLock hold(list.Lock());

    DeviceRecord probe = Parsed("eth:udp:10.0.0.5:-1");
    DeviceEntry* found = list.Find(probe);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->Record.Connection, "eth:tcp:10.0.0.5:23");
    EXPECT_EQ(probe.Type, CONN_NONE);
    EXPECT_STREQ(probe.Connection, "");

    // Find has emptied the probe, so it must be filled again before each search.
    probe = Parsed("eth:tcp:10.0.0.9:23");
    EXPECT_EQ(list.Find(probe), nullptr);
    EXPECT_STREQ(probe.Connection, "");
}

TEST(DeviceList, RecordsWithoutADeviceAreNeverTakenForAnother)
{
    DeviceList list;
    ASSERT_EQ(list.Add(Parsed("eth:udp:10.0.0.5")), 0);  // no port: names no device
    ASSERT_EQ(list.Add(Parsed("eth:udp:10.0.0.5")), 0);
    EXPECT_EQ(GetListCount(list), 2);
    list.Clear();
    EXPECT_EQ(GetListCount(list), 0);
}

// The interface list of the host (every host has loopback).

#include <cstring>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "net/NetInterfaces.h"

namespace {

// The tests list the host's IPv4 interface addresses into a caller's array and look one up by
// address, relying on loopback as the entry that is present everywhere. The room is meant to be
// ample for an ordinary host.
constexpr int kRoom = 256;

TEST(NetInterfaces, ListHoldsLoopbackWithItsNetmaskAndNoBroadcast)
{
    std::vector<NetInterface> entries(kRoom);
    const int count = ListNetInterfaces(entries.data(), kRoom);
    ASSERT_GT(count, 0);
    const NetInterface* loopback = nullptr;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i].Address.sin_family, AF_INET);
        // Addresses are held in network byte order, so the constant is converted before it is
        // compared.
        if (entries[i].Address.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) loopback = &entries[i];
    }
    // Stops the test here, since the checks below read through the pointer.
    ASSERT_NE(loopback, nullptr);
    EXPECT_STREQ(loopback->Name, "lo");
    EXPECT_TRUE(loopback->Flags & IFF_LOOPBACK);
    EXPECT_EQ(loopback->Netmask.sin_addr.s_addr, htonl(0xFF000000u));
    EXPECT_EQ(loopback->Broadcast.sin_addr.s_addr, 0u);
}

TEST(NetInterfaces, ListStopsAtItsCapacity)
{
    NetInterface one[1];
    // The result counts the entries written, not those that exist, so it cannot exceed the
    // capacity.
    EXPECT_EQ(ListNetInterfaces(one, 1), 1);
    EXPECT_EQ(ListNetInterfaces(one, 0), 0);
}

TEST(NetInterfaces, FindByAddress)
{
    NetInterface entry;
    in_addr address{};
    address.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(FindNetInterface(address, entry, kRoom));
    EXPECT_STREQ(entry.Name, "lo");
    ::inet_pton(AF_INET, "192.0.2.77", &address);  // documentation range: on no host
    EXPECT_FALSE(FindNetInterface(address, entry, kRoom));
}

}  // namespace

// Which addresses CONFIG IP may give a controller: never one that is no address, nor one that
// cannot belong to a single host. (The host's own addresses and the broadcast addresses of its
// networks need a network of the test's own: CBootpSrvNetnsTest.)

#include <string>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "discovery/BootpAddressCheck.h"

namespace {

TEST(BootpAddressCheck, RefusesWhatNoControllerCanOwn)
{
    struct Case {
        const char* Text;
        const char* Why;
    };
    const Case refused[] = {
        {"0.0.0.0", "unspecified"},
        {"127.0.0.5", "loopback"},
        {"224.0.0.9", "multicast"},
        {"239.255.19.56", "the search group"},
        {"255.255.255.255", "limited broadcast"},
        {"198.18.0", "not an address"},
        {"", "empty"},
        {"198.18.0.300", "a part over 255"},
        {"198.18.0.7 ", "a trailing blank"},
        {"a.b.c.d", "no digits"},
    };
    for (const Case& item : refused) {
        in_addr address{};
        address.s_addr = 0x01020304;
        EXPECT_FALSE(IsAssignableControllerAddress(item.Text, address)) << item.Why;
        EXPECT_EQ(address.s_addr, 0x01020304u) << item.Why << ": the address is left alone";
    }
}

TEST(BootpAddressCheck, TakesAnOrdinaryAddress)
{
    in_addr address{};
    ASSERT_TRUE(IsAssignableControllerAddress("198.51.100.7", address));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    EXPECT_EQ(std::string(text), "198.51.100.7");
}

}  // namespace

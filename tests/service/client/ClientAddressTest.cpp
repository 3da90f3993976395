// The names of client sessions.

#include "client/ClientAddress.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct AddressCase {
    int kind;
    const char* address;
    std::int32_t port;
    const char* expected;
};

class MakeClientAddressStrTest : public testing::TestWithParam<AddressCase>
{};

TEST_P(MakeClientAddressStrTest, NamesTheSession)
{
    const AddressCase& c = GetParam();
    char out[256];
    // Filled with x so that a missing terminator would show in the comparison.
    std::memset(out, 'x', sizeof(out));
    EXPECT_STREQ(MakeClientAddressStr(out, sizeof(out), c.kind, c.address, c.port), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MakeClientAddressStrTest,
    testing::Values(AddressCase{2, "127.0.0.1", 50123, "cln:tcp:127.0.0.1:50123"},
                    AddressCase{1, "127.0.0.1", 8002, "cln:udp:127.0.0.1:8002"},
                    AddressCase{2, "127.0.0.1", 0, "cln:tcp:0.0.0.0:-1"},
                    AddressCase{1, "127.0.0.1", -5, "cln:udp:0.0.0.0:-1"},
                    AddressCase{2, nullptr, 50123, "cln:tcp:0.0.0.0:-1"},
                    AddressCase{1, "", 50123, "cln:udp:0.0.0.0:-1"},
                    AddressCase{0, "127.0.0.1", 50123, "cln:disc:0.0.0.0:-1"},
                    AddressCase{3, "127.0.0.1", 50123, "cln:disc:0.0.0.0:-1"}));

TEST(ClientAddressTest, CutsToTheBufferAndClearsAllOfIt)
{
    // Twelve bytes hold eleven characters and the NUL, so the name ends after "127".
    char out[12];
    std::memset(out, 'x', sizeof(out));
    EXPECT_STREQ(MakeClientAddressStr(out, sizeof(out), 2, "127.0.0.1", 50123), "cln:tcp:127");
    char cleared[32];
    std::memset(cleared, 'x', sizeof(cleared));
    MakeClientAddressStr(cleared, sizeof(cleared), 0, nullptr, 0);
    // The function zeroes the rest of the buffer too, not just one terminator.
    for (std::size_t i = std::strlen(cleared); i < sizeof(cleared); ++i)
        EXPECT_EQ(cleared[i], 0);
    // Without a buffer, or with size 0, the answer is null.
    EXPECT_EQ(MakeClientAddressStr(nullptr, 32, 2, "127.0.0.1", 1), nullptr);
    EXPECT_EQ(MakeClientAddressStr(out, 0, 2, "127.0.0.1", 1), nullptr);
}

}  // namespace

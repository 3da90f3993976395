// The service's ARP functions over a scripted resolver: what SendArpPkt hands back, which
// entries RemoveArpRecord deletes, and how GetLocalIpList fills a bounded text.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/CTervoLogger.h"
#include "net/ArpService.h"
#include "support/service/ArpResolverScripted.h"

namespace {

using platform::ArpEntry;
using platform::ArpProbeResult;
using platform::ArpProbeStatus;
using platform::Ipv4Address;
using platform::MacAddress;

constexpr MacAddress kControllerMac{0x00, 0x50, 0x4C, 0x20, 0x01, 0x02};
// Does not occur in kControllerMac, so a buffer byte that still has this value was not written.
constexpr std::uint8_t kUntouched = 0xEE;

Ipv4Address Ip(const char* text)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// Only an answered probe carries a MAC; the other results keep the default one, as there is
// nothing to report.
ArpProbeResult WithStatus(ArpProbeStatus status)
{
    ArpProbeResult result;
    result.status = status;
    if (status == ArpProbeStatus::Answered) result.mac = kControllerMac;
    return result;
}

// Each entry gets the same MAC, so entries in a table differ only by address and interface.
ArpEntry Entry(const char* address, int interfaceIndex)
{
    ArpEntry entry;
    entry.address = Ip(address);
    entry.interfaceIndex = interfaceIndex;
    entry.mac = kControllerMac;
    return entry;
}

// Puts the scripted resolver in place of the one the service functions use, so no test here
// reaches the real network. The replaced resolver is kept and put back in TearDown, because
// resolver_ dies with the fixture and the service would otherwise keep a pointer to it.
class ArpServiceTest : public testing::Test
{
protected:
    void SetUp() override { previous_ = SetArpResolver(&resolver_); }
    void TearDown() override { SetArpResolver(previous_); }

    platform::ArpResolverScripted resolver_;
    platform::ArpResolver* previous_ = nullptr;
};

// --- SendArpPkt ----------------------------------------------------------------------------

struct MacCase {
    // Also becomes part of the test's name, so it must be unique in the table and consist of
    // letters and digits.
    const char* name;
    ArpProbeStatus status;
    // When this or giveLength is false, SendArpPkt gets a null pointer in place of that argument.
    bool giveBuffer;
    bool giveLength;
    std::uint32_t lengthIn;
    bool expectResult;
    // Compared with the test's own variable. When no length is passed the variable cannot change,
    // so this must equal lengthIn.
    std::uint32_t expectLength;
    bool expectCopied;
};

// GoogleTest finds this overload through the namespace of MacCase and prints the case name in
// failures; without it the raw bytes of the struct would appear.
void PrintTo(const MacCase& c, std::ostream* out)
{
    *out << c.name;
}

class SendArpPktMac : public ArpServiceTest, public testing::WithParamInterface<MacCase>
{};

TEST_P(SendArpPktMac, CopiesTheMacOnlyWhenItFits)
{
    const MacCase& c = GetParam();
    resolver_.SetProbeResult(Ip("192.168.0.20"), WithStatus(c.status));
    // Two bytes longer than a MAC, so that a write past the sixth byte lands inside the array and
    // can be seen.
    std::uint8_t buffer[8];
    std::memset(buffer, kUntouched, sizeof(buffer));
    std::uint32_t length = c.lengthIn;

    const bool answered = SendArpPkt("192.168.0.20", c.giveBuffer ? buffer : nullptr,
                                     c.giveLength ? &length : nullptr);

    // The return value tells whether the address answered, not whether the MAC was copied: a
    // buffer that is too short still gives true.
    EXPECT_EQ(answered, c.expectResult);
    EXPECT_EQ(length, c.expectLength);
    if (c.expectCopied) {
        EXPECT_EQ(0, std::memcmp(buffer, kControllerMac.data(), kControllerMac.size()));
    } else {
        EXPECT_EQ(buffer[0], kUntouched);
    }
    // Never beyond the six bytes of the MAC, even into a larger buffer.
    EXPECT_EQ(buffer[6], kUntouched);
    EXPECT_EQ(buffer[7], kUntouched);
}

// With a buffer, a length of 6 or more is set to 6 and the MAC is copied, while a length of 5
// becomes 0 and nothing is copied. Without a buffer, or without an answer, the length stays as it
// was. A caller must therefore look at both the result and the length before using the MAC.
const MacCase kMacCases[] = {
    {"ExactLength", ArpProbeStatus::Answered, true, true, 6, true, 6, true},
    {"LargerBuffer", ArpProbeStatus::Answered, true, true, 8, true, 6, true},
    {"TooShortGivesZeroLength", ArpProbeStatus::Answered, true, true, 5, true, 0, false},
    {"ZeroLength", ArpProbeStatus::Answered, true, true, 0, true, 0, false},
    {"NoBufferLeavesLength", ArpProbeStatus::Answered, false, true, 6, true, 6, false},
    {"NoLengthCopiesNothing", ArpProbeStatus::Answered, true, false, 6, true, 6, false},
    {"NoAnswer", ArpProbeStatus::NoAnswer, true, true, 6, false, 6, false},
    {"NoInterface", ArpProbeStatus::NoInterface, true, true, 6, false, 6, false},
    {"SystemError", ArpProbeStatus::SystemError, true, true, 6, false, 6, false},
};

INSTANTIATE_TEST_SUITE_P(ArpService, SendArpPktMac, testing::ValuesIn(kMacCases),
                         [](const testing::TestParamInfo<MacCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ArpServiceTest, SendArpPktProbesTheParsedAddress)
{
    resolver_.SetProbeResult(Ip("10.1.2.3"), WithStatus(ArpProbeStatus::Answered));
    EXPECT_TRUE(SendArpPkt("10.1.2.3", nullptr, nullptr));
    EXPECT_FALSE(SendArpPkt("10.1.2.4", nullptr, nullptr));  // unscripted: no answer
    // The silent address counts as well: both calls reached the resolver, each with a single
    // probe.
    ASSERT_EQ(resolver_.Probed().size(), 2u);
    EXPECT_EQ(resolver_.Probed()[0], Ip("10.1.2.3"));
}

// Covers missing, short, out-of-range and non-numeric parts, a leading blank and null. The empty
// probe list shows that the text is judged before the resolver is asked.
TEST_F(ArpServiceTest, SendArpPktRefusesWhatIsNoAddressWithoutProbing)
{
    for (const char* text : {"", "10.1.2", "10.1.2.300", "controller", " 10.1.2.3"})
        EXPECT_FALSE(SendArpPkt(text, nullptr, nullptr)) << '"' << text << '"';
    EXPECT_FALSE(SendArpPkt(nullptr, nullptr, nullptr));
    EXPECT_TRUE(resolver_.Probed().empty());
}

// --- RemoveArpRecord -----------------------------------------------------------------------

TEST_F(ArpServiceTest, RemoveArpRecordDeletesTheAddressOnEveryInterfaceOnly)
{
    // The wanted address stands on interfaces 2 and 3, and each of those also has a foreign entry.
    // Matching by interface alone, or stopping at the first hit, would give a different result.
    resolver_.SetTable({Entry("192.168.0.20", 2), Entry("192.168.0.21", 2),
                        Entry("192.168.0.20", 3), Entry("10.0.0.20", 3)});

    EXPECT_TRUE(RemoveArpRecord("192.168.0.20"));

    const auto deleted = resolver_.Deleted();
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].interfaceIndex, 2);
    EXPECT_EQ(deleted[1].interfaceIndex, 3);
    for (const ArpEntry& entry : deleted)
        EXPECT_EQ(entry.address, Ip("192.168.0.20"));
    EXPECT_EQ(resolver_.Table().size(), 2u);
}

TEST_F(ArpServiceTest, RemoveArpRecordSucceedsOnEmptyTableAndFailsOnUnreadableOne)
{
    EXPECT_TRUE(RemoveArpRecord("192.168.0.20"));
    EXPECT_TRUE(resolver_.Deleted().empty());

    // A matching entry is present this time, so the empty deletion list comes from the failed read
    // and not from having nothing to delete.
    resolver_.SetTable({Entry("192.168.0.20", 2)});
    resolver_.FailTableRead(EACCES);
    EXPECT_FALSE(RemoveArpRecord("192.168.0.20"));
    EXPECT_TRUE(resolver_.Deleted().empty());
}

TEST_F(ArpServiceTest, RemoveArpRecordReportsSuccessWhenADeletionFails)
{
    // Only an unreadable table is a failure: the caller's next probe decides anyway.
    resolver_.SetTable({Entry("192.168.0.20", 2)});
    resolver_.FailDelete(true);
    EXPECT_TRUE(RemoveArpRecord("192.168.0.20"));
    // The scripted resolver records the attempt even though it is told to fail, which shows that
    // the deletion was tried.
    EXPECT_EQ(resolver_.Deleted().size(), 1u);
}

TEST_F(ArpServiceTest, RemoveArpRecordOfNoAddressDeletesNothing)
{
    resolver_.SetTable({Entry("255.255.255.255", 2)});
    EXPECT_TRUE(RemoveArpRecord("not-an-address"));
    EXPECT_TRUE(RemoveArpRecord(nullptr));
    EXPECT_TRUE(resolver_.Deleted().empty());
}

// --- GetLocalIpList ------------------------------------------------------------------------

struct ListCase {
    // The size told to the function; the real buffer is always 64 bytes, so no case may exceed
    // that.
    int capacity;
    const char* expected;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << "capacity " << c.capacity;
}

class GetLocalIpListFit : public ArpServiceTest, public testing::WithParamInterface<ListCase>
{};

TEST_P(GetLocalIpListFit, CountsEveryAddressButWritesOnlyWhatFits)
{
    resolver_.SetLocalAddresses({Ip("127.0.0.1"), Ip("192.168.100.201"), Ip("10.0.0.5")});
    char text[64];
    // No zero byte is left in the buffer, so the function itself must write the terminator, even
    // for an empty list.
    std::memset(text, 'x', sizeof(text));

    EXPECT_EQ(GetLocalIpList(text, GetParam().capacity), 3);
    EXPECT_STREQ(text, GetParam().expected);
}

// "127.0.0.1," needs 11 bytes with its terminator, "192.168.100.201," 16 more; an address
// that does not fit is skipped, and a shorter one after it may still fit.
INSTANTIATE_TEST_SUITE_P(ArpService, GetLocalIpListFit,
                         testing::Values(ListCase{64, "127.0.0.1,192.168.100.201,10.0.0.5,"},
                                         ListCase{27, "127.0.0.1,192.168.100.201,"},
                                         ListCase{26, "127.0.0.1,10.0.0.5,"},
                                         ListCase{11, "127.0.0.1,"}, ListCase{10, "10.0.0.5,"},
                                         ListCase{9, ""}),
                         [](const testing::TestParamInfo<ListCase>& info) {
                             // The capacity is the only thing that tells these test names apart,
                             // so each value may appear just once.
                             return "Capacity" + std::to_string(info.param.capacity);
                         });

TEST_F(ArpServiceTest, GetLocalIpListLeavesTheTextAloneWhenNothingCanBeListed)
{
    resolver_.FailLocalAddresses(true);
    char text[16] = "unchanged";
    EXPECT_EQ(GetLocalIpList(text, sizeof(text)), 0);
    // A failed query does not even empty the text, unlike a capacity that is too small, which
    // leaves an empty string. Callers have to go by the returned count.
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(GetLocalIpList(nullptr, 16), 0);
}

// --- Log lines -----------------------------------------------------------------------------

class ArpServiceLogTest : public ArpServiceTest
{
protected:
    // The base SetUp runs first, because TearDown runs even after a skip and must find a previous
    // resolver to restore. The checks for a null logger and an empty path in TearDown cover the
    // same early exits.
    void SetUp() override
    {
        ArpServiceTest::SetUp();
        logger_ = ServiceLogger();
        if (logger_ == nullptr) GTEST_SKIP() << "the service logger is not built in this program";
        // Must be a writable array: mkstemp replaces the six X characters in place and creates the
        // file. Only the name is needed, so the descriptor is closed and the logger opens the file
        // itself.
        char name[] = "/tmp/ArpServiceLogXXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        ASSERT_TRUE(logger_->Open(path_.c_str()));
        logger_->SetLevel(LOG_ENTRY);
    }
    void TearDown() override
    {
        // The logger is shared with the rest of the program, so the level raised for this test
        // must not carry over into others.
        if (logger_ != nullptr) logger_->SetLevel(kDefaultLogLevel);
        if (!path_.empty()) std::remove(path_.c_str());
        ArpServiceTest::TearDown();
    }
    // Reads the file through a stream of its own, so it sees just what the logger has already
    // written out.
    std::string Log() const
    {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CTervoLogger* logger_ = nullptr;
    std::string path_;
};

TEST_F(ArpServiceLogTest, NamesTheProbeResult)
{
    resolver_.SetProbeResult(Ip("10.0.0.7"), WithStatus(ArpProbeStatus::NoInterface));
    resolver_.SetProbeResult(Ip("10.0.0.8"), WithStatus(ArpProbeStatus::Answered));
    ArpProbeResult refused = WithStatus(ArpProbeStatus::SystemError);
    refused.systemError = EMLINK;  // the same number as the named "no answer"
    resolver_.SetProbeResult(Ip("10.0.0.9"), refused);
    SendArpPkt("10.0.0.6", nullptr, nullptr);
    SendArpPkt("10.0.0.9", nullptr, nullptr);
    SendArpPkt("10.0.0.7", nullptr, nullptr);
    SendArpPkt("10.0.0.300", nullptr, nullptr);
    SendArpPkt("10.0.0.8", nullptr, nullptr);

    const std::string log = Log();
    EXPECT_NE(log.find("|SendArpPkt|Error: SendArp failed with error: 31\n"), std::string::npos);
    const std::string genFailure =
        "|ERROR_GEN_FAILURE - This is consider as valid response when ARP not received.\n";
    EXPECT_NE(log.find(genFailure), std::string::npos);
    // Equal first and last positions mean that the line occurs once, for the silent address only.
    EXPECT_EQ(log.find(genFailure), log.rfind(genFailure)) << "a system errno got a name";
    EXPECT_NE(log.find("|Error: SendArp failed with error: 67\n"), std::string::npos);
    EXPECT_NE(log.find("|ERROR_BAD_NET_NAME\n"), std::string::npos);
    EXPECT_NE(log.find("|Error: SendArp failed with error: 87\n"), std::string::npos);
    EXPECT_NE(log.find("|ERROR_INVALID_PARAMETER\n"), std::string::npos);
    EXPECT_NE(log.find("|ARP data(size: 6) received\n"), std::string::npos);
}

TEST_F(ArpServiceLogTest, ListsEveryEntryAndEachDeletion)
{
    resolver_.SetTable({Entry("192.168.0.21", 2), Entry("192.168.0.20", 3)});
    RemoveArpRecord("192.168.0.20");

    const std::string log = Log();
    // The address value is the system's (network order), as hex.
    EXPECT_NE(log.find("|Removing ARP record for 192.168.0.20(1400A8C0)\n"), std::string::npos);
    EXPECT_NE(log.find("|ARP record: 192.168.0.21[1500A8C0](00:50:4C:20:01:02)\n"),
              std::string::npos);
    const auto entry = log.find("|ARP record: 192.168.0.20[1400A8C0](00:50:4C:20:01:02)\n");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_NE(log.find("|Deleting record!!\n", entry), std::string::npos);
    EXPECT_EQ(log.find("|Deleting record!!\n"), log.rfind("|Deleting record!!\n"));
}

}  // namespace

// The published hardware addresses of controllers on this host's own addresses: what is
// published is found, only an entry of the exact form is read, and an entry that is not a plain
// file (a pipe, a link) is refused without blocking.

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devicelink/LoopbackNeighbours.h"

namespace {

namespace fs = std::filesystem;

using platform::LoopbackNeighbours;
using platform::NeighbourMac;

const NeighbourMac kMac = {0x02, 0x54, 0x56, 0x24, 0x30, 0x39};

class LoopbackNeighboursTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "NeighboursXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
};

TEST_F(LoopbackNeighboursTest, WhatIsPublishedIsFoundUntilItIsWithdrawn)
{
    // The folder is made on the first publication.
    const LoopbackNeighbours neighbours((root_ / "neighbours").string());
    ASSERT_TRUE(neighbours.Publish("127.0.0.2", kMac));
    NeighbourMac found{};
    ASSERT_TRUE(neighbours.Lookup("127.0.0.2", found));
    EXPECT_EQ(found, kMac);
    EXPECT_FALSE(neighbours.Lookup("127.0.0.3", found));
    neighbours.Withdraw("127.0.0.2");
    EXPECT_FALSE(neighbours.Lookup("127.0.0.2", found));
}

TEST_F(LoopbackNeighboursTest, WithoutAFolderOrAPlainAddressNothingIsPublishedNorFound)
{
    NeighbourMac found{};
    const LoopbackNeighbours none("");
    EXPECT_FALSE(none.Publish("127.0.0.2", kMac));
    EXPECT_FALSE(none.Lookup("127.0.0.2", found));

    // Only an address's own dotted form names an entry: nothing reaches outside the folder.
    const LoopbackNeighbours neighbours(root_.string());
    for (const char* address : {"../127.0.0.2", "127.0.0.02", "127.0.0.2/x", "localhost", ""})
        EXPECT_FALSE(neighbours.Publish(address, kMac)) << address;
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST(NeighbourMacText, OnlyTheExactFormIsRead)
{
    struct Case {
        const char* Text;
        bool Read;
    };
    const Case cases[] = {
        {"02:54:56:24:30:39\n", true},   {"02:54:56:24:30:39", true},
        {"02:54:56:24:3a:3B\n", true},   {"02:54:56:24:30:3\n", false},
        {"02:54:56:24:30:390\n", false}, {"02-54-56-24-30-39\n", false},
        {"02:54:56:24:30:3g\n", false},  {"02:54:56:24:30:39\n\n", false},
        {" 02:54:56:24:30:39", false},   {"", false},
    };
    for (const Case& c : cases) {
        NeighbourMac mac{};
        EXPECT_EQ(LoopbackNeighbours::ParseMac(c.Text, mac), c.Read) << c.Text;
    }
    NeighbourMac mac{};
    ASSERT_TRUE(LoopbackNeighbours::ParseMac(LoopbackNeighbours::FormatMac(kMac), mac));
    EXPECT_EQ(mac, kMac);
}

TEST_F(LoopbackNeighboursTest, AnEntryThatIsNoPlainFileIsRefusedWithoutWaiting)
{
    const LoopbackNeighbours neighbours(root_.string());
    // A pipe nobody writes to would hold a reader that waits for a writer.
    ASSERT_EQ(mkfifo((root_ / "127.0.0.2").c_str(), 0600), 0);
    // A link could make the service read any file of the host.
    std::ofstream(root_ / "elsewhere") << "02:54:56:24:30:39\n";
    fs::create_symlink(root_ / "elsewhere", root_ / "127.0.0.3");
    fs::create_directory(root_ / "127.0.0.4");
    NeighbourMac found{};
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        EXPECT_FALSE(neighbours.Lookup(address, found)) << address;
}

}  // namespace

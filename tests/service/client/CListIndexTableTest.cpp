/*
 * Checks a table that numbers names from 1 and keeps number n in slot n - 1. Numbers only rise:
 * removing a name empties its slot but does not free it, so 255 additions fill the table until
 * Clear starts it again at 1. The fixture turns failures into plain values, a negative number from
 * Add and an "error" text from Get, so that a test can compare results directly. GoogleTest builds
 * a new fixture, and so a new table, for each test.
 */
#include <string>

#include <gtest/gtest.h>

#include "client/CListIndexTable.h"
#include "common/ResultCodes.h"

namespace {

class IndexTable : public ::testing::Test
{
protected:
    // The index Add gives name, or the failure code as a negative number.
    int Add(const std::string& name)
    {
        std::uint16_t index = 0;
        const TervoError result = table.Add(name.c_str(), index);
        if (result != 0) {
            EXPECT_EQ(index, CListIndexTable::kNoIndex) << name;
            return result;
        }
        return index;
    }
    std::string Get(int slot)
    {
        // Would show up in the result if Get reported success without writing.
        char text[256] = "untouched";
        const TervoError result = table.Get(slot, text, sizeof text);
        return result == 0 ? std::string(text) : "error " + std::to_string(result);
    }

    CListIndexTable table;
};

}  // namespace

TEST_F(IndexTable, NumbersNamesFromOneAndNeverReusesANumber)
{
    EXPECT_EQ(Add("eth:tcp:10.0.0.1:23"), 1);
    EXPECT_EQ(Add("ser:COM1:9600"), 2);
    // Names are compared without regard to case, in Add as in Remove.
    EXPECT_EQ(Add("ETH:TCP:10.0.0.1:23"), tervo::ERR_ALREADY_OPEN);

    table.Remove("Eth:Tcp:10.0.0.1:23");
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(Add("pci:HXPCI0"), 3);
    EXPECT_EQ(Get(0), "error -203") << "the removed name's slot stays empty";
    EXPECT_EQ(Get(1), "ser:COM1:9600");
    EXPECT_EQ(Get(2), "pci:HXPCI0");
    EXPECT_EQ(Add("eth:tcp:10.0.0.1:23"), 4) << "a removed name can come back, under a new number";
}

TEST_F(IndexTable, RefusesBadAndEmptySlots)
{
    ASSERT_EQ(Add("a"), 1);
    // Slots run from 0 to 254. An empty one (1, 254) and one out of range (-1, 255, 1000) give the
    // same error.
    for (int slot : {-1, 1, 254, 255, 1000})
        EXPECT_EQ(Get(slot), "error -203") << slot;
}

TEST_F(IndexTable, FullAfter255NamesEvenWhenSomeWereRemovedUntilCleared)
{
    for (int n = 1; n <= CListIndexTable::kSlotCount; ++n) {
        ASSERT_EQ(Add("name" + std::to_string(n)), n);
    }
    EXPECT_EQ(Add("one more"), tervo::ERR_BUFFER_TOO_SMALL);
    table.Remove("name7");
    EXPECT_EQ(Add("one more"), tervo::ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(Get(254), "name255");

    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(Get(0), "error -203");
    EXPECT_EQ(Add("name255"), 1);
}

TEST_F(IndexTable, LongNamesAreCutToTheirBlockAndToTheCallersBuffer)
{
    const std::string longName(300, 'x');
    ASSERT_EQ(Add(longName), 1);
    EXPECT_EQ(Get(0), std::string(255, 'x'));

    // Room for four characters and the NUL; the cut is still a success.
    char small[5];
    ASSERT_EQ(table.Get(0, small, sizeof small), 0);
    EXPECT_STREQ(small, "xxxx");
}

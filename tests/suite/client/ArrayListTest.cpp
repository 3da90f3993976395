/*
 * Checks how the text of an array listing, such as " POS[5]:", turns into names and sizes. Parse
 * builds the list from the raw reply, and Find looks a name up in that list, giving a pointer to
 * the entry or null when no name matches.
 */
#include "client/transfer/ArrayList.h"

#include <gtest/gtest.h>

namespace {

struct Entry {
    const char* name;
    int size;
};

struct Case {
    const char* what;
    QByteArray reply;
    std::vector<Entry> entries;
};

TEST(ArrayList, ReadsEveryEntryWhateverSeparatesThem)
{
    const std::vector<Case> cases{
        {"one entry per line, indented", " A[10]\r\n B[1]\r\n:", {{"A", 10}, {"B", 1}}},
        {"LF lines", " A[10]\n B[1]\n", {{"A", 10}, {"B", 1}}},
        {"several on one line", "A[10] B[1]  C[3]", {{"A", 10}, {"B", 1}, {"C", 3}}},
        {"the prompt stuck to the last entry", " POS[5]:", {{"POS", 5}}},
        {"a missing ']' reads size 0", " A[12\r\n B[2]", {{"A", 0}, {"B", 2}}},
        {"a size that is no number reads 0", " A[x]\r\n B[]", {{"A", 0}, {"B", 0}}},
        {"no brackets: the whole piece is the name", "A B[3]", {{"A", 0}, {"B", 3}}},
        {"size 0", " A[0]", {{"A", 0}}},
        {"cut at NUL", QByteArray(" A[1]\0 B[2]", 11), {{"A", 1}}},
        {"no arrays", "\r\n:", {}},
        {"nothing", "", {}},
    };
    for (const Case& test : cases) {
        const QList<ArrayListEntry> parsed = ArrayList::Parse(test.reply);
        // The counts must agree before the loop runs, since it indexes the expected entries by the
        // parsed size.
        ASSERT_EQ(parsed.size(), static_cast<int>(test.entries.size())) << test.what;
        for (int i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed.at(i).name, QString::fromLatin1(test.entries.at(i).name)) << test.what;
            EXPECT_EQ(parsed.at(i).size, test.entries.at(i).size) << test.what;
        }
    }
}

TEST(ArrayList, FindComparesNamesExactly)
{
    // The lower-case entry comes first, so a lookup that ignored case would return size 1, and one
    // that matched prefixes would find an entry for "A".
    const QList<ArrayListEntry> entries = ArrayList::Parse(" ab[1]\r\n AB[2]\r\n");
    ASSERT_NE(ArrayList::Find(entries, QStringLiteral("AB")), nullptr);
    EXPECT_EQ(ArrayList::Find(entries, QStringLiteral("AB"))->size, 2);
    EXPECT_EQ(ArrayList::Find(entries, QStringLiteral("A")), nullptr);
}

}  // namespace

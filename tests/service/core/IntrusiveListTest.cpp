/*
 * Checks a doubly linked list whose links sit inside the items and which owns what it holds. Items
 * enter as unique_ptr, are reached through raw pointers while listed, and leave either through
 * ListUnlink, which hands ownership back, or by being freed with the list. After a change the
 * tests usually read the list through Values, which walks it in both directions, so a link
 * repaired on one side only is noticed.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/IntrusiveList.h"

namespace {

// An item with its links in the base class. Freed may be null; otherwise it points to a counter
// that must outlive the entry, because the destructor writes to it.
struct Entry : ListLinks<Entry> {
    explicit Entry(int value, int* freed = nullptr) : Value(value), Freed(freed) {}
    ~Entry()
    {
        if (Freed != nullptr) ++*Freed;
    }
    int Value;
    int* Freed;
};

// The values from head to tail; fails the test when the back links do not mirror them.
std::vector<int> Values(const IntrusiveList<Entry>& list)
{
    std::vector<int> forward;
    for (Entry* entry = list.head; entry != nullptr; entry = entry->next) {
        forward.push_back(entry->Value);
    }
    std::vector<int> backward;
    for (Entry* entry = list.tail; entry != nullptr; entry = entry->prev) {
        // Inserting at the front turns the walk from the tail back into head order, so both
        // vectors must be equal. A wrong tail shows up here as well.
        backward.insert(backward.begin(), entry->Value);
    }
    EXPECT_EQ(forward, backward) << "prev links disagree with next links";
    return forward;
}

class ListFixture : public ::testing::Test
{
protected:
    void Fill(std::initializer_list<int> values)
    {
        for (int value : values)
            ListAppend(list, std::make_unique<Entry>(value));
    }
    Entry* At(int index) { return ListItemAt(list, index); }

    IntrusiveList<Entry> list;
};

}  // namespace

TEST_F(ListFixture, InsertGoesInFrontOrToTheTail)
{
    Entry stranger(99);
    ListInsert(list, std::make_unique<Entry>(1), nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{1})) << "into an empty list: the only item";
    ListInsert(list, std::make_unique<Entry>(0), At(0));
    ListInsert(list, std::make_unique<Entry>(3), nullptr);
    // The list is 0, 1, 3 at this point, so At(2) is the 3 and the new item lands in front of it.
    ListInsert(list, std::make_unique<Entry>(2), At(2));
    // The position given is not in the list, so the item goes to the tail, and the stranger's own
    // links must stay null.
    ListInsert(list, std::make_unique<Entry>(4), &stranger);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(stranger.next, nullptr);
    EXPECT_EQ(stranger.prev, nullptr);
}

TEST_F(ListFixture, UnlinkHandsBackListedItemsOnly)
{
    Fill({0, 1, 2, 3});
    // The indices refer to the shrinking list: 1 takes the 1 out of 0, 1, 2, 3; then 0 takes the 0
    // out of 0, 2, 3; then 1 takes the 3 out of 2, 3.
    for (int index : {1, 0, 1}) {  // middle, head, tail
        Entry* item = At(index);
        std::unique_ptr<Entry> taken = ListUnlink(list, item);
        // ASSERT ends the test here if nothing was handed back, since the next lines use the
        // pointer.
        ASSERT_EQ(taken.get(), item);
        EXPECT_EQ(taken->next, nullptr);
        EXPECT_EQ(taken->prev, nullptr);
    }
    EXPECT_EQ(Values(list), (std::vector<int>{2}));

    Entry stranger(99);
    Entry neighbour(98);
    // With a link set, the stranger looks like a listed item. A non-null link is thus no proof of
    // membership.
    stranger.next = &neighbour;
    // gcc cannot see that an item outside the list comes back as no owner at all, and warns
    // that the returned owner would free the stack object; it holds nothing here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    EXPECT_EQ(ListUnlink(list, &stranger), nullptr);
#pragma GCC diagnostic pop
    EXPECT_EQ(stranger.next, &neighbour) << "an item not in the list is untouched";
    EXPECT_EQ(Values(list), (std::vector<int>{2}));
}

TEST_F(ListFixture, SwapExchangesAnyTwoPositions)
{
    struct Case {
        int i, j;
        std::vector<int> expected;
    };
    // Neighbours are listed apart from distant pairs because each is the other's link target, and
    // pairs with 0 or 3 also move head or tail. Both orders of a pair must give the same result.
    const Case cases[] = {
        {0, 1, {1, 0, 2, 3}}, {1, 0, {1, 0, 2, 3}}, {1, 2, {0, 2, 1, 3}}, {2, 3, {0, 1, 3, 2}},
        {0, 2, {2, 1, 0, 3}}, {0, 3, {3, 1, 2, 0}}, {3, 0, {3, 1, 2, 0}}, {1, 3, {0, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        IntrusiveList<Entry> fresh;
        for (int value : {0, 1, 2, 3})
            ListAppend(fresh, std::make_unique<Entry>(value));
        EXPECT_TRUE(ListSwapItems(fresh, c.i, c.j)) << c.i << "," << c.j;
        EXPECT_EQ(Values(fresh), c.expected) << c.i << "," << c.j;
    }
}

TEST_F(ListFixture, SwapRefusesBadPositions)
{
    Fill({0, 1});
    EXPECT_TRUE(ListSwapItems(list, 0, 1));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 0}));
    // A position swapped with itself counts as refused, just like one past the end or below zero,
    // and the order must not change.
    EXPECT_FALSE(ListSwapItems(list, 0, 0));
    EXPECT_FALSE(ListSwapItems(list, 0, 5));
    EXPECT_FALSE(ListSwapItems(list, -1, 1));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 0}));
}

TEST(IntrusiveList, FreeAllAndDestructionFreeEveryItem)
{
    // The counter is declared outside the block because the list's destructor still adds to it
    // when the block ends.
    int freed = 0;
    {
        IntrusiveList<Entry> list;
        for (int value = 0; value < 3; ++value) {
            ListAppend(list, std::make_unique<Entry>(value, &freed));
        }
        ListFreeAll(list);
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(list.head, nullptr);
        EXPECT_EQ(list.tail, nullptr);
        // The list must be usable again after ListFreeAll; this item is left in it for the
        // destructor to free.
        ListAppend(list, std::make_unique<Entry>(7, &freed));
    }
    EXPECT_EQ(freed, 4) << "what is left goes with the list";
}

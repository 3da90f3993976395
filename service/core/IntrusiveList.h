#pragma once
// A doubly linked list whose items carry their own links, so that queuing an item never
// allocates. The list owns its items: they enter as unique_ptr and leave as unique_ptr, and
// whatever is still listed when the list goes away is freed with it.
//
// An item type derives from ListLinks<Item>:
//     struct Entry : ListLinks<Entry> { int Value = 0; };
//
// None of these operations locks: the caller holds whatever lock guards the list.

#include <memory>

template <class Item>
struct ListLinks {
    Item* next = nullptr;
    Item* prev = nullptr;
};

template <class Item>
class IntrusiveList
{
public:
    IntrusiveList() = default;
    ~IntrusiveList();
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    using ItemType = Item;  // lets a plain nullptr stand for "no item" in the operations below

    Item* head = nullptr;
    Item* tail = nullptr;
};

// Item becomes the tail; returns it (none when no item was given).
template <class Item>
Item* ListAppend(IntrusiveList<Item>& list, std::unique_ptr<Item> item)
{
    if (!item) return nullptr;
    Item* added = item.release();
    added->next = nullptr;
    added->prev = list.tail;
    if (list.tail != nullptr) {
        list.tail->next = added;
    } else {
        list.head = added;
    }
    list.tail = added;
    return added;
}

template <class Item>
bool ListContains(const IntrusiveList<Item>& list, const Item* item)
{
    for (const Item* walk = list.head; walk != nullptr; walk = walk->next) {
        if (walk == item) return true;
    }
    return false;
}

// Item goes in front of `before`; with no `before`, or one that is not in the list, it
// becomes the tail. Returns it.
template <class Item>
Item* ListInsert(IntrusiveList<Item>& list, std::unique_ptr<Item> item,
                 typename IntrusiveList<Item>::ItemType* before)
{
    if (!item) return nullptr;
    if (before == nullptr || !ListContains(list, before)) return ListAppend(list, std::move(item));
    Item* added = item.release();
    added->next = before;
    added->prev = before->prev;
    if (before->prev != nullptr) {
        before->prev->next = added;
    } else {
        list.head = added;
    }
    before->prev = added;
    return added;
}

// Takes item out of the list and hands it back to the caller, links cleared. An item that is
// not in the list is left untouched and nothing is handed back (the list never owned it).
template <class Item>
std::unique_ptr<Item> ListUnlink(IntrusiveList<Item>& list,
                                 typename IntrusiveList<Item>::ItemType* item)
{
    if (item == nullptr || !ListContains(list, item)) return nullptr;
    if (item->prev != nullptr) {
        item->prev->next = item->next;
    } else {
        list.head = item->next;
    }
    if (item->next != nullptr) {
        item->next->prev = item->prev;
    } else {
        list.tail = item->prev;
    }
    item->next = nullptr;
    item->prev = nullptr;
    return std::unique_ptr<Item>(item);
}

// The item at position index (0 = head), or none when index is negative or past the end.
template <class Item>
Item* ListItemAt(const IntrusiveList<Item>& list, int index)
{
    if (index < 0) return nullptr;
    Item* walk = list.head;
    for (int position = 0; walk != nullptr && position < index; ++position)
        walk = walk->next;
    return walk;
}

template <class Item>
int ListCount(const IntrusiveList<Item>& list)
{
    int count = 0;
    for (const Item* walk = list.head; walk != nullptr; walk = walk->next)
        ++count;
    return count;
}

// Moves item (already in the list) in front of `before`, or to the tail with no `before`.
template <class Item>
void ListMoveBefore(IntrusiveList<Item>& list, Item* item,
                    typename IntrusiveList<Item>::ItemType* before)
{
    std::unique_ptr<Item> taken = ListUnlink(list, item);
    ListInsert(list, std::move(taken), before);
}

// Exchanges the items at positions i and j (0 = head). False when either position is negative
// or past the end, or both name the same item.
template <class Item>
bool ListSwapItems(IntrusiveList<Item>& list, int i, int j)
{
    Item* a = ListItemAt(list, i);
    Item* b = ListItemAt(list, j);
    if (a == nullptr || b == nullptr || a == b) return false;
    if (b->next == a) {
        ListMoveBefore(list, b, a->next);
    } else if (a->next == b) {
        ListMoveBefore(list, a, b->next);
    } else {
        Item* afterA = a->next;
        Item* afterB = b->next;
        ListMoveBefore(list, a, afterB);
        ListMoveBefore(list, b, afterA);
    }
    return true;
}

// Takes every item out from the head and frees it.
template <class Item>
void ListFreeAll(IntrusiveList<Item>& list)
{
    while (list.head != nullptr)
        ListUnlink(list, list.head);
}

template <class Item>
IntrusiveList<Item>::~IntrusiveList()
{
    ListFreeAll(*this);
}

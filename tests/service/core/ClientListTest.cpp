/*
 * Checks the list of requesters: adding, removing, clearing and copying out. Entries are told
 * apart by name with letter case ignored, and CopyOut fills a caller's array in list order and
 * returns how many it wrote, which the Names helper uses to compare contents.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ClientList.h"

namespace {

RequesterInfo Requester(TervoId id, const char* name)
{
    RequesterInfo requester;
    requester.Id = id;
    // Copies at most one byte less than the array holds, so the last byte of Name is never written
    // here.
    std::strncpy(requester.Name, name, sizeof requester.Name - 1);
    requester.Kind = REQUESTER_IO_CLIENT;
    requester.Transport = REQUESTER_TRANSPORT_TCP;
    return requester;
}

std::vector<std::string> Names(ClientList& list)
{
    // Lists of more than eight entries would be cut off here.
    RequesterInfo copies[8];
    const std::int32_t count = list.CopyOut(copies, 8);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < count; ++i)
        names.emplace_back(copies[i].Name);
    return names;
}

}  // namespace

TEST(ClientList, NamesAreUniqueWithLetterCaseIgnored)
{
    ClientList list;
    EXPECT_EQ(list.Add(Requester(2001, "cln:tcp:host:1")), 0);
    EXPECT_EQ(list.Add(Requester(2002, "CLN:TCP:HOST:1")), 0) << "already listed counts as added";
    EXPECT_EQ(list.Add(Requester(2003, "cln:tcp:host:2")), 0);
    EXPECT_EQ(GetListCount(list), 2);

    RequesterInfo first;
    ASSERT_EQ(list.CopyOut(&first, 1), 1);
    EXPECT_EQ(first.Id, 2001) << "the first entry was kept unchanged";

    // The id of 0 differs from the stored 2001, so the name alone decides. Removing an unlisted
    // name also returns 0.
    EXPECT_EQ(list.Remove(Requester(0, "Cln:Tcp:Host:1")), 0);
    EXPECT_EQ(list.Remove(Requester(0, "cln:tcp:nobody:9")), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"cln:tcp:host:2"}));
}

TEST(ClientList, CopyOutCopiesWholeRequestersInListOrderUpToTheGivenCount)
{
    ClientList list;
    for (int port = 1; port <= 4; ++port) {
        ASSERT_EQ(list.Add(Requester(static_cast<TervoId>(2000 + port),
                                     ("cln:tcp:h:" + std::to_string(port)).c_str())),
                  0);
    }
    RequesterInfo copies[6];
    EXPECT_EQ(list.CopyOut(copies, 2), 2);
    EXPECT_EQ(copies[1].Id, 2002);
    EXPECT_EQ(copies[1].Kind, REQUESTER_IO_CLIENT);
    EXPECT_EQ(copies[1].Transport, REQUESTER_TRANSPORT_TCP);
    // Relies on a new RequesterInfo having an Id of 0.
    EXPECT_EQ(copies[2].Id, 0) << "nothing beyond n is written";

    EXPECT_EQ(list.CopyOut(copies, 6), 4);
    EXPECT_EQ(copies[3].Id, 2004);
    EXPECT_EQ(list.CopyOut(copies, 0), 0);

    list.Clear();
    EXPECT_EQ(GetListCount(list), 0);
    EXPECT_EQ(list.CopyOut(copies, 6), 0);
}

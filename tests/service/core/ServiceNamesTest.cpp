/*
 * Checks the short texts that name ids and requesters and preview data, together with the copying
 * of requester information and the bounded formatting. The functions write into a buffer of the
 * caller and cut the text to fit, so much of the checking is about limits. Two helpers turn the
 * filled buffers into strings for comparison.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/BoundedFormat.h"
#include "core/RequesterInfo.h"
#include "core/ServiceNames.h"

namespace {

// The result is copied into a string before the local buffer goes away; returning the pointer
// itself would leave it dangling.
std::string IdName(TervoId id)
{
    char buffer[64];
    return GetIdStr(id, buffer, sizeof buffer);
}

std::string Preview(const std::string& bytes, int count)
{
    char out[kDataPreviewSize];
    FormatDataPreview(out, bytes.data(), static_cast<int>(bytes.size()), count);
    return out;
}

}  // namespace

TEST(ServiceNames, IdNamesFollowTheRangesAndFixedIds)
{
    // The rows sit on the edges of the ranges: 1999 is still a device, 2000 the first client and
    // 5000 unknown again. Fixed ids have names of their own, and 9950 between them has none.
    const struct {
        TervoId id;
        const char* name;
    } cases[] = {
        {0, "InvalidID"},       {1000, "Device[1000]"},     {1999, "Device[1999]"},
        {2000, "Client[2000]"}, {4999, "Client[4999]"},     {5000, "Unknown[5000]"},
        {999, "Unknown[999]"},  {9000, "System[9000]"},     {9899, "System[9899]"},
        {9900, "ServerSystem"}, {9901, "AdminTextChannel"}, {9902, "AdminBinaryChannel"},
        {9910, "Watchdog"},     {9950, "Unknown[9950]"},    {9999, "NULL_ID"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdName(c.id), c.name) << c.id;
}

TEST(ServiceNames, IdNameIsCutToTheBufferAndRefusesNoBuffer)
{
    char small[6];
    // Six bytes hold five characters of "Device[1234]" and the terminator. With size 0 not even
    // the terminator fits, so null comes back.
    EXPECT_STREQ(GetIdStr(1234, small, sizeof small), "Devic");
    EXPECT_EQ(GetIdStr(1234, small, 0), nullptr);
}

TEST(ServiceNames, ClientLabels)
{
    RequesterInfo requester;
    requester.Kind = REQUESTER_LOG_CLIENT;
    requester.Id = ID_SERVER_SYSTEM;
    // Name is still empty here, which is what puts DISCONNECTED in the label.
    char buffer[256];
    EXPECT_STREQ(GetClientStr(requester, buffer, sizeof buffer),
                 "LogClient:ServerSystem[DISCONNECTED]");

    requester.Kind = REQUESTER_ID_ONLY;
    requester.Id = 2005;
    EXPECT_STREQ(GetClientStr(requester, buffer, sizeof buffer), "Client[2005]");

    requester.Kind = REQUESTER_IO_CLIENT;
    requester.Id = 2001;
    std::strcpy(requester.Name, "cln:tcp:127.0.0.1:50123");
    EXPECT_STREQ(GetClientStr(requester, buffer, sizeof buffer),
                 "IoClient:Client[2001][cln:tcp:127.0.0.1:50123]");

    requester.Kind = 3;
    EXPECT_STREQ(GetClientStr(requester, buffer, sizeof buffer),
                 "NonClient:Client[2001][cln:tcp:127.0.0.1:50123]");
}

TEST(ServiceNames, DataPreview)
{
    // Unprintable bytes are shown in hexadecimal, three characters each, while "TP\r" is shown as
    // text without its line end.
    EXPECT_EQ(Preview(std::string("\x12\x05", 2), 10), "0x 12 05 ");
    EXPECT_EQ(Preview("TP\r", 10), "TP");
    EXPECT_EQ(Preview("ABCDEFGHIJKLMNOPQRST", 10), "ABCDEFGHIJ");
    EXPECT_EQ(Preview("ABC", 0), "");
    EXPECT_EQ(Preview(std::string(100, 'x'), 100).size(), 62u) << "stays below 63 characters";
    EXPECT_LT(Preview(std::string(100, '\x01'), 100).size(), 63u);
}

TEST(RequesterInfo, CopyClearsThenCopiesAndCutsTheName)
{
    RequesterInfo source;
    source.Id = 2001;
    source.Kind = REQUESTER_IO_CLIENT;
    source.Transport = REQUESTER_TRANSPORT_TCP;
    source.Reserved = 7;
    // Without a terminator in the source, the copy must stop at the field size and end the name
    // itself, leaving 255 characters.
    std::memset(source.Name, 'n', sizeof source.Name);  // not terminated
    RequesterInfo destination;
    std::strcpy(destination.Name, "old");
    EXPECT_TRUE(CopyRequesterInfo(source, destination));
    EXPECT_EQ(destination.Id, 2001);
    EXPECT_EQ(destination.Reserved, 7);
    EXPECT_EQ(std::strlen(destination.Name), 255u);

    ClearRequesterInfo(destination);
    EXPECT_EQ(destination.Id, 0);
    EXPECT_EQ(destination.Name[0], '\0');
    EXPECT_EQ(destination.Kind, 0u);
    // The cleared value of Reserved is 255, not 0, so zeroing the structure is not enough.
    EXPECT_EQ(destination.Reserved, 255);
}

TEST(BoundedFormat, CutsToSizeLessOne)
{
    Format16 text("%s", "0123456789abcdefghij");
    EXPECT_STREQ(text.c_str(), "0123456789abcde");
    char buffer[4];
    EXPECT_STREQ(FormatTo(buffer, sizeof buffer, "%d", 123456), "123");
}

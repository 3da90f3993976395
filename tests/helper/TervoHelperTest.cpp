// The helper's rules, case by case, and the table's own consistency.

#include "helper/TervoHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// One identity reply, the text that must be taken from it and the id that text must map to. The id
// plays no part where model is null, as the test returns before the lookup.
struct ReplyCase {
    const char* reply;
    const char* model;  // nullptr: the reply names no model
    std::uint8_t id;
};

class IdentityReplyTest : public testing::TestWithParam<ReplyCase>
{};

TEST_P(IdentityReplyTest, NamesTheModel)
{
    const ReplyCase& c = GetParam();
    char model[kModelNameSize];
    // With the buffer filled beforehand, an empty string after a refused reply proves that the
    // parser wrote the NUL itself.
    std::memset(model, 'x', sizeof(model));
    const int found = TervoParseModelStrFromCtrlRV(c.reply, model, sizeof(model));
    if (c.model == nullptr) {
        EXPECT_EQ(found, 0);
        EXPECT_STREQ(model, "");
        return;
    }
    ASSERT_NE(found, 0);
    EXPECT_STREQ(model, c.model);
    // The id is looked up from the parsed text, not from the reply, so the two functions are
    // tested as a chain.
    EXPECT_EQ(TervoGetModelIdFromStr(model), c.id);
}

// Blanks and line breaks before the name are skipped, and a space, a comma or the end closes it,
// while a ':' straight after it refuses the reply. Text and id are separate results: VXR1820 keeps
// its own text but maps to MODEL_VXR1800. Lower case is refused here, although
// TervoGetModelIdFromStr accepts it. The last two rows mark the length limit: a name of 32
// characters is refused, one of 31 passes whole.
INSTANTIATE_TEST_SUITE_P(
    Replies, IdentityReplyTest,
    testing::Values(ReplyCase{"VXR7040 Rev 1.0c", "VXR7040", MODEL_VXR7040},
                    ReplyCase{"OS0000", "OS0000", MODEL_OS},
                    ReplyCase{"  \r\nVXR1840 Rev 2.1\r\n", "VXR1840", MODEL_VXR1840},
                    ReplyCase{"VXR1820,Rev 1.0", "VXR1820", MODEL_VXR1800},
                    ReplyCase{"ZEB-Q500 Rev 1.0c\nAnalog inputs = 12 bits", "ZEB-Q500",
                              MODEL_ZEB_Q400},
                    ReplyCase{"VXR7140", "VXR7140", MODEL_VXR7040},
                    ReplyCase{"QX9000 Rev 1", "QX9000", MODEL_UNKNOWN}, ReplyCase{"?", nullptr, 0},
                    ReplyCase{"", nullptr, 0}, ReplyCase{"Rev 1.0", nullptr, 0},
                    ReplyCase{"vxr7040 Rev 1", nullptr, 0},
                    ReplyCase{"VXR7040:garbage", nullptr, 0}, ReplyCase{"X", nullptr, 0},
                    ReplyCase{"VXR70401234567890123456789012345 Rev", nullptr, 0},
                    ReplyCase{"VXR7040123456789012345678901234 Rev",
                              "VXR7040123456789012345678901234", MODEL_VXR7040}));

TEST(TervoHelperTest, ParseModelCutsToTheCallersBufferAndToleratesNull)
{
    char small[5];
    // Five bytes hold four characters and the NUL. A name cut to the caller's buffer still counts
    // as found, unlike a name too long for the parser's own limit.
    EXPECT_NE(TervoParseModelStrFromCtrlRV("VXR7040 Rev 1", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "VXR7");
    EXPECT_EQ(TervoParseModelStrFromCtrlRV(nullptr, small, sizeof(small)), 0);
    EXPECT_EQ(TervoParseModelStrFromCtrlRV("VXR7040", nullptr, 32), 0);
}

TEST(TervoHelperTest, ModelTextsMatchTheLongestPrefixIgnoringCase)
{
    EXPECT_EQ(TervoGetModelIdFromStr("vxr1850"), MODEL_VXR1850);
    EXPECT_EQ(TervoGetModelIdFromStr("VXR1851"), MODEL_VXR1851);
    EXPECT_EQ(TervoGetModelIdFromStr("VXR1840"), MODEL_VXR1840);
    // VXR1899 has no entry of its own and falls back to the family's shorter prefix. Taking the
    // longest match is what keeps VXR1840, VXR1850 and VXR1851 from ending there as well.
    EXPECT_EQ(TervoGetModelIdFromStr("VXR1899"), MODEL_VXR1800);
    EXPECT_EQ(TervoGetModelIdFromStr("zeb-r100"), MODEL_ZEB_R100);
    EXPECT_EQ(TervoGetModelIdFromStr("VXR"), MODEL_UNKNOWN);
    // One zero short of "OS0000": a text that is only the beginning of a known name does not match
    // it.
    EXPECT_EQ(TervoGetModelIdFromStr("OS000"), MODEL_UNKNOWN);
    EXPECT_EQ(TervoGetModelIdFromStr(""), MODEL_UNKNOWN);
    EXPECT_EQ(TervoGetModelIdFromStr(nullptr), MODEL_UNKNOWN);
}

// The fourth byte of the address selects the model and the last two hold the serial number, high
// byte first: 0x30, 0x39 is 0x3039 = 12345. The size is a field of its own so that a complete
// address can be passed as a short one.
struct MacCase {
    std::uint8_t mac[6];
    int size;
    std::uint8_t id;
    std::uint32_t serial;
};

class MacTest : public testing::TestWithParam<MacCase>
{};

TEST_P(MacTest, GivesModelAndSerial)
{
    const MacCase& c = GetParam();
    EXPECT_EQ(TervoGetModelIdFromMac(c.mac, c.size), c.id);
    EXPECT_EQ(TervoGetSerialFromMac(c.mac, c.size), c.serial);
}

// The two lookups fail together when the first three bytes are not 02 54 56 or the size is too
// small, but separately when only the model byte is unknown. 65535 is the largest serial number
// that two bytes can hold.
INSTANTIATE_TEST_SUITE_P(
    Macs, MacTest,
    testing::Values(MacCase{{0x02, 0x54, 0x56, 0x24, 0x30, 0x39}, 6, MODEL_VXR7040, 12345},
                    MacCase{{0x02, 0x54, 0x56, 0xFE, 0xFF, 0xFF}, 6, MODEL_OS, 65535},
                    MacCase{{0x02, 0x54, 0x56, 0x41, 0x00, 0x00}, 6, MODEL_ZEB_Q400, 0},
                    // A model byte outside the table still carries its serial number.
                    MacCase{{0x02, 0x54, 0x56, 0x07, 0x00, 0x10}, 6, MODEL_UNKNOWN, 16},
                    MacCase{{0x00, 0x54, 0x56, 0x24, 0x30, 0x39}, 6, MODEL_UNKNOWN, SERIAL_UNKNOWN},
                    MacCase{{0, 0, 0, 0, 0, 0}, 6, MODEL_UNKNOWN, SERIAL_UNKNOWN},
                    MacCase{
                        {0x02, 0x54, 0x56, 0x24, 0x30, 0x39}, 5, MODEL_UNKNOWN, SERIAL_UNKNOWN}));

TEST(TervoHelperTest, NullMacIsUnknown)
{
    EXPECT_EQ(TervoGetModelIdFromMac(nullptr, 6), MODEL_UNKNOWN);
    EXPECT_EQ(TervoGetSerialFromMac(nullptr, 6), SERIAL_UNKNOWN);
}

TEST(TervoHelperTest, MakeMacRoundTripsEveryModel)
{
    for (const TervoModel& row : kTervoModels) {
        std::uint8_t mac[kMacSize];
        // 4321 is 0x10E1, two different bytes, so a serial number written or read in the wrong
        // order would come back as 57616.
        TervoMakeMac(row.Id, 4321, mac);
        EXPECT_EQ(std::memcmp(mac, BOOTP_OUI, 3), 0);
        EXPECT_EQ(TervoGetModelIdFromMac(mac, kMacSize), row.Id) << row.Name;
        EXPECT_EQ(TervoGetSerialFromMac(mac, kMacSize), 4321u) << row.Name;
    }
}

TEST(TervoHelperTest, PciIdentifiersNameTheCard)
{
    EXPECT_EQ(TervoGetModelIdFromPciInfo(PCI_VENDOR_TERVO, 0x1840), MODEL_VXR1840);
    EXPECT_EQ(TervoGetModelIdFromPciInfo(PCI_VENDOR_TERVO, 0x1850), MODEL_VXR1850);
    EXPECT_EQ(TervoGetModelIdFromPciInfo(PCI_VENDOR_TERVO, 0x1851), MODEL_VXR1851);
    EXPECT_EQ(TervoGetModelIdFromPciInfo(PCI_VENDOR_TERVO, 0x1800), MODEL_VXR1800);
    EXPECT_EQ(TervoGetModelIdFromPciInfo(PCI_VENDOR_TERVO, 0x1234), MODEL_UNKNOWN);
    // Table rows without a PCI card hold a PciDevice of 0, as MODEL_OS does, so a device id of 0
    // must not be matched against them.
    EXPECT_EQ(TervoGetModelIdFromPciInfo(PCI_VENDOR_TERVO, 0), MODEL_UNKNOWN);
    // The right numbers in each other's place must not match: the vendor is checked as the vendor.
    EXPECT_EQ(TervoGetModelIdFromPciInfo(0x1840, PCI_VENDOR_TERVO), MODEL_UNKNOWN);
    EXPECT_EQ(TervoGetModelIdFromPciInfo(0, 0), MODEL_UNKNOWN);
}

TEST(TervoHelperTest, ModelNamesComeFromTheTable)
{
    char name[kModelNameSize];
    EXPECT_STREQ(TervoGetModelIdStr(MODEL_OS, name, sizeof(name)), "OS0000");
    EXPECT_STREQ(TervoGetModelIdStr(MODEL_ZEB_Q400, name, sizeof(name)), "ZEB-Q400");
    EXPECT_STREQ(TervoGetModelIdStr(MODEL_UNKNOWN, name, sizeof(name)), MODEL_UNKNOWN_NAME);
    EXPECT_STREQ(TervoGetModelIdStr(MODEL_NONE, name, sizeof(name)), MODEL_UNKNOWN_NAME);
    char small[4];
    EXPECT_STREQ(TervoGetModelIdStr(MODEL_VXR7040, small, sizeof(small)), "VXR");
    // Null means that there was no room to write any text, as distinct from MODEL_UNKNOWN_NAME,
    // the answer for an id that has no row.
    EXPECT_EQ(TervoGetModelIdStr(MODEL_OS, nullptr, 32), nullptr);
    EXPECT_EQ(TervoGetModelIdStr(MODEL_OS, name, 0), nullptr);
}

// Every row must be reachable through each of its own names, or the simulator and the
// service would disagree about what a controller is.
TEST(TervoHelperTest, TableIsConsistent)
{
    std::set<int> ids;
    std::set<int> pciDevices;
    for (const TervoModel& row : kTervoModels) {
        SCOPED_TRACE(row.Name);
        // insert reports false for a value already in the set, so two rows with the same id fail
        // here.
        EXPECT_TRUE(ids.insert(row.Id).second);
        EXPECT_NE(row.Id, MODEL_UNKNOWN);
        EXPECT_NE(row.Id, MODEL_NONE);
        // Strictly less, which leaves room for the NUL in a buffer of kModelNameSize.
        EXPECT_LT(std::strlen(row.Name), static_cast<std::size_t>(kModelNameSize));
        EXPECT_EQ(TervoGetModelIdFromStr(row.Name), row.Id);
        char parsed[kModelNameSize];
        const std::string reply = std::string(row.Name) + " Rev 1.0";
        ASSERT_NE(TervoParseModelStrFromCtrlRV(reply.c_str(), parsed, sizeof(parsed)), 0);
        EXPECT_STREQ(parsed, row.Name);
        // Comparing addresses shows that the lookup returns this very row, not a copy or another
        // row with the same id.
        EXPECT_EQ(TervoFindModel(row.Id), &row);
        // A device id is present exactly when the model has a PCI link, with MODEL_OS as the
        // exception: its row must hold 0 whatever its links are.
        EXPECT_EQ(row.PciDevice != 0, (row.Links & LINK_PCI) != 0 && row.Id != MODEL_OS);
        if (row.PciDevice != 0) {
            // Two rows with one device id could not be told apart by TervoGetModelIdFromPciInfo.
            EXPECT_TRUE(pciDevices.insert(row.PciDevice).second);
            EXPECT_EQ(TervoGetModelIdFromPciInfo(PCI_VENDOR_TERVO, row.PciDevice), row.Id);
        }
    }
}

TEST(TervoHelperTest, TableHoldsTheModelsTheServiceTreatsSpecially)
{
    // A quirk and a link that the model's row must have at least; the masks below let it have
    // others too.
    struct Special {
        std::uint8_t id;
        std::uint8_t quirk;
        std::uint8_t link;
    };
    const Special specials[] = {
        {MODEL_OS, QUIRK_OS_MODE, LINK_SERIAL},       {65, QUIRK_NO_ETH_INTERRUPTS, LINK_ETHERNET},
        {49, QUIRK_NO_ETH_INTERRUPTS, LINK_ETHERNET}, {50, QUIRK_NO_PCI_DATA_RECORDS, LINK_PCI},
        {51, QUIRK_NO_PCI_DATA_RECORDS, LINK_PCI},    {37, QUIRK_PCI_NEEDS_DU1, LINK_PCI},
        {36, QUIRK_AXIS_CHECK, LINK_ETHERNET},        {33, QUIRK_UNPACED_SERIAL, LINK_SERIAL}};
    for (const Special& s : specials) {
        const TervoModel* row = TervoFindModel(s.id);
        // The cast makes the message show a number, since a stream prints a std::uint8_t as a
        // character.
        ASSERT_NE(row, nullptr) << int(s.id);
        EXPECT_NE(row->Quirks & s.quirk, 0) << row->Name;
        EXPECT_NE(row->Links & s.link, 0) << row->Name;
    }
}

TEST(TervoHelperTest, RecordLayoutsFitOneControllerPacket)
{
    constexpr int kMaxRecord = 450;
    // A record is 4 bytes, then Qz1 blocks of Qz4 bytes each, then Qz2 and Qz3 bytes. For example,
    // Qz1 = 8, Qz4 = 36, Qz2 = 18 and Qz3 = 16 give 4 + 288 + 18 + 16 = 326, within the limit of
    // 450.
    const auto length = [](const TervoRecordLayout& qz) {
        return 4 + qz.Qz1 * qz.Qz4 + qz.Qz2 + qz.Qz3;
    };
    for (const TervoModel& row : kTervoModels) {
        EXPECT_LE(length(row.Record), kMaxRecord) << row.Name;
        // An axis block per axis the controller reports, but for the remote-I/O units.
        if (row.Id != MODEL_ZEB_Q400 && row.Id != MODEL_OS) {
            EXPECT_EQ(row.Record.Qz1, row.Axes) << row.Name;
        }
    }
    for (const TervoModelVariant& variant : kTervoModelVariants) {
        EXPECT_LE(length(variant.Record), kMaxRecord) << variant.Name;
        EXPECT_EQ(TervoFindModelVariant(variant.Id, variant.Variant), &variant);
        // A variant's name leads to its model's id only; the variant number has to come from
        // elsewhere, such as the third number checked below.
        EXPECT_EQ(TervoGetModelIdFromStr(variant.Name), variant.Id) << variant.Name;
    }
    // The variants a connection page tells apart by the third "QZ" number.
    const int thirdNumbers[] = {52, 68, 60, 64};
    // Variants count from 1 and the array from 0: variant 2 must have a Qz3 of 68 and the map
    // suffix "_2".
    for (int variant = 1; variant <= 4; ++variant) {
        const TervoModelVariant* row = TervoFindModelVariant(MODEL_ZEB_Q400, variant);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Record.Qz3, thirdNumbers[variant - 1]);
        EXPECT_EQ(std::string(row->MapSuffix), "_" + std::to_string(variant));
    }
    // Null is the answer both for a model without variants and for variant 0 of a model that has
    // them.
    EXPECT_EQ(TervoFindModelVariant(MODEL_VXR7040, 1), nullptr);
    EXPECT_EQ(TervoFindModelVariant(MODEL_ZEB_Q400, 0), nullptr);
}

}  // namespace

// The rules by which a connection page reads its controller's answers, one table per rule.

#include "shell/connection/ControllerDescription.h"

#include "support/suite/framework/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace ControllerDescription;

// Feeds fixed replies to the functions that interpret a controller's answers and compares the
// results, with no device, service or window involved. Most rules are tables whose rows sit on
// both sides of a limit. The option test joins three inputs: what the device reports, what the
// connection string asks for and what the controller supports.
TEST(ControllerDescriptionTest, AxisCountIsAFiniteNumberInIntRangeCappedAtEight)
{
    // The fraction is cut off before the limits apply: "8.9" gives 8, and "0.9999" would give 0
    // and is refused. "13.0000" is capped at 8. 2147483647, the largest int, is still accepted and
    // capped, while one more is refused, so the range check has to come before the conversion to
    // int.
    const struct {
        const char* reply;
        bool ok;
        int count;
    } cases[] = {
        {"4.0000", true, 4},  {"1", true, 1},          {"8.9", true, 8},
        {"13.0000", true, 8}, {"2147483647", true, 8}, {"0.9999", false, 0},
        {"0", false, 0},      {"-3", false, 0},        {"abc", false, 0},
        {"", false, 0},       {"inf", false, 0},       {"nan", false, 0},
        {"1e300", false, 0},  {"-1e300", false, 0},    {"2147483648", false, 0},
    };
    for (const auto& testCase : cases) {
        int count = 0;
        EXPECT_EQ(ReadAxisCount(QLatin1String(testCase.reply), count), testCase.ok)
            << testCase.reply;
        // The count column means something only for accepted replies; the 0 in the other rows is
        // not compared.
        if (testCase.ok) {
            EXPECT_EQ(count, testCase.count) << testCase.reply;
        }
    }
}

TEST(ControllerDescriptionTest, RevisionPartAndOldFirmware)
{
    EXPECT_EQ(RevisionPart(QStringLiteral("ZEB-Q400 Rev 1.0c")), QStringLiteral("Rev 1.0c"));
    EXPECT_EQ(RevisionPart(QStringLiteral("Rev 1.0c")), QString());  // at the start: not read
    EXPECT_EQ(RevisionPart(QStringLiteral("ZEB-Q400 rev 1.0c")), QString());  // case-sensitive
    // The edge rows matter most here: "Rev 1" without a minor number is not below 1.1, "Rev 1.10b"
    // is not either, and "Rev x" without any number counts as below.
    const struct {
        const char* part;
        bool below;
    } cases[] = {{"Rev 1.0c", true}, {"Rev 1.1", false}, {"Rev 0.9", true}, {"Rev 2.0", false},
                 {"Rev 1", false},   {"Rev 11", false},  {"Rev x", true},   {"Rev 1.10b", false}};
    for (const auto& testCase : cases)
        EXPECT_EQ(IsFirmwareBelow11(QLatin1String(testCase.part)), testCase.below) << testCase.part;
}

TEST(ControllerDescriptionTest, CatalogueIdOfTheRemoteIoVariant)
{
    // The variant needs both the model 0x41 and the name, which matches in any case; the result is
    // the model plus 0x1000. Either one alone leaves the model as it is.
    EXPECT_EQ(CatalogueId(0x41, QStringLiteral("zeb-q500")), 0x1041);
    EXPECT_EQ(CatalogueId(0x41, QStringLiteral("ZEB-Q400")), 0x41);
    EXPECT_EQ(CatalogueId(0x24, QStringLiteral("ZEB-Q500")), 0x24);
}

TEST(ControllerDescriptionTest, OptionChangesByTransport)
{
    // A text appears where the reported state differs from the one the string asks for. A mismatch
    // in silent mode is reported alone. An option whose enable flag is false is left out, so the
    // fifth row names only Message. Serial rows name only Message as well, and on PCI data records
    // and interrupts that are both off give no text.
    const struct {
        const char* connection;
        bool silent, dataRecords, interrupts, messages;
        bool drEnable, eiEnable, cfEnable;
        const char* text;
    } cases[] = {
        {"eth:tcp:10.0.0.2:23", true, true, true, true, true, true, true,
         "Connected in silent mode."},
        {"eth:tcp:10.0.0.2:23 -s", false, true, true, true, true, true, true,
         "Not in silent mode."},
        {"eth:tcp:10.0.0.2:23 -s", true, false, false, false, true, true, true, ""},
        {"eth:tcp:10.0.0.2:23", false, false, false, false, true, true, true,
         "Option changed: Data Record disabled Interrupt disabled Message disabled"},
        {"eth:tcp:10.0.0.2:23", false, false, false, false, false, false, true,
         "Option changed: Message disabled"},
        {"eth:tcp:10.0.0.2:23 -droff -eioff", false, true, true, true, true, true, true,
         "Option changed: Data Record enabled Interrupt enabled"},
        {"ser:COM3:115200", false, false, false, false, true, true, true,
         "Option changed: Message disabled"},
        {"pci:HXPCI0", false, false, false, true, true, true, true, ""},
        {"pci:HXPCI0", false, false, true, true, true, true, true,
         "Option changed: Data Record disabled"},
        {"pci:HXPCI0 -droff -eioff", false, true, false, true, true, true, true,
         "Option changed: Data Record enabled"},
        {"pci:HXPCI0", false, true, false, true, true, true, true,
         "Option changed: Interrupt disabled"},
    };
    for (const auto& testCase : cases) {
        DeviceInfo device;
        device.silent = testCase.silent;
        device.dataRecords = testCase.dataRecords;
        device.interrupts = testCase.interrupts;
        device.messages = testCase.messages;
        ConnectionAddress address;
        // The options after the address, such as -droff, are part of what Parse reads, so a row
        // that fails to parse would compare nothing useful.
        ASSERT_TRUE(address.Parse(QLatin1String(testCase.connection)));
        ControllerInfo controller;
        controller.drEnable = testCase.drEnable;
        controller.eiEnable = testCase.eiEnable;
        controller.cfEnable = testCase.cfEnable;
        EXPECT_EQ(OptionChangeText(device, address, controller), QLatin1String(testCase.text))
            << testCase.connection;
    }
}

}  // namespace

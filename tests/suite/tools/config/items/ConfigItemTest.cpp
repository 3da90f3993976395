// The command texts and displayed forms made from one configuration item.

#include "tools/config/items/ConfigItem.h"

#include <gtest/gtest.h>

namespace {

// An item built from a key alone starts as the not-found record, so readOnly stays set and the
// connection flags stay false. Commands are still made from it, which shows that GetCommand and
// SetCommand do not look at those flags.
ConfigItem Item(int kind, const char* key, const char* get, const char* set)
{
    ConfigItem item{QLatin1String(key)};
    item.kind = kind;
    item.section = kind;
    item.get = QLatin1String(get);
    item.set = QLatin1String(set);
    return item;
}

TEST(ConfigItemTest, NotFoundRecord)
{
    const ConfigItem item(QStringLiteral("KQ"));
    EXPECT_EQ(item.kind, ConfigKindNone);
    EXPECT_EQ(item.text, QStringLiteral("KQ setting not found"));
    EXPECT_TRUE(item.readOnly);
    EXPECT_FALSE(item.netEnable || item.pciEnable || item.serEnable || item.usbEnable);
    // With no command texts and kind None, a key that was not found can neither query nor change
    // the controller.
    EXPECT_TRUE(item.GetCommand(0).isEmpty());
    EXPECT_TRUE(item.SetCommand(0, QStringLiteral("1")).isEmpty());
}

TEST(ConfigItemTest, GetCommands)
{
    // The "x" in a query stands for the letter of the column, chosen by kind: A, B, C, D for axes,
    // S, T for planes, N, M for imaginary axes. Column 3 of "KPx=?" gives "KPD=?". System and
    // reserved items keep their text unchanged, and titles, blanks and empty queries give nothing.
    struct Case {
        int kind;
        const char* get;
        int column;
        const char* expected;
    };
    const Case cases[] = {
        {ConfigKindImaginary, "TPx", 0, "TPN\r"},
        {ConfigKindImaginary, "TPx", 1, "TPM\r"},
        {ConfigKindPlane, "TPx", 1, "TPT\r"},
        {ConfigKindAxis, "KPx=?", 3, "KPD=?\r"},
        {ConfigKindSystem, "MG_x", 2, "MG_x\r"},
        {ConfigKindReserved, "MG_VF", 0, "MG_VF\r"},
        {ConfigKindAxis, "", 0, ""},
        {ConfigKindTitle, "TPx", 0, ""},
        {ConfigKindBlank, "TPx", 0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.get);
        SCOPED_TRACE(test.kind);
        // The key is "TP" in all cases, even for the "KPx=?" query, so the result depends on the
        // query text and not on the key.
        const ConfigItem item = Item(test.kind, "TP", test.get, "");
        EXPECT_EQ(item.GetCommand(test.column), QLatin1String(test.expected));
    }
}

TEST(ConfigItemTest, SetCommands)
{
    struct Case {
        int kind;
        const char* key;
        const char* set;
        int column;
        const char* value;
        const char* expected;
    };
    // In a set text "x" becomes the column's letter and "s" or "v" the value, so "KPx=s" with
    // column 2 and 12.5 gives "KPC=12.5". GA refuses 1 but takes X. 1e999 is beyond the range of a
    // double and is refused like "inf", while 1e300 fits and goes out as typed.
    const Case cases[] = {
        {ConfigKindAxis, "KP", "KPx=s", 2, "12.5", "KPC=12.5\r"},
        {ConfigKindPlane, "VS", "VSx=s", 1, "5", "VST=5\r"},
        {ConfigKindImaginary, "VS", "VSx=s", 2, "5", "VSL=5\r"},
        {ConfigKindSystem, "GA", "GA v", 0, "1", ""},
        {ConfigKindSystem, "ga", "GA v", 0, "", ""},
        {ConfigKindSystem, "GA", "GA v", 0, "X", "GA X\r"},
        {ConfigKindSystem, "TM", "TM v", 0, "", ""},
        {ConfigKindSystem, "TM", "TM v", 0, "1?", ""},
        {ConfigKindAxis, "KP", "KPx=s", 0, "?", ""},
        // A number that is not finite is the controller's garbage, never a value to write.
        {ConfigKindAxis, "KP", "KPx=s", 0, "inf", ""},
        {ConfigKindAxis, "MT", "MTx=s", 1, "-INF", ""},
        {ConfigKindReserved, "VF", "VF v", 0, "nan", ""},
        {ConfigKindReserved, "VF", "VF v", 0, "1e999", ""},
        {ConfigKindSystem, "TM", "TM v", 0, " Infinity", ""},
        {ConfigKindSystem, "TM", "TM v", 0, "1e300", "TM 1e300\r"},
        {ConfigKindReserved, "VF", "VF v", 0, "10.4", "VF 10.4\r"},
        {ConfigKindSystem, "NV", "NV", 0, "3", "NV\r"},  // no placeholder: value ignored
        {ConfigKindTitle, "KP", "KPx=s", 0, "1", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.key);
        SCOPED_TRACE(test.value);
        const ConfigItem item = Item(test.kind, test.key, "", test.set);
        EXPECT_EQ(item.SetCommand(test.column, QLatin1String(test.value)),
                  QLatin1String(test.expected));
    }
}

TEST(ConfigItemTest, ValueTranslationSendsSystemValuesAndShowsEveryKind)
{
    ConfigItem system = Item(ConfigKindSystem, "EN", "MG_EN", "EN v");
    system.replaceUser = QStringLiteral("ON");
    system.replaceDev = QStringLiteral("1");
    ConfigItem axis = Item(ConfigKindAxis, "EA", "EAx=?", "EAx=s");
    axis.replaceUser = system.replaceUser;
    axis.replaceDev = system.replaceDev;

    EXPECT_EQ(system.SetCommand(0, QStringLiteral("ON")), QStringLiteral("EN 1\r"));
    // Translation comes before the spaces are removed. "O N" does not match "ON" and is only
    // closed up, while the second entry matches and becomes 1, which gives "ON,1".
    EXPECT_EQ(system.SetCommand(0, QStringLiteral(" O N,ON ")), QStringLiteral("EN ON,1\r"));
    EXPECT_EQ(system.DisplayValue(QStringLiteral("1")), QStringLiteral("ON"));
    EXPECT_EQ(system.DisplayValue(QStringLiteral("1, 0")), QStringLiteral("ON,0"));
    // An axis item translates only for display: 1 is shown as ON, but a typed ON is sent as it
    // stands.
    EXPECT_EQ(axis.SetCommand(1, QStringLiteral("ON")), QStringLiteral("EAB=ON\r"));
    EXPECT_EQ(axis.DisplayValue(QStringLiteral("1")), QStringLiteral("ON"));

    ConfigItem list = Item(ConfigKindSystem, "DL", "MG_DL", "DL v");
    list.replaceUser = QStringLiteral(".");
    list.replaceDev = QStringLiteral(",");
    // Each occurrence is replaced, not just the first: "1. 2.3" becomes "1, 2,3" and then loses
    // its space.
    EXPECT_EQ(list.SetCommand(0, QStringLiteral("1. 2.3")), QStringLiteral("DL 1,2,3\r"));
    EXPECT_EQ(list.DisplayValue(QStringLiteral("1, 2,3")), QStringLiteral("1.2.3"));
}

TEST(ConfigItemTest, DisplayForms)
{
    struct Case {
        const char* key;
        const char* reply;
        const char* expected;
    };
    // SI changes its last two commas to "<" and ">" only when there are exactly six fields, and SS
    // its last comma to "<" only with exactly five. "1,2,3,4,," has six fields and stays as it is,
    // while a blank fifth field still counts. Other keys keep even their spaces.
    const Case cases[] = {
        {"SI", "1, 2,3 ,4,5,6", "1,2,3,4<5>6"}, {"si", "1,2,3,4,5,6", "1,2,3,4<5>6"},
        {"SI", "1,2,3,4,5", "1,2,3,4,5"},       {"SI", "1,2,3,4,5,6,7", "1,2,3,4,5,6,7"},
        {"SS", "1,2,3,4,5", "1,2,3,4<5"},       {"SS", "1,2,3,4,,", "1,2,3,4,,"},
        {"SS", "1,2,3,4, ", "1,2,3,4<"},        {"KP", "1, 2,3 ,4,5,6", "1, 2,3 ,4,5,6"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        const ConfigItem item = Item(ConfigKindSystem, test.key, "", "");
        EXPECT_EQ(item.DisplayValue(QLatin1String(test.reply)), QLatin1String(test.expected));
    }
}

TEST(ConfigItemTest, AxisBackupText)
{
    const ConfigItem axis = Item(ConfigKindAxis, "KP", "KPx=?", "KPx=s");
    const ConfigItem system = Item(ConfigKindSystem, "TM", "MG_TM", "TM v");
    const QStringList all = {QStringLiteral("1"), QString(), QStringLiteral("3")};
    // The position in the list picks the letter, so skipping the empty second value leaves the
    // third on axis C. A single "?" empties the whole text, so that no partly read row enters a
    // backup.
    EXPECT_EQ(axis.AxisBackupText(all), QStringLiteral("KPA=1\rKPC=3\r"));
    EXPECT_TRUE(axis.AxisBackupText({QStringLiteral("1"), QStringLiteral("?"), QStringLiteral("3")})
                    .isEmpty());
    // A system item has no axis letters and gives no text here, while a plane item uses S and T.
    EXPECT_TRUE(system.AxisBackupText(all).isEmpty());
    const ConfigItem plane = Item(ConfigKindPlane, "VS", "VSx=?", "VSx=s");
    EXPECT_EQ(plane.AxisBackupText({QStringLiteral("1"), QStringLiteral("2")}),
              QStringLiteral("VSS=1\rVST=2\r"));
}

}  // namespace

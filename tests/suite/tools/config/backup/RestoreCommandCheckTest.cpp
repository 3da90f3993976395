// What a restore accepts from a backup file: the forms the tool itself writes, nothing else.

#include "tools/config/backup/RestoreCommandCheck.h"

#include <gtest/gtest.h>

namespace {

// Puts accepted and refused texts side by side for the checks that decide what may go from a
// backup to the controller. Items are built by hand with a key and a command pattern, and tables
// of cases run through the check for whole item texts and the one for single row commands. Names,
// variable values and array sizes are checked directly. The checks keep no state between calls, so
// the cases can stand in any order.
ConfigItem Item(int kind, const char* key, const char* set)
{
    ConfigItem item{QLatin1String(key)};
    item.kind = item.section = kind;
    item.set = QLatin1String(set);
    return item;
}

TEST(RestoreCommandCheckTest, ItemTexts)
{
    const ConfigItem gain = Item(ConfigKindAxis, "KP", "KPx=s");
    const ConfigItem format = Item(ConfigKindReserved, "VF", "VF v");
    // The pattern has three commas before the value, so "AQ ,,,2" fits and "AQ ,2" does not.
    const ConfigItem channel = Item(ConfigKindSystem, "AQ3", "AQ ,,,v");
    struct Case {
        const ConfigItem* item;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {&gain, "KPA=6\rKPD=8.5\r", true},
        {&gain, "KPE=6\r", false},  // beyond the model's four axes
        {&gain, "KPA=1;XQ\r", false},
        {&gain, "KPA=1\rXQ\r", false},
        {&gain, "KPA=1", false},
        {&gain, "KPA=?\r", false},
        {&gain, "BN\r", false},
        {&format, "VF 10.4\r", true},
        {&format, "VF 10.4\rVF 2\r", true},
        // More commands than the item has columns: the tool never writes that.
        {&gain, "KPA=1\rKPB=2\rKPC=3\rKPD=4\rKPA=5\r", false},
        // The controller's garbage, kept by a backup, is no value to write back.
        {&gain, "KPA=inf\r", false},
        {&gain, "KPA=6\rKPB=-nan\r", false},
        {&format, "VF 1e999\r", false},
        {&format, "VF Infinity\r", false},
        {&format, "VF\x01\r", false},
        {&channel, "AQ ,,,2\r", true},
        {&channel, "AQ ,2\r", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        // The 4 is the number of axes, which allows the letters A to D and at most four commands
        // in an axis item's text.
        EXPECT_EQ(IsItemRestoreText(*test.item, QLatin1String(test.text), 4), test.accepted);
    }
    // The same two commands pass above with four axes; with one axis the second is one too many.
    EXPECT_FALSE(IsItemRestoreText(format, QStringLiteral("VF 10.4\rVF 2\r"), 1));
}

TEST(RestoreCommandCheckTest, RowCommands)
{
    const ConfigItem brushless = Item(ConfigKindAxis, "BA", "");
    const ConfigItem motorOff = Item(ConfigKindAxis, "MO", "MO");
    const ConfigItem gearing = Item(ConfigKindAxis, "GA", "GAx=s");
    struct Case {
        const ConfigItem* item;
        const char* command;
        bool accepted;
    };
    // BA takes axis letters in rising order, or none at all: AC passes, CA does not, and E is past
    // the fourth axis. The MO item also accepts SH for an axis, since its row stores both.
    const Case cases[] = {
        {&brushless, "BA N\r", true},   {&brushless, "BA \r", true},
        {&brushless, "BA AC\r", true},  {&brushless, "BA CA\r", false},
        {&brushless, "BA E\r", false},  {&brushless, "BN\r", false},
        {&motorOff, "MO\r", true},      {&motorOff, "SHB\r", true},
        {&motorOff, "SHB;XQ\r", false}, {&motorOff, "SHE\r", false},
        {&gearing, "GAB=A\r", true},    {&gearing, "GAB=A;BN\r", false},
        {&gearing, "GAB=inf\r", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        EXPECT_EQ(IsRowRestoreCommand(*test.item, QLatin1String(test.command), 4), test.accepted);
    }
    // With four axes BA needs at most two commands, MO one plus one SH per axis (5), and GA one
    // per axis (4).
    EXPECT_EQ(MaxRowRestoreCommands(brushless, 4), 2);
    EXPECT_EQ(MaxRowRestoreCommands(motorOff, 4), 5);
    EXPECT_EQ(MaxRowRestoreCommands(gearing, 4), 4);
}

TEST(RestoreCommandCheckTest, NamesValuesAndSizes)
{
    // Eight characters is the longest name accepted; nine is refused. A digit may follow but not
    // lead.
    for (const char* name : {"speed", "_x1", "ABCDEFGH"})
        EXPECT_TRUE(IsRestoreName(QLatin1String(name))) << name;
    for (const char* name : {"", "a;b", "1abc", "ABCDEFGHI", "a b", "a[1]"})
        EXPECT_FALSE(IsRestoreName(QLatin1String(name))) << name;
    for (const char* value : {"100", "-1.5", ".5", "2e3", "\"text\"", "\"\""})
        EXPECT_TRUE(IsRestoreVariableValue(QLatin1String(value))) << value;
    // A semicolon is refused even inside quotes, and so is a quote within the text. 1e999 and
    // -2E400 are well-formed but overflow a double.
    for (const char* value : {"1;XQ", "\"a;b\"", "\"a\"b\"", "abc", "1\r", "1e999", "-2E400"})
        EXPECT_FALSE(IsRestoreVariableValue(QLatin1String(value))) << value;
    // Both ends of the range are tested from each side: 1 and 65535 pass, 0 and 65536 do not.
    EXPECT_FALSE(IsRestoreArraySize(0));
    EXPECT_TRUE(IsRestoreArraySize(1));
    EXPECT_TRUE(IsRestoreArraySize(65535));
    EXPECT_FALSE(IsRestoreArraySize(65536));
}

}  // namespace

// Rows an array item expands into, and the commands that write a whole row.

#include "tools/config/table/ConfigTableLayout.h"

#include "data/catalogue/ControllerInfo.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Checks how an array item becomes table rows and how a row of cell texts becomes controller
// commands. The tests build a ConfigItem by hand, expand it against a ControllerInfo whose flag
// and channel ranges they set themselves, and compare the labels and the commands of single rows.
// In the templates used here, i takes the row's number and v the value. BuildRowCommands is tested
// apart from the expansion, on an axis item whose cells stand for axes A, B, C and so on.
ConfigItem ArrayItem(const char* type, const char* get, const char* set)
{
    ConfigItem item{QStringLiteral("OP")};
    item.kind = item.section = ConfigKindSystem;
    item.text = QStringLiteral("Outputs");
    item.arrayType = QLatin1String(type);
    item.get = QLatin1String(get);
    item.set = QLatin1String(set);
    return item;
}

// A list of texts; nullptr stands for a cell that does not exist.
QStringList L(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << (text ? QString(QLatin1String(text)) : QString());
    return list;
}

QStringList Labels(const QList<ConfigItem>& items)
{
    QStringList labels;
    for (const ConfigItem& item : items)
        labels << item.text;
    return labels;
}

TEST(ConfigTableLayoutTest, DigitalOutputBanks)
{
    const ConfigItem outputs = ArrayItem("do", "MG_OPi", "OP v");
    // Channels 0 to 31 are 32 outputs. Flag 0x24 puts two banks of eight in a row and gives two
    // rows, while flag 0x41 gives four rows of one bank. With doEnd at 6 there are seven outputs,
    // less than one bank, and no row comes out.
    ControllerInfo general;
    general.flag = 0x24;
    general.doStart = 0;
    general.doEnd = 31;
    ControllerInfo remote = general;
    remote.flag = 0x41;
    ControllerInfo few = general;
    few.doEnd = 6;
    EXPECT_EQ(Labels(ExpandArrayItem(outputs, general)),
              L({"Outputs Bank 1,0", "Outputs Bank 3,2"}));
    EXPECT_EQ(Labels(ExpandArrayItem(outputs, remote)),
              L({"Outputs Bank 0", "Outputs Bank 1", "Outputs Bank 2", "Outputs Bank 3"}));
    EXPECT_TRUE(ExpandArrayItem(outputs, few).isEmpty());

    const QList<ConfigItem> banks = ExpandArrayItem(outputs, general);
    EXPECT_EQ(banks.at(1).key, QStringLiteral("OP1"));
    EXPECT_EQ(banks.at(1).GetCommand(0), QStringLiteral("MG_OP1\r"));
    // The field is chosen by commas: one comma skips row 0, so 255 lands in the field of row 1.
    EXPECT_EQ(banks.at(1).SetCommand(0, QStringLiteral("255")), QStringLiteral("OP ,255\r"));
}

TEST(ConfigTableLayoutTest, ChannelRanges)
{
    ControllerInfo model;
    model.aiStart = 1;
    model.aiEnd = 3;
    const ConfigItem range = ArrayItem("ai", "MG_AQi", "AQ v");
    const QList<ConfigItem> inputs = ExpandArrayItem(range, model);
    EXPECT_EQ(Labels(inputs), L({"Outputs[1]", "Outputs[2]", "Outputs[3]"}));
    // The commas follow the channel number, not the place in the list: the range starts at 1, so
    // inputs.at(1) is channel 2 and two commas precede the value.
    EXPECT_EQ(inputs.at(1).SetCommand(0, QStringLiteral("4")), QStringLiteral("AQ ,,4\r"));

    ConfigItem queried = ArrayItem("?", "MG_HTi", "HTi=v");
    queried.arrayQuery = QStringLiteral("MG_HN");
    // The last argument is the highest index, not a count: 3 gives rows 0 to 3, and 0 still gives
    // one row.
    EXPECT_EQ(ExpandArrayItem(queried, model, 3).size(), 4);
    EXPECT_EQ(ExpandArrayItem(queried, model, 3).at(2).SetCommand(0, QStringLiteral("9")),
              QStringLiteral("HT2=9\r"));
    EXPECT_EQ(ExpandArrayItem(queried, model, 0).size(), 1);
    // Without a query, or on an axis item, nothing is expanded.
    queried.arrayQuery.clear();
    EXPECT_EQ(ExpandArrayItem(queried, model).at(0).key, QStringLiteral("OP"));
    ConfigItem axis = range;
    axis.kind = ConfigKindAxis;
    EXPECT_EQ(ExpandArrayItem(axis, model).size(), 1);
}

TEST(ConfigTableLayoutTest, RowCommands)
{
    ConfigItem item{QStringLiteral("BA")};
    item.kind = ConfigKindAxis;
    struct Case {
        const char* key;
        const char* set;
        QStringList values;
        QStringList expected;
    };
    // The key picks the form of the commands, as KP yields none although its template looks like
    // GA's. BA sends a bare command, then the letters of the cells holding 1, or BA N alone when
    // the cells are all 0. MO is followed by one SH for each 0. GA and MT write one command per
    // cell and skip empty texts and "?".
    const Case cases[] = {
        {"BA", "", L({"1", "0", "1", "x"}), L({"BA \r", "BA AC\r"})},
        {"BA", "", L({"0", "0", "0", "0"}), L({"BA N\r"})},
        {"BA", "", L({nullptr, "1"}), L({"BA \r", "BA B\r"})},
        {"MO", "MO", L({"1", "0", "1", "0"}), L({"MO\r", "SHB\r", "SHD\r"})},
        {"GA", "GAx=s", L({"B", "2", "", "A"}), L({"GAA=B\r", "GAD=A\r"})},
        {"MT", "MTx=s", L({"1", "?", "-1"}), L({"MTA=1\r", "MTC=-1\r"})},
        {"KP", "KPx=s", L({"1"}), L({})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.key);
        item.key = QLatin1String(test.key);
        item.set = QLatin1String(test.set);
        EXPECT_EQ(BuildRowCommands(item, test.values), test.expected);
    }
}

}  // namespace

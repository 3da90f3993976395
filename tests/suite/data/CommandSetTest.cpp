// The command-set reader over a small fixture file, the letter rules, the syntax format names
// and the help texts.

#include "data/commands/CommandLetters.h"
#include "data/commands/CommandNameSet.h"
#include "data/commands/CommandSetReader.h"
#include "data/commands/HelpRequestText.h"
#include "data/commands/SyntaxFormatNames.h"

#include "DataDirFixture.h"

#include <gtest/gtest.h>

namespace {

// Checks how a command-set file becomes entries, lists by type and lists by code set, then the
// parts around it: letter classes, the entry constructor, syntax format names and help request
// texts. The reader's fixture selects the data folder and loads the file before each test, and the
// tests query the loaded reader. CommandNameSet gets only the code set's name and finds the file
// through the same data folder. KeysOf reduces entries to their keys, so a whole list is compared
// at once, order and duplicates included.
QStringList KeysOf(const QList<CommandEntry>& entries)
{
    QStringList keys;
    for (const CommandEntry& entry : entries)
        keys.append(entry.key);
    return keys;
}

class CommandSetReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { reader.Load(); }

    // Declared before the reader, so the data folder is already selected when the reader is
    // created and is released after the reader is gone.
    ScopedDataDir dataDir{DataFixtureDir("codeset")};
    CommandSetReader reader{QStringLiteral("codeset.xml")};
};

TEST_F(CommandSetReaderTest, LoadListsKeysByTypeAndLaterDuplicatesWinTheHash)
{
    EXPECT_EQ(reader.Keywords(), (QStringList{QStringLiteral("REM"), QStringLiteral("NO")}));
    EXPECT_EQ(reader.Functions(), QStringList{QStringLiteral("@ABS")});
    // The list keeps both ST elements, while the lookup by name returns only the later one. The
    // number of keys can therefore exceed the number of entries that Find can reach.
    EXPECT_EQ(reader.Operators(),
              (QStringList{QStringLiteral("SP"), QStringLiteral("AC"), QStringLiteral("DZ"),
                           QStringLiteral("NB"), QStringLiteral("ST"), QStringLiteral("ST")}));
    EXPECT_EQ(reader.Operands(), QStringList{QStringLiteral("SPEED")});
    EXPECT_EQ(reader.Subroutines(), QStringList{QStringLiteral("AUTO")});
    EXPECT_EQ(reader.Find(QStringLiteral("ST")).description, QStringLiteral("Replaced stop"));
}

TEST_F(CommandSetReaderTest, EntryTextsAndDefaults)
{
    // Find ignores blanks around the name, and the entry it returns carries the plain key.
    const CommandEntry rem = reader.Find(QStringLiteral("  REM "));
    EXPECT_EQ(rem.type, CommandTypeKeyword);
    EXPECT_EQ(rem.key, QStringLiteral("REM"));
    EXPECT_EQ(rem.pattern, QStringLiteral("REM")) << "pattern and display default to the key";
    EXPECT_EQ(rem.display, QStringLiteral("REM"));
    EXPECT_EQ(rem.description, QStringLiteral("Comment line"));
    EXPECT_TRUE(rem.command) << "TRUE counts";
    EXPECT_EQ(rem.rule, QStringLiteral(" Comment ")) << "the rule is kept as written";
    EXPECT_TRUE(rem.embedded);

    const CommandEntry no = reader.Find(QStringLiteral("NO"));
    EXPECT_FALSE(no.command) << "keywords are no commands unless they say so";
    EXPECT_FALSE(no.embedded);
    // A true noMinimum marks an entry without a minimum; its minimum value alone cannot tell that
    // from a real 0.
    EXPECT_TRUE(no.noMinimum);

    EXPECT_TRUE(reader.Find(QStringLiteral("@ABS")).command) << "functions are commands by default";
    // The display text of this subroutine has the "#", while its key, which Find needs, has none.
    EXPECT_EQ(reader.Find(QStringLiteral("AUTO")).display, QStringLiteral("#AUTO"));

    const CommandEntry sp = reader.Find(QStringLiteral("SP"));
    EXPECT_EQ(sp.group, QStringLiteral("motion"));
    EXPECT_EQ(sp.operand, QStringLiteral("SPEED"));
    EXPECT_EQ(sp.helpKey, QStringLiteral("SP"));
    EXPECT_FALSE(sp.noMinimum);
    EXPECT_EQ(sp.minimum, 0);
    EXPECT_EQ(sp.maximum, 3000000);

    const CommandEntry ac = reader.Find(QStringLiteral("AC"));
    EXPECT_EQ(ac.display, QStringLiteral("Acceleration"));
    // The unreadable minimum still counts as given: noMinimum stays false and only the value falls
    // to 0.
    EXPECT_FALSE(ac.noMinimum);
    EXPECT_EQ(ac.minimum, 0) << "a minimum that is no number reads 0";
    EXPECT_EQ(ac.maximum, 12);
}

TEST_F(CommandSetReaderTest, ArgumentClassAndFlagsFromAppend)
{
    struct Case {
        const char* key;
        int argumentClass;
        int axisBits;
        int modeBits;
        bool bFlag;
        bool zFlag;
    };
    // The classes are those of the letters tested further down: 8 for axis letters, 11 for d, 1
    // for n and 10 for f. SP and AC accept the axes x and y, so their axis bits are 1 | 2 = 3.
    const Case cases[] = {
        {"SP", 8, CommandAxisX | CommandAxisY, CommandModeE | CommandModeS | CommandModeM, true,
         false},
        {"AC", 8, CommandAxisX | CommandAxisY, 0, false, true},
        {"DZ", 11, 0, 0, false, true},
        {"NB", 1, 0, 0, true, false},
        {"@ABS", 10, 0, 0, false, false},
        {"SPEED", 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Names the command in each failure message, since all cases share the same checks.
        SCOPED_TRACE(c.key);
        const CommandEntry entry = reader.Find(QLatin1String(c.key));
        EXPECT_EQ(entry.argumentClass, c.argumentClass);
        EXPECT_EQ(entry.axisBits, c.axisBits);
        EXPECT_EQ(entry.modeBits, c.modeBits);
        EXPECT_EQ(entry.bFlag, c.bFlag);
        EXPECT_EQ(entry.zFlag, c.zFlag);
    }
}

TEST_F(CommandSetReaderTest, AbsentNamesGiveTheEmptyEntry)
{
    for (const QString& name : {QString(), QStringLiteral("   "), QStringLiteral("XX")}) {
        const CommandEntry entry = reader.Find(name);
        // The type is what tells a miss: the flags embedded, command and noMinimum are true in the
        // empty entry too.
        EXPECT_EQ(entry.type, CommandTypeNone);
        EXPECT_TRUE(entry.key.isEmpty());
        EXPECT_TRUE(entry.embedded);
        EXPECT_TRUE(entry.command);
        EXPECT_TRUE(entry.noMinimum);
        EXPECT_EQ(entry.argumentClass, 0);
        EXPECT_FALSE(entry.zFlag);
    }
    // A null element gives the empty entry even though the caller asks for an operator.
    EXPECT_EQ(reader.ReadEntry(CommandTypeOperator, QDomElement()).type, CommandTypeNone);
}

TEST_F(CommandSetReaderTest, CodeSetListsSkipBlanksAndUnknownNames)
{
    // Blanks around the code set's name are ignored, as they are in Find.
    EXPECT_EQ(KeysOf(reader.EntriesOf(QStringLiteral(" CS_A "), CommandTypeOperator)),
              (QStringList{QStringLiteral("SP"), QStringLiteral("AC")}))
        << "the first list element counts";
    EXPECT_EQ(KeysOf(reader.EntriesOf(QStringLiteral("CS_A"), CommandTypeKeyword)),
              (QStringList{QStringLiteral("REM"), QStringLiteral("NO")}));
    // The file does define a function, but CS_A does not list it, so nothing is returned.
    EXPECT_TRUE(reader.EntriesOf(QStringLiteral("CS_A"), CommandTypeFunction).isEmpty());
    // A type number without a list gives an empty result, as do the unknown and the null code set
    // below.
    EXPECT_TRUE(reader.EntriesOf(QStringLiteral("CS_A"), 6).isEmpty());
    EXPECT_TRUE(reader.EntriesOf(QStringLiteral("CS_NONE"), CommandTypeOperator).isEmpty());
    EXPECT_TRUE(reader.EntriesOf(QString(), CommandTypeOperator).isEmpty());
}

TEST_F(CommandSetReaderTest, GroupsKeepTheirTextsAndNeedAnExactTrue)
{
    const QList<CommandGroupEntry> groups = reader.ReadGroups();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].key, QStringLiteral("motion"));
    EXPECT_EQ(groups[0].display, QStringLiteral("Motion"));
    EXPECT_TRUE(groups[0].isDefault);
    // Group keys keep their blanks, unlike the names given to Find, so a comparison has to use the
    // text as written.
    EXPECT_EQ(groups[1].key, QStringLiteral(" io "));
    EXPECT_FALSE(groups[1].isDefault);
    // A group without a key is not dropped; it still takes its place in the list.
    EXPECT_TRUE(groups[2].key.isEmpty());
}

TEST(CommandNameSetTest, ReloadFillsTheFiveListsOfACodeSet)
{
    ScopedDataDir dataDir(DataFixtureDir("codeset"));
    CommandNameSet names;
    names.Reload(QStringLiteral("CS_A"));
    EXPECT_EQ(names.codeSet, QStringLiteral("CS_A"));
    EXPECT_EQ(KeysOf(names.operators), (QStringList{QStringLiteral("SP"), QStringLiteral("AC")}));
    EXPECT_EQ(KeysOf(names.keywords), (QStringList{QStringLiteral("REM"), QStringLiteral("NO")}));
    EXPECT_EQ(KeysOf(names.subroutines), QStringList{QStringLiteral("AUTO")});
    // The function and the operand in the file stay out, because the lists hold what the code set
    // names and not everything that was loaded.
    EXPECT_TRUE(names.functions.isEmpty());
    EXPECT_TRUE(names.operands.isEmpty());
}

TEST(CommandSetFailureTest, MissingOrMalformedFileReadsEmpty)
{
    for (const char* folder : {"no-such-folder", "malformed"}) {
        SCOPED_TRACE(folder);
        // Lives for one pass of the loop, so each folder is released before the next is selected.
        ScopedDataDir dataDir(DataFixtureDir(folder));
        CommandSetReader reader(QStringLiteral("codeset.xml"));
        // Load reports nothing here; a failure shows only in the empty lists and entries that
        // follow.
        reader.Load();
        EXPECT_TRUE(reader.Keywords().isEmpty());
        EXPECT_EQ(reader.Find(QStringLiteral("X")).type, CommandTypeNone);
        EXPECT_TRUE(reader.ReadGroups().isEmpty());
        // The name set does its own reading, so it is checked against the same broken folder.
        CommandNameSet names;
        names.Reload(QStringLiteral("X"));
        EXPECT_TRUE(names.keywords.isEmpty());
    }
}

TEST(CommandLettersTest, LettersGiveTheirClassAndAxisBit)
{
    // The letters w, x and y share class 8 because all three are axes. The last two pairs are
    // letters without a class: z, and the capital N, since case matters.
    const std::pair<char, int> classes[] = {{'n', 1}, {'i', 2},  {'j', 3},  {'k', 4},  {'l', 5},
                                            {'q', 6}, {'t', 7},  {'w', 8},  {'x', 8},  {'y', 8},
                                            {'c', 9}, {'f', 10}, {'d', 11}, {'o', 12}, {'?', 13},
                                            {'z', 0}, {'N', 0}};
    for (const auto& [letter, expected] : classes)
        EXPECT_EQ(OperandClassOfLetter(letter), expected) << letter;
    // Each axis has a bit of its own, so several axes combine by OR; a letter that is no axis
    // gives 0.
    EXPECT_EQ(AxisBitOfLetter('x'), 1);
    EXPECT_EQ(AxisBitOfLetter('y'), 2);
    EXPECT_EQ(AxisBitOfLetter('w'), 4);
    EXPECT_EQ(AxisBitOfLetter('n'), 0);
}

TEST(CommandEntryTest, ConstructorDerivesFromAppend)
{
    // Only the type and the append text vary, so every difference between the entries below comes
    // from these two.
    const auto make = [](int type, const char* append) {
        return CommandEntry(type, QString(), QString(), QString(), QString(), QLatin1String(append),
                            QString(), QString(), QString(), QString(), QString(), true, true, true,
                            0, 0, QString());
    };
    const CommandEntry xyz = make(CommandTypeOperator, "xyz");
    // x and y give class 8 and the bits 1 | 2 = 3; z adds no axis bit and only sets zFlag.
    EXPECT_EQ(xyz.argumentClass, 8);
    EXPECT_EQ(xyz.axisBits, 3);
    EXPECT_TRUE(xyz.zFlag);
    EXPECT_TRUE(make(CommandTypeOperator, "").zFlag) << "an operator without append stands alone";
    EXPECT_FALSE(make(CommandTypeFunction, "").zFlag);
    // The order of testing decides, not the order in the text: "od" holds o (12) and d (11) and
    // gives 11, although o is written first.
    EXPECT_EQ(make(CommandTypeOperator, "od").argumentClass, 11) << "d decides before o";
    EXPECT_EQ(make(CommandTypeOperator, "ow").argumentClass, 12) << "o decides before axes";
    EXPECT_EQ(make(CommandTypeOperator, "cn").argumentClass, 1) << "n is tested first";
    // v sets a mode bit and leaves the axis bit of w untouched.
    EXPECT_EQ(make(CommandTypeOperator, "wv").modeBits, CommandModeV);
    EXPECT_EQ(make(CommandTypeOperator, "wv").axisBits, CommandAxisW);
    EXPECT_EQ(make(CommandTypeOperator, "X").argumentClass, 0) << "letters are case-sensitive";
}

TEST(SyntaxFormatNamesTest, NamesAndNumbersBothWays)
{
    const char* names[] = {"Comment",  "String",   "Number",  "Keyword", "Label",
                           "Function", "Operator", "Operand", "AutoSub"};
    for (int format = 1; format <= 9; ++format) {
        // Formats count from 1 and the array from 0, hence the offset; the next check takes the
        // same name back to its number.
        EXPECT_EQ(SyntaxFormatName(format), QLatin1String(names[format - 1]));
        EXPECT_EQ(SyntaxFormatType(QLatin1String(names[format - 1])), format);
    }
    // Letter case is ignored, but the whole name must match: "Keywords" below gives 0, the number
    // for an unknown name.
    EXPECT_EQ(SyntaxFormatType(QStringLiteral("keyword")), 4);
    EXPECT_TRUE(SyntaxFormatName(10).isEmpty());
    EXPECT_TRUE(SyntaxFormatName(0).isEmpty());
    EXPECT_EQ(SyntaxFormatType(QStringLiteral("Keywords")), 0);
}

TEST(HelpRequestTextTest, AliveAndRequestTexts)
{
    EXPECT_EQ(BuildHelpAliveText(), QStringLiteral("TERVOSUITE$DEV_HELP$3"));
    // The empty second field keeps its separators, which gives the "##", so the key stays the
    // third field.
    EXPECT_EQ(BuildHelpRequest(QStringLiteral("Editor"), QString(), 1, QStringLiteral("SP")),
              QStringLiteral("TERVOSUITE$DEV_HELP$1#Editor##SP"));
    // The key's leading blank stays in the request, while the trailing one is gone.
    EXPECT_EQ(BuildHelpRequest(QStringLiteral("Terminal"), QStringLiteral("comref"), 2,
                               QStringLiteral(" AC ")),
              QStringLiteral("TERVOSUITE$DEV_HELP$2#Terminal#comref# AC"));
}

}  // namespace

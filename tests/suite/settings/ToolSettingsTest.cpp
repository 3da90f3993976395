// The preferences record against a sandboxed settings file: what a save writes, what a load
// makes of hand-written and odd values, and which group the reserved profile names address.

#include "settings/ToolSettings.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QSettings>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks saving and loading of the preferences record apart from each other, so that a mistake
// made the same way in both cannot hide. The save test reads the raw bytes of the file through
// DefaultSectionLines, without the loader. The table of load cases writes raw lines through
// LoadFrom and never saves. Only the round trip and the reserved names use both directions. They
// share the sandbox's settings file, which each step has to write before the next one reads it.
class ToolSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // Loads the default profile from a file whose [Default] section holds these lines.
    ToolSettings LoadFrom(const QByteArray& defaultSection)
    {
        // The header is added here, so a case gives only its key lines. The empty profile name in
        // the load below addresses this same [Default] group.
        m_sandbox.WriteSettings("[Default]\n" + defaultSection);
        return LoadToolSettings(QString());
    }

    // The key=value lines of the [Default] section as the file holds them.
    QStringList DefaultSectionLines() const
    {
        QStringList lines;
        bool inDefault = false;
        // Splits the raw bytes instead of asking QSettings, which would undo the quoting and the
        // backslash separators that the save test wants to see.
        for (const QByteArray& line : m_sandbox.SettingsBytes().split('\n')) {
            // Each header line sets the flag anew, so keys of other groups are skipped and no
            // header is collected. For "[Default]\nA=1\n\n[Lab]\nB=2\n" the result is just "A=1";
            // the blank line and the empty piece after the last newline drop out.
            if (line.startsWith('['))
                inDefault = line == "[Default]";
            else if (inDefault && !line.isEmpty())
                lines.append(QString::fromLatin1(line));
        }
        return lines;
    }

    // A fixture member, so every TEST_F starts with a sandbox of its own, while the rows of one
    // table share it.
    ProfileSandbox m_sandbox;
};

// Finds an entry by its type, not by its position. The result refers into the settings passed in,
// so that record must outlive it.
const SyntaxFormatEntry& EntryOfType(const ToolSettings& settings, int type)
{
    for (const SyntaxFormatEntry& entry : settings.SyntaxFormat) {
        if (entry.type == type) return entry;
    }
    // Static because the function returns a reference; a plain local would be gone by the time the
    // caller reads it. A type that is absent then shows up as a failed comparison with an empty
    // format.
    static const SyntaxFormatEntry none;
    return none;
}

// Types count from 1 in the order of the syntax table below: Comment is its first row, Keyword its
// fourth.
constexpr int kKeywordType = 4;
constexpr int kCommentType = 1;

// The whole section is compared, so a key that is added, dropped or renamed fails here, and so
// would a stored TabSize. The list holds 28 single keys and 9 syntax entries of 5 keys each, 73
// lines in all.
TEST_F(ToolSettingsTest, SavingTheDefaultsWritesEveryStoredKeyButTabSize)
{
    SaveToolSettings(QString(), ToolSettings());

    struct SyntaxLine {
        const char* name;
        const char* colour;
        bool italic;
        bool bold;
    };
    // The order of the rows matters: row 0 is expected as array element 1 and row 8 as element 9.
    const SyntaxLine syntax[] = {
        {"Comment", "#008000", true, false},  {"String", "#008000", false, false},
        {"Number", "#0000ff", false, false},  {"Keyword", "#000080", false, true},
        {"Label", "#ff0000", false, false},   {"Function", "#ff00ff", false, false},
        {"Operator", "#800080", false, true}, {"Operand", "#0000ff", true, false},
        {"AutoSub", "#ff0000", true, true},
    };
    // In an INI file QSettings writes the group separator as a backslash, and it puts quotes round
    // a string with commas, as in DocFont, so that it does not read back as a list.
    QStringList expected = {
        QStringLiteral("ToolProperty\\DefaultFolder="),
        QStringLiteral("ToolProperty\\DisableCompression=false"),
        QStringLiteral("ToolProperty\\DocBackground=#ffffff"),
        QStringLiteral("ToolProperty\\DocFont=\"Courier New,10,-1,5,50,0,0,0,0,0\""),
        QStringLiteral("ToolProperty\\DocForeground=#000000"),
        QStringLiteral("ToolProperty\\DocIndentSize=3"),
        QStringLiteral("ToolProperty\\EditorAbortType=0"),
        QStringLiteral("ToolProperty\\EditorRunAfterDownload=false"),
        QStringLiteral("ToolProperty\\EnableAutoComplete=true"),
        QStringLiteral("ToolProperty\\EnableVxrHelper=true"),
        QStringLiteral("ToolProperty\\GeneralAbortType=1"),
        QStringLiteral("ToolProperty\\LauncherLargeIcon=true"),
        QStringLiteral("ToolProperty\\MessageBufferSize=20"),
        QStringLiteral("ToolProperty\\MessageRate=200"),
        QStringLiteral("ToolProperty\\OfflineDevice="),
        QStringLiteral("ToolProperty\\SaveProfileOnExit=true"),
        QStringLiteral("ToolProperty\\SyntaxFormat\\size=9"),
        QStringLiteral("ToolProperty\\SystemRestoreConfig=true"),
        QStringLiteral("ToolProperty\\SystemRestoreProgram=true"),
        QStringLiteral("ToolProperty\\SystemRestoreVariable=true"),
        QStringLiteral("ToolProperty\\SystemShowSelection=true"),
        QStringLiteral("ToolProperty\\TerminalAutoRepeatTime=1000"),
        QStringLiteral("ToolProperty\\TerminalIssueTc1=true"),
        QStringLiteral("ToolProperty\\TerminalLogSize=100"),
        QStringLiteral("ToolProperty\\TimeBXTimeout=5000"),
        QStringLiteral("ToolProperty\\TimeBurnTimeout=10000"),
        QStringLiteral("ToolProperty\\TunerAbortType=0"),
        QStringLiteral("ToolProperty\\TunerRestore=true"),
    };
    // QSettings stores a bool as the word true or false, not as a number.
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    for (int index = 0; index < 9; ++index) {
        const QString prefix = QStringLiteral("ToolProperty\\SyntaxFormat\\%1\\").arg(index + 1);
        expected << prefix + QStringLiteral("Type=") + QLatin1String(syntax[index].name)
                 << prefix + QStringLiteral("Text=") + QLatin1String(syntax[index].colour)
                 << prefix + QStringLiteral("Background=#000000")
                 << prefix + QStringLiteral("Italic=") + flag(syntax[index].italic)
                 << prefix + QStringLiteral("Bold=") + flag(syntax[index].bold);
    }
    // Both lists are sorted, so the order of keys in the file is left open, but a missing, extra
    // or doubled line still makes them differ.
    QStringList written = DefaultSectionLines();
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected);
}

// Uses a named profile, so the round trip also covers a group other than [Default].
TEST_F(ToolSettingsTest, LoadingSavedDefaultsGivesTheDefaultsBack)
{
    SaveToolSettings(QStringLiteral("Lab"), ToolSettings());
    const ToolSettings loaded = LoadToolSettings(QStringLiteral("Lab"));
    const ToolSettings defaults;

    // Compares the fonts as text, the form in which the file holds them.
    EXPECT_EQ(loaded.DocFont.toString(), defaults.DocFont.toString());
    EXPECT_EQ(loaded.DocForeground, defaults.DocForeground);
    EXPECT_EQ(loaded.DocBackground, defaults.DocBackground);
    // TabSize has no key in the file, so this 2 can only come from the default of the record
    // itself.
    EXPECT_EQ(loaded.TabSize, 2);
    EXPECT_EQ(loaded.DocIndentSize, 3);
    EXPECT_EQ(loaded.GeneralAbortType, 1);
    EXPECT_EQ(loaded.MessageBufferSize, 20);
    EXPECT_EQ(loaded.TimeBXTimeout, 5000);
    EXPECT_EQ(loaded.TimeBurnTimeout, 10000);
    EXPECT_TRUE(loaded.SaveProfileOnExit);
    EXPECT_FALSE(loaded.DisableCompression);
    // An assertion, because the loop below indexes both lists up to 8 and must not run on a
    // shorter one.
    ASSERT_EQ(loaded.SyntaxFormat.size(), 9);
    for (int index = 0; index < 9; ++index) {
        const QTextCharFormat& got = loaded.SyntaxFormat.at(index).format;
        const QTextCharFormat& want = defaults.SyntaxFormat.at(index).format;
        // Traces the number from 1, which is both the entry's type and its array index in the
        // file.
        SCOPED_TRACE(index + 1);
        EXPECT_EQ(loaded.SyntaxFormat.at(index).type, index + 1);
        EXPECT_EQ(got.foreground().color(), want.foreground().color());
        EXPECT_EQ(got.fontItalic(), want.fontItalic());
        EXPECT_EQ(got.fontWeight(), want.fontWeight());
        // The file holds Background=#000000 for each entry, yet a loaded format must have no
        // background brush. Applying the stored value would put the text on black.
        EXPECT_EQ(got.background().style(), Qt::NoBrush);
    }
}

// One row of the load table: the section goes to LoadFrom without its header, and check receives
// the record that came out.
struct LoadCase {
    const char* name;
    QByteArray section;
    std::function<void(const ToolSettings&)> check;
};

TEST_F(ToolSettingsTest, LoadTakesWhatReadsAndKeepsDefaultsForTheRest)
{
    const ToolSettings defaults;
    // The rows fix how each kind of value fails. A number that does not parse becomes 0, while a
    // colour that does not parse leaves the default. A burn time-out of 20000 is refused and stays
    // 10000, but a BX time-out of 25000 is taken, so the two must not share one range check.
    const LoadCase cases[] = {
        {"burn time-out above the limit is ignored", "ToolProperty\\TimeBurnTimeout=20000\n",
         [](const ToolSettings& s) { EXPECT_EQ(s.TimeBurnTimeout, 10000); }},
        {"burn time-out below the limit is taken", "ToolProperty\\TimeBurnTimeout=3000\n",
         [](const ToolSettings& s) { EXPECT_EQ(s.TimeBurnTimeout, 3000); }},
        {"BX time-out taken as stored", "ToolProperty\\TimeBXTimeout=25000\n",
         [](const ToolSettings& s) { EXPECT_EQ(s.TimeBXTimeout, 25000); }},
        {"non-numeric int reads 0", "ToolProperty\\MessageRate=abc\n",
         [](const ToolSettings& s) { EXPECT_EQ(s.MessageRate, 0); }},
        {"non-numeric indent reads 0", "ToolProperty\\DocIndentSize=x\n",
         [](const ToolSettings& s) { EXPECT_EQ(s.DocIndentSize, 0); }},
        {"invalid document colour keeps the default", "ToolProperty\\DocForeground=#12345\n",
         [](const ToolSettings& s) { EXPECT_EQ(s.DocForeground, QColor(Qt::black)); }},
        {"valid document colour is taken", "ToolProperty\\DocBackground=#102030\n",
         [](const ToolSettings& s) { EXPECT_EQ(s.DocBackground, QColor(0x10, 0x20, 0x30)); }},
        {"empty font keeps the default", "ToolProperty\\DocFont=\n",
         [](const ToolSettings& s) {
             // The key is present but its value is empty, which has to count as no font at all
             // rather than as a font without a family.
             EXPECT_EQ(s.DocFont.family(), QStringLiteral("Courier New"));
         }},
        {"the short font form (family and size) still reads",
         "ToolProperty\\DocFont=\"Monospace,12\"\n",
         [](const ToolSettings& s) {
             // The quotes in the file keep "Monospace,12" one string; without them QSettings would
             // split it at the comma into a list.
             EXPECT_EQ(s.DocFont.family(), QStringLiteral("Monospace"));
             EXPECT_EQ(s.DocFont.pointSize(), 12);
         }},
        {"type name in other case changes that entry",
         "ToolProperty\\SyntaxFormat\\1\\Type=keyword\nToolProperty\\SyntaxFormat\\1\\Text=#123456\n"
         "ToolProperty\\SyntaxFormat\\1\\Italic=true\nToolProperty\\SyntaxFormat\\size=1\n",
         [](const ToolSettings& s) {
             // The file names Keyword in array element 1, but its type is 4: the name picks the
             // entry to change, not the element's number.
             const QTextCharFormat& keyword = EntryOfType(s, kKeywordType).format;
             EXPECT_EQ(keyword.foreground().color(), QColor(0x12, 0x34, 0x56));
             EXPECT_TRUE(keyword.fontItalic());
             EXPECT_EQ(keyword.fontWeight(), QFont::Bold);  // absent Bold keeps bold
         }},
        {"Bold=false loads the normal weight, never thin",
         "ToolProperty\\SyntaxFormat\\1\\Type=Keyword\nToolProperty\\SyntaxFormat\\1\\Bold=false\n"
         "ToolProperty\\SyntaxFormat\\size=1\n",
         [](const ToolSettings& s) {
             // The stored bool has to be mapped to a weight. Passed on as a number, false would be
             // 0, which is not QFont::Normal.
             EXPECT_EQ(EntryOfType(s, kKeywordType).format.fontWeight(), QFont::Normal);
         }},
        {"invalid syntax colour and absent italic change nothing",
         "ToolProperty\\SyntaxFormat\\1\\Type=Comment\nToolProperty\\SyntaxFormat\\1\\Text=#12345\n"
         "ToolProperty\\SyntaxFormat\\size=1\n",
         [](const ToolSettings& s) {
             // "#12345" has five digits, a length QColor does not accept, so the default #008000
             // stays. The missing Italic key must not read as false either.
             const QTextCharFormat& comment = EntryOfType(s, kCommentType).format;
             EXPECT_EQ(comment.foreground().color(), QColor(0x00, 0x80, 0x00));
             EXPECT_TRUE(comment.fontItalic());
         }},
        {"unknown type name changes nothing; a later element overrides",
         "ToolProperty\\SyntaxFormat\\1\\Type=Nothing\nToolProperty\\SyntaxFormat\\1\\Text=#111111\n"
         "ToolProperty\\SyntaxFormat\\2\\Type=Comment\nToolProperty\\SyntaxFormat\\2\\Text=#222222\n"
         "ToolProperty\\SyntaxFormat\\3\\Type=COMMENT\nToolProperty\\SyntaxFormat\\3\\Text=#333333\n"
         "ToolProperty\\SyntaxFormat\\size=3\n",
         [](const ToolSettings& s) {
             // The unknown name must not add a tenth entry to the nine defaults.
             ASSERT_EQ(s.SyntaxFormat.size(), 9);
             // Elements 2 and 3 both mean Comment, since case is ignored. They apply in order, so
             // #222222 gives way to #333333.
             EXPECT_EQ(EntryOfType(s, kCommentType).format.foreground().color(),
                       QColor(0x33, 0x33, 0x33));
             // Element 1 names no known type, so its colour #111111 must not land on another
             // entry. Comment is left out because its exact colour is checked above.
             for (const SyntaxFormatEntry& entry : s.SyntaxFormat) {
                 if (entry.type != kCommentType) {
                     EXPECT_NE(entry.format.foreground().color(), QColor(0x11, 0x11, 0x11));
                 }
             }
         }},
        {"a group without ToolProperty gives the defaults", "AutoLoad=false\n",
         [](const ToolSettings& s) {
             // The group exists but has no ToolProperty keys; a size read as 0 must not empty the
             // syntax list.
             EXPECT_EQ(s.SyntaxFormat.size(), 9);
             EXPECT_EQ(s.TerminalAutoRepeatTime, 1000);
             EXPECT_TRUE(s.EnableAutoComplete);
         }},
    };
    // Each row writes its own section and loads a new record, so no row builds on the values of
    // the one before.
    for (const LoadCase& row : cases) {
        SCOPED_TRACE(row.name);
        row.check(LoadFrom(row.section));
    }
}

TEST_F(ToolSettingsTest, ReservedProfileNamesAllAddressTheDefaultGroup)
{
    ToolSettings changed;
    // 321 differs from the default of 200, so a name that led to another group would read 200 and
    // fail.
    changed.MessageRate = 321;
    SaveToolSettings(QStringLiteral("general"), changed);
    for (const char* name : {"", "[default]", "[DEFAULT]", "Default", "GENERAL", "bookmark"})
        EXPECT_EQ(LoadToolSettings(QLatin1String(name)).MessageRate, 321) << name;
    // Lists the groups of the file itself: saving as "general" must end up in [Default] and leave
    // no second group behind.
    QSettings file(m_sandbox.SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(file.childGroups(), QStringList{QStringLiteral("Default")});
}

}  // namespace

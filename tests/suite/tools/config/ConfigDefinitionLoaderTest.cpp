// The readers of "utility.xml", through the data folder, against small fixture files in data/.

#include "tools/config/ConfigDefinitionLoader.h"

#include "data/catalogue/ControllerInfo.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Runs ReadConfigDefinitions and ReadDisplayRows on fixture files and compares the ConfigItem
// lists they return. Each test builds a path under TERVO_SOURCE_DIR, which must be set, and a
// ScopedDataDir keeps TERVO_DATA_DIR on that folder while the readers run. The definitions are
// read first, because ReadDisplayRows takes them as an argument. The expected keys, labels and row
// counts mirror the fixtures, so the two must change together.
QString FixtureDir(const char* folder)
{
    return QString::fromLocal8Bit(std::getenv("TERVO_SOURCE_DIR")) +
           QStringLiteral("/tests/suite/tools/config/data/") + QLatin1String(folder);
}

// Points the data folder at one fixture folder for the test.
class ScopedDataDir
{
public:
    // The old value is saved before the body overwrites the variable; otherwise the destructor
    // would put back the fixture folder.
    explicit ScopedDataDir(const QString& folder) : m_previous(qgetenv("TERVO_DATA_DIR"))
    {
        qputenv("TERVO_DATA_DIR", folder.toLocal8Bit());
    }
    ~ScopedDataDir() { qputenv("TERVO_DATA_DIR", m_previous); }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

private:
    QByteArray m_previous;
};

ControllerInfo Model(const char* name)
{
    ControllerInfo model;
    model.name = QLatin1String(name);
    return model;
}

// Gives the first match, or nullptr when there is none. The pointer leads into the caller's list,
// which must outlive it.
const ConfigItem* FindKey(const QList<ConfigItem>& items, const char* key)
{
    for (const ConfigItem& item : items) {
        if (item.key == QLatin1String(key)) return &item;
    }
    return nullptr;
}

TEST(ConfigDefinitionLoaderTest, ReadsTheFirstReferenceInSectionOrder)
{
    ScopedDataDir dataDir(FixtureDir("definitions"));
    const QList<ConfigItem> definitions = ReadConfigDefinitions();
    QStringList keys;
    for (const ConfigItem& item : definitions)
        keys << item.key;
    // KP stands twice because a key defined in two sections stays two items; the checks below tell
    // them apart by position.
    EXPECT_EQ(keys.join(QLatin1Char(' ')), QStringLiteral("VF BK RY KP KP"));

    EXPECT_EQ(definitions.at(0).kind, ConfigKindReserved);
    EXPECT_EQ(definitions.at(0).text, QStringLiteral("Variable Format"));
    EXPECT_EQ(definitions.at(3).section, ConfigKindSystem);
    EXPECT_EQ(definitions.at(4).kind, ConfigKindAxis);
    EXPECT_EQ(definitions.at(4).helpKey, QStringLiteral("KPH"));
    EXPECT_EQ(definitions.at(4).set, QStringLiteral("KPx=s"));
    EXPECT_TRUE(definitions.at(4).refCheck.isEmpty());
}

TEST(ConfigDefinitionLoaderTest, BooleanAttributes)
{
    ScopedDataDir dataDir(FixtureDir("definitions"));
    const QList<ConfigItem> definitions = ReadConfigDefinitions();
    const ConfigItem* both = FindKey(definitions, "BK");
    const ConfigItem* yes = FindKey(definitions, "RY");
    // Stops the test on a missing key, since the lines below dereference both pointers.
    ASSERT_TRUE(both && yes);
    EXPECT_TRUE(both->allowBackup);
    EXPECT_TRUE(both->readOnly);
    EXPECT_TRUE(both->netEnable);  // missing: true
    EXPECT_TRUE(both->serEnable);
    EXPECT_FALSE(yes->readOnly);   // only "true" counts
    EXPECT_FALSE(yes->netEnable);  // present but empty
    EXPECT_TRUE(yes->pciEnable);
}

TEST(ConfigDefinitionLoaderTest, UnusableFilesGiveEmptyLists)
{
    const char* const folders[] = {"missing", "malformed", "nocnfgref"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        // Destroyed after each round, so the old folder is back before the next is set.
        ScopedDataDir dataDir(FixtureDir(folder));
        EXPECT_TRUE(ReadConfigDefinitions().isEmpty());
    }
    // The layout needs the definitions, a model name and a readable file.
    ScopedDataDir dataDir(FixtureDir("definitions"));
    const QList<ConfigItem> definitions = ReadConfigDefinitions();
    EXPECT_TRUE(ReadDisplayRows(Model("VXR7040"), QString(), 3, {}).isEmpty());
    EXPECT_TRUE(ReadDisplayRows(Model(""), QString(), 3, definitions).isEmpty());
    EXPECT_TRUE(ReadDisplayRows(Model("VXR1010"), QString(), 3, definitions).isEmpty());
    // Model and definitions are good here; only the section number differs, and 2 and 9 give no
    // rows.
    EXPECT_TRUE(ReadDisplayRows(Model("VXR7040"), QString(), 2, definitions).isEmpty());
    EXPECT_TRUE(ReadDisplayRows(Model("VXR7040"), QString(), 9, definitions).isEmpty());
}

TEST(ConfigDefinitionLoaderTest, DisplayRowsFollowTheLayout)
{
    ScopedDataDir dataDir(FixtureDir("definitions"));
    const QList<ConfigItem> definitions = ReadConfigDefinitions();
    struct Case {
        const char* revision;
        QStringList expected;  // kind:label per row
    };
    // A kind 6 row can take its label from a definition, as this one does from KP, or bring its
    // own, as "Own title" does.
    const QString borrowed = QStringLiteral("6:System KP, second in section order");
    const QString config = QStringLiteral("2:System KP, second in section order");
    // Rev 1.0c shows six rows and Rev 1.0b five: the extra one, at index 4, is the row whose
    // refCheck is "C".
    const Case cases[] = {
        {"Rev 1.0b",
         {borrowed, QStringLiteral("6:Own title"), config, QStringLiteral("7:"),
          QStringLiteral("1:Variable Format")}},
        {"Rev 1.0c",
         {borrowed, QStringLiteral("6:Own title"), config, QStringLiteral("7:"), config,
          QStringLiteral("1:Variable Format")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.revision);
        const QList<ConfigItem> rows = ReadDisplayRows(
            Model("VXR7040"), QLatin1String(test.revision), ConfigKindAxis, definitions);
        QStringList shown;
        for (const ConfigItem& row : rows)
            shown << QString::number(row.kind) + QLatin1Char(':') + row.text;
        EXPECT_EQ(shown, test.expected);
    }

    // A capital C, a missing "Rev" and a trailing "cer" still give the six rows of "Rev 1.0c".
    const QList<ConfigItem> rows =
        ReadDisplayRows(Model("VXR7040"), QStringLiteral("1.0C cer"), ConfigKindAxis, definitions);
    // Fewer rows would put at(5) below outside the list.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(0).key, QStringLiteral("KP"));
    EXPECT_EQ(rows.at(0).section, ConfigKindAxis);
    EXPECT_EQ(rows.at(3).section, ConfigKindAxis);
    EXPECT_EQ(rows.at(4).refCheck, QStringLiteral("C"));
    EXPECT_TRUE(rows.at(2).refCheck.isEmpty());
    // A row keeps its definition's own section, not the layout's.
    EXPECT_EQ(rows.at(5).section, ConfigKindReserved);
}

}  // namespace

// The catalogue reader over small fixture catalogues: defaults, number bases, flag spellings,
// duplicates and the missing or malformed file.

#include "data/catalogue/ControllerCatalogue.h"
#include "data/TervoDataDir.h"

#include "DataDirFixture.h"

#include <gtest/gtest.h>

namespace {

// Checks the catalogue lookups by name, by id and for the default model, the list of all models,
// and the choice of the data folder. The lookups are free functions that find their file through
// the data folder, so a ScopedDataDir must be in place before they are called. A lookup that finds
// nothing reports no error: it returns an entry with an empty name and default numbers, and the
// tests recognise a miss by that name.
class ControllerCatalogueTest : public ::testing::Test
{
protected:
    ScopedDataDir dataDir{DataFixtureDir("catalogue")};
};

TEST_F(ControllerCatalogueTest, ElementWithOnlyANameTakesTheDefaultsButTheFeatureFlags)
{
    const ControllerInfo info = ControllerInfoByName(QStringLiteral("X"));
    EXPECT_EQ(info.name, QStringLiteral("X"));
    // Without a display text of its own the model shows its name.
    EXPECT_EQ(info.display, QStringLiteral("X"));
    EXPECT_EQ(info.flag, 0);
    EXPECT_EQ(info.maxProgLine, 100);
    EXPECT_EQ(info.maxProgCol, 40);
    EXPECT_EQ(info.maxDrRate, 8);
    EXPECT_EQ(info.maxAxis, 1);
    EXPECT_EQ(info.maxPlane, 0);
    EXPECT_EQ(info.maxImagine, 0);
    EXPECT_EQ(info.maxThread, 4);
    EXPECT_EQ(info.maxEthernet, 4);
    EXPECT_EQ(info.diStart + info.diEnd + info.doStart + info.doEnd, 0);
    EXPECT_EQ(info.aiStart + info.aiEnd + info.aoStart + info.aoEnd, 0);
    // An element that exists has these feature flags on when it does not mention them; a model
    // that is not found has drEnable off. progTick is off unless it is given.
    EXPECT_TRUE(info.rcPower2);
    EXPECT_TRUE(info.drEnable);
    EXPECT_TRUE(info.eiEnable);
    EXPECT_TRUE(info.cfEnable);
    EXPECT_TRUE(info.netFirmware);
    EXPECT_FALSE(info.progTick);
}

TEST_F(ControllerCatalogueTest, EveryAttributeIsReadInItsBase)
{
    const ControllerInfo info = ControllerInfoByName(QStringLiteral("FULL"));
    // The model number is read as hexadecimal, so 1A means 26.
    EXPECT_EQ(info.flag, 0x1A);
    EXPECT_EQ(info.display, QStringLiteral("Full model"));
    EXPECT_EQ(info.codeSet, QStringLiteral("CS_A"));
    EXPECT_EQ(info.mapSet, QStringLiteral("MAP_A"));
    EXPECT_EQ(info.watchId, 3);
    EXPECT_TRUE(info.progTick) << "TRUE counts, letter case ignored";
    // Only a missing attribute takes the default of 100; one that is present but unreadable gives
    // 0.
    EXPECT_EQ(info.maxProgLine, 0) << "an invalid number is 0, not the default";
    EXPECT_EQ(info.maxProgCol, 80);
    EXPECT_EQ(info.maxDrRate, 2);
    EXPECT_EQ(info.maxAxis, 4);
    EXPECT_EQ(info.maxPlane, 2);
    EXPECT_EQ(info.maxImagine, 1);
    EXPECT_EQ(info.maxThread, 8);
    EXPECT_EQ(info.maxEthernet, 6);
    // The eight limits all have different values, so a mix-up of two attributes would show.
    EXPECT_EQ(info.diStart, 1);
    EXPECT_EQ(info.diEnd, 8);
    EXPECT_EQ(info.doStart, 2);
    EXPECT_EQ(info.doEnd, 9);
    EXPECT_EQ(info.aiStart, 3);
    EXPECT_EQ(info.aiEnd, 10);
    EXPECT_EQ(info.aoStart, 4);
    EXPECT_EQ(info.aoEnd, 11);
    // The offset is signed, and negative values must survive the reading.
    EXPECT_EQ(info.rcNOffset, -3);
    EXPECT_FALSE(info.rcPower2) << "feature flags need exactly \"true\"";
    EXPECT_FALSE(info.drEnable);
    EXPECT_FALSE(info.eiEnable);
    EXPECT_TRUE(info.cfEnable);
    EXPECT_FALSE(info.netFirmware);
    EXPECT_EQ(info.qzInfo1 + info.qzInfo2 + info.qzInfo3, 0);
    EXPECT_FALSE(info.cerModel);
    EXPECT_FALSE(info.oldFirmware);
}

TEST_F(ControllerCatalogueTest, LookupsFindTheFirstMatch)
{
    EXPECT_EQ(ControllerInfoByName(QStringLiteral("FULL")).display, QStringLiteral("Full model"));
    EXPECT_EQ(ControllerInfoById(0x1A).display, QStringLiteral("Full model"));
    // A model without a name can still be found by its number.
    EXPECT_EQ(ControllerInfoById(7).display, QStringLiteral("Nameless"));
    // "xyz" is no hexadecimal number: that element is model 0 (so is "X", which comes first).
    EXPECT_EQ(ControllerInfoById(0).name, QStringLiteral("X"));
    // The element is found despite its unreadable model number: its other attributes are read, and
    // only the flag falls to 0.
    EXPECT_TRUE(ControllerInfoByName(QStringLiteral("BADFLAG")).progTick);
    EXPECT_EQ(ControllerInfoByName(QStringLiteral("BADFLAG")).flag, 0);
    // The empty name finds the first element without one.
    EXPECT_EQ(ControllerInfoByName(QString()).display, QStringLiteral("Nameless"));
    // Names compare exactly; elements of other tags are no models.
    EXPECT_TRUE(ControllerInfoByName(QStringLiteral("full")).name.isEmpty());
    EXPECT_TRUE(ControllerInfoByName(QStringLiteral("IGNORED")).name.isEmpty());
    EXPECT_TRUE(ControllerInfoById(0x99).name.isEmpty());
}

TEST_F(ControllerCatalogueTest, ListHoldsEveryControllerInDocumentOrder)
{
    const QList<ControllerInfo> infos = ListControllerInfos();
    ASSERT_EQ(infos.size(), 5);
    EXPECT_EQ(infos[0].name, QStringLiteral("X"));
    EXPECT_EQ(infos[1].display, QStringLiteral("Full model"));
    // The list keeps elements that share a name, while the lookup by name reaches only the first
    // of them.
    EXPECT_EQ(infos[3].display, QStringLiteral("Second of the same name"));
    EXPECT_EQ(infos[4].display, QStringLiteral("Nameless"));
}

TEST_F(ControllerCatalogueTest, OnlyTheFirstDefaultCounts)
{
    // The first "default" names a model that is not there: the defaults, not the second one.
    const ControllerInfo info = DefaultControllerInfo();
    // The empty name shows that the search stopped at the first "default" element; the numbers are
    // still filled with their defaults.
    EXPECT_TRUE(info.name.isEmpty());
    EXPECT_EQ(info.maxProgLine, 100);
}

TEST(ControllerCatalogueFailureTest, MissingOrMalformedCatalogueGivesTheDefaults)
{
    for (const char* folder : {"no-such-folder", "malformed"}) {
        SCOPED_TRACE(folder);
        ScopedDataDir dataDir(DataFixtureDir(folder));
        EXPECT_TRUE(ControllerInfoByName(QStringLiteral("X")).name.isEmpty());
        // In a readable catalogue id 0 finds a model; here nothing matches and the column limit is
        // the default 40.
        EXPECT_EQ(ControllerInfoById(0).maxProgCol, 40);
        const ControllerInfo fallback = DefaultControllerInfo();
        EXPECT_TRUE(fallback.name.isEmpty());
        EXPECT_FALSE(fallback.drEnable) << "a model not found has the feature flags off";
        EXPECT_TRUE(ListControllerInfos().isEmpty());
    }
}

TEST(TervoDataDirTest, EnvironmentNamesTheFolderElseTheProgramsShareFolder)
{
    {
        // The block ends this setting before the second half of the test, which needs the variable
        // to be absent.
        ScopedDataDir dataDir(QStringLiteral("/some/where"));
        EXPECT_EQ(TervoDataDir(), QStringLiteral("/some/where"));
        EXPECT_EQ(TervoDataFilePath(QStringLiteral("map.xml")),
                  QStringLiteral("/some/where/map.xml"));
        // An absolute path is returned as it is, without the data folder in front.
        EXPECT_EQ(TervoDataFilePath(QStringLiteral("/abs/map.xml")),
                  QStringLiteral("/abs/map.xml"));
    }
    // Its value is not used, since the next line removes the variable; it is here for what it
    // restores at the end of the test.
    ScopedDataDir restoreAfterwards{QString()};
    qunsetenv("TERVO_DATA_DIR");
    // Test programs live in <build tree>/bin like every other program of the tree.
    const QString expected =
        QString::fromLocal8Bit(std::getenv("TERVO_BUILD_DIR")) + QStringLiteral("/share/tervo");
    // The expected path is built from TERVO_BUILD_DIR, a different variable from the one removed
    // above, so the test run has to provide it.
    EXPECT_EQ(TervoDataDir(), expected);
}

}  // namespace

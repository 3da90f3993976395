// The parameter export and the configuration part of a backup, from a small snapshot of what
// the window shows.

#include "tools/config/backup/ConfigBackupWriter.h"
#include "tools/config/backup/ConfigExporter.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a small snapshot by hand and checks the two ways it is written out: as command lines by
// ConfigExporter and as an ini file by ConfigBackupWriter. The fixture's constructor fills the
// snapshot anew for each test, and a test may change it before handing it to the exporter. The
// backup is checked by reading the file again through QSettings. Tests refer to rows by index, so
// the order of the AddRow calls is part of what they expect.
ConfigItem Item(int kind, const char* key, const char* set)
{
    ConfigItem item{QLatin1String(key)};
    item.kind = item.section = kind;
    item.set = QLatin1String(set);
    item.readOnly = false;
    return item;
}

class ConfigExporterTest : public ::testing::Test
{
protected:
    // The rows get these indexes: 0 title, 1 MO, 2 IA, 3 KP, 4 BA, 5 DH, 6 SN. Axis rows carry two
    // cells to match maxAxis, system rows one.
    ConfigExporterTest()
    {
        m_snapshot.firmware = QStringLiteral("VXR7040 Rev 1.0c");
        m_snapshot.serial = QStringLiteral("4711");
        m_snapshot.model.flag = 0x24;
        m_snapshot.model.name = QStringLiteral("VXR7040");
        m_snapshot.model.maxAxis = 2;
        m_snapshot.specialItems = {Item(ConfigKindReserved, "VF", "VF v"),
                                   Item(ConfigKindReserved, "EO", "EO v")};
        // Only VF gets a text. EO has none, and the expected export holds no line for it.
        m_snapshot.specialTexts.insert(QStringLiteral("VF"), QStringLiteral("12.2"));
        ConfigItem title{QString()};
        title.kind = ConfigKindTitle;
        AddRow(title, {});
        AddRow(Item(ConfigKindAxis, "MO", "MO"), {"1", "0"});
        AddRow(Item(ConfigKindSystem, "IA", "IA v"), {"10,0,0,2"});
        AddRow(Item(ConfigKindAxis, "KP", "KPx=s"), {"6", "8"});
        AddRow(Item(ConfigKindAxis, "BA", ""), {"0", "1"});
        AddRow(Item(ConfigKindSystem, "DH", "DH v"), {"0"});
        ConfigItem serial = Item(ConfigKindSystem, "SN", "");
        // Keeps SN out of the backup even though its row has a value.
        serial.allowBackup = false;
        AddRow(serial, {"4711"});
    }
    void AddRow(const ConfigItem& item, std::initializer_list<const char*> cells)
    {
        ConfigSnapshotRow row{item, {}};
        for (const char* cell : cells)
            row.cells << QLatin1String(cell);
        m_snapshot.rows << row;
    }

    ConfigSnapshot m_snapshot;
};

// The output does not follow the row order. BA (row 4) comes before KP (row 3), DH before IA, and
// the motor commands last before EN. The MO cells 1 and 0 give MO for the motors together and then
// SHB for the second axis alone; the BA cells 0 and 1 give an empty BA and then BA B.
TEST_F(ConfigExporterTest, LinesInTheirOrder)
{
    ConfigExporter exporter(m_snapshot);
    const QStringList lines = exporter.Lines();
    const QStringList expected =
        QStringList{QStringLiteral("REM Source Firmware = VXR7040 Rev 1.0c"),
                    QStringLiteral("REM Source Serial = 4711"),
                    QStringLiteral("REM Total Axis = 2"),
                    QStringLiteral("REM "),
                    QStringLiteral("REM Setup Command"),
                    QStringLiteral("RC 0"),
                    QStringLiteral("MO"),
                    QStringLiteral("ST"),
                    QStringLiteral("REM "),
                    QStringLiteral("REM Special Configuration"),
                    QStringLiteral("VF 12.2"),
                    QStringLiteral("REM "),
                    QStringLiteral("BA "),
                    QStringLiteral("BA B"),
                    QStringLiteral("KPA=6"),
                    QStringLiteral("KPB=8"),
                    QStringLiteral("DH 0"),
                    QStringLiteral("IA 10,0,0,2"),
                    QStringLiteral("MO"),
                    QStringLiteral("SHB"),
                    QStringLiteral("EN")};
    EXPECT_EQ(lines, expected);
    // Index 2 is the IA row, the address that is written only after DH.
    EXPECT_EQ(exporter.DeferredRows(), QList<int>{2});
}

// With this model flag the setup block goes from RC 0 straight to ST, without the MO that the
// fixture's flag puts between them.
TEST_F(ConfigExporterTest, RemoteIoAndDhcpRules)
{
    m_snapshot.model.flag = 0x41;
    // Index 5 is the DH row; a row inserted earlier in the constructor would shift it.
    m_snapshot.rows[5].cells[0] = QStringLiteral("1");  // DHCP on: the address is not written
    ConfigExporter exporter(m_snapshot);
    const QStringList lines = exporter.Lines();
    EXPECT_EQ(lines.mid(5, 2), (QStringList{QStringLiteral("RC 0"), QStringLiteral("ST")}));
    EXPECT_FALSE(lines.contains(QStringLiteral("IA 10,0,0,2")));
    EXPECT_EQ(lines.last(), QStringLiteral("EN"));
}

TEST_F(ConfigExporterTest, FileHasCrLfLinesAndFailsLoudly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.vxr"));
    QString error;
    ASSERT_TRUE(
        ConfigExporter::WriteFile(path, {QStringLiteral("RC 0"), QStringLiteral("EN")}, &error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("RC 0\r\nEN\r\n"));
    // A folder cannot be opened as a file for writing, whatever rights the user has, so this
    // failure does not depend on permissions.
    EXPECT_FALSE(ConfigExporter::WriteFile(folder.path(), {QStringLiteral("EN")}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ConfigExporterTest, BackupConfigurationReadsBackThroughSettings)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.bak"));
    {
        // The block ends the writing QSettings, whose destructor stores pending changes, before a
        // second one opens the same path.
        QSettings file(path, QSettings::IniFormat);
        // Stands for a key left from earlier content; after clear() it must not show up in the
        // finished backup.
        file.setValue(QStringLiteral("Old/Key"), 1);
        file.clear();
        ConfigBackupWriter::WriteConfiguration(file, m_snapshot);
        ConfigBackupWriter::WriteVariables(file, QStringLiteral("speed= 100\nflag\n"));
    }
    QSettings file(path, QSettings::IniFormat);
    EXPECT_FALSE(file.contains(QStringLiteral("Old/Key")));
    EXPECT_EQ(file.value(QStringLiteral("SystemInfo/Device")).toString(),
              QStringLiteral("VXR7040"));
    EXPECT_EQ(file.value(QStringLiteral("SystemInfo/Axis")).toString(), QStringLiteral("2"));
    EXPECT_EQ(file.value(QStringLiteral("Configuration/VF")).toString(),
              QStringLiteral("VF 12.2\r"));
    // The two cells, 6 and 8, become one value with a carriage return after each command. MO below
    // is stored as an array instead, one command per entry.
    EXPECT_EQ(file.value(QStringLiteral("Configuration/KP")).toString(),
              QStringLiteral("KPA=6\rKPB=8\r"));
    EXPECT_FALSE(file.contains(QStringLiteral("Configuration/SN")));
    EXPECT_FALSE(file.value(QStringLiteral("Configuration/EO")).toBool());
    const int commands = file.beginReadArray(QStringLiteral("Configuration/MO"));
    EXPECT_EQ(commands, 2);
    // QSettings counts array indexes from 0 here, while the keys in the file start at 1, so this
    // is the second command.
    file.setArrayIndex(1);
    EXPECT_EQ(file.value(QStringLiteral("Cmd")).toString(), QStringLiteral("SHB\r"));
    file.endArray();
    // Two lines are named, but the text ends in a line break and the empty piece after it counts
    // as a third entry.
    EXPECT_EQ(file.beginReadArray(QStringLiteral("Data/Variable")), 3);
    file.setArrayIndex(1);
    EXPECT_EQ(file.value(QStringLiteral("Name")).toString(), QStringLiteral("flag"));
    // Qt treats a null and an empty QString as equal, so this accepts either for a name without a
    // value.
    EXPECT_EQ(file.value(QStringLiteral("Value")).toString(), QString());
    file.endArray();

    EXPECT_EQ(ConfigBackupWriter::WithBackupSuffix(QStringLiteral("/a/x")),
              QStringLiteral("/a/x.bak"));
    // The suffix is recognised in either case, so .BAK does not become .BAK.bak.
    EXPECT_EQ(ConfigBackupWriter::WithBackupSuffix(QStringLiteral("/a/x.BAK")),
              QStringLiteral("/a/x.BAK"));
    // The space inside the brackets does not spoil the size: "pos[ 100]" gives 100.
    EXPECT_EQ(ConfigBackupWriter::ParseArrayList(QStringLiteral("pos[ 100]\nv[3]")),
              (QList<QPair<QString, int>>{{QStringLiteral("pos"), 100}, {QStringLiteral("v"), 3}}));
}

}  // namespace

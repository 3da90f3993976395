// Restoring a backup against the scripted fake service: the options dialog, the device check,
// the stop command, and what the restore refuses to send from a crafted file.

#include "ToolSystemFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

#include <sys/stat.h>

namespace {

class ToolSystemRestoreWidgetTest : public ToolSystemFixture
{
protected:
    // Answers the file dialog with `path`.
    void ChooseFile(const QString& path)
    {
        m_modals.AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    QString WriteBackup(const std::function<void(QSettings&)>& fill)
    {
        const QString path = m_folder.filePath(QStringLiteral("crafted.bak"));
        QSettings file(path, QSettings::IniFormat);
        file.clear();
        file.setValue(QStringLiteral("SystemInfo/Device"), QStringLiteral("VXR7040"));
        fill(file);
        file.sync();
        return path;
    }
    void Restore() { m_tool.findChild<QAction*>(QStringLiteral("actionRestoreFile"))->trigger(); }

    QTemporaryDir m_folder;
};

TEST_F(ToolSystemRestoreWidgetTest, ClosingTheOptionsSendsNothing)
{
    Connect("VXR7040");
    Reload();
    ClearCommands();
    ChooseFile(WriteBackup([](QSettings&) {}));
    m_modals.AnswerWith([](QDialog* options) {
        EXPECT_EQ(options->windowTitle(), QStringLiteral("Restore Options"));
        EXPECT_TRUE(options->findChild<QCheckBox*>(QStringLiteral("CheckProgram"))->isChecked());
        options->reject();
    });
    Restore();
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_FALSE(Output().contains(QStringLiteral("Downloading")));
}

// A backup that holds anything the restore cannot send is not restored at all: every such
// entry gets its line, and the controller is not even stopped.
TEST_F(ToolSystemRestoreWidgetTest, ACraftedBackupIsRefusedWholeWithALinePerEntry)
{
    Connect("VXR7040");
    Reload();
    ClearCommands();
    ChooseFile(WriteBackup([](QSettings& file) {
        file.setValue(QStringLiteral("Configuration/KP"), QStringLiteral("KPA=1;XQ\r"));
        file.setValue(QStringLiteral("Configuration/KD"), QStringLiteral("KDA=2\rKDB=3\r"));
        file.beginWriteArray(QStringLiteral("Configuration/BA"), 1);
        file.setArrayIndex(0);
        file.setValue(QStringLiteral("Cmd"), QStringLiteral("BN\r"));
        file.endArray();
        file.beginWriteArray(QStringLiteral("Data/Variable"), 2);
        file.setArrayIndex(0);
        file.setValue(QStringLiteral("Name"), QStringLiteral("a;b"));
        file.setValue(QStringLiteral("Value"), QStringLiteral("1"));
        file.setArrayIndex(1);
        file.setValue(QStringLiteral("Name"), QStringLiteral("speed"));
        file.setValue(QStringLiteral("Value"), QStringLiteral("100"));
        file.endArray();
    }));
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Restore();
    EXPECT_TRUE(Commands().isEmpty()) << Commands().size();
    const QString output = Output();
    EXPECT_TRUE(output.contains(QStringLiteral(
        "Proportional Gain failed: CMD[KPA=1;XQ] Reply[] due to Not a command this item writes")));
    EXPECT_TRUE(output.contains(QStringLiteral("Brushless Axis failed: CMD[BN] Reply[]")));
    EXPECT_TRUE(output.contains(QStringLiteral("Set Variable a;b failed")));
    EXPECT_TRUE(
        output.endsWith(QStringLiteral("Nothing restored: the backup cannot be restored whole")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Downloading")));
}

// Fixture backups: what the restore reads of a file, and what it changes on the controller.
QString Fixture(const char* name)
{
    return QString::fromLocal8Bit(std::getenv("TERVO_SOURCE_DIR")) +
           QStringLiteral("/tests/suite/tools/config/data/backups/") + QLatin1String(name);
}

// A count of two thousand million entries costs nothing: only the entries the file holds are
// read and restored.
TEST_F(ToolSystemRestoreWidgetTest, HugeCountsRestoreOnlyTheEntriesTheFileHolds)
{
    Connect("VXR7040");
    Reload();
    ClearCommands();
    ChooseFile(Fixture("huge-counts.bak"));
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Restore();
    ASSERT_TRUE(WaitWithEvents(
        [this] { return Output().contains(QStringLiteral("Restore completed")); }, kJobWaitMs))
        << Output().toStdString();
    const QList<QByteArray> sent = Commands();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QByteArray("RC 0;ST;MO\r"));
    EXPECT_EQ(sent.count("MTA=1\r"), 1);
    EXPECT_EQ(sent.count("speed= 100\r"), 1);
    for (const QByteArray& command : sent)
        EXPECT_FALSE(command.startsWith("DM ") || command.startsWith("DA ")) << command.constData();
}

// One value that the array download would refuse: before, both arrays were freed and made anew
// (their values lost) and the restore still said it completed.
TEST_F(ToolSystemRestoreWidgetTest, ABadArrayValueChangesNothingOnTheController)
{
    Connect("VXR7040");
    Reload();
    ClearCommands();
    ChooseFile(Fixture("bad-array-value.bak"));
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Restore();
    EXPECT_TRUE(Commands().isEmpty()) << Commands().first().constData();
    const QString output = Output();
    EXPECT_TRUE(output.contains(QStringLiteral(
        "Download array second failed: CMD[] Reply[] due to Value 0 is not a number: 4x2")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Restore completed")));
}

// What the controller refused is named at the end: before, a restore whose commands failed
// still ended with a plain "Restore completed".
TEST_F(ToolSystemRestoreWidgetTest, TheEndNamesWhatWasNotRestored)
{
    Answer("KPA=6\rKPB=8\r", "?");
    Answer("speed= 100\r", "?");
    Connect("VXR7040");
    Reload();
    const QString path = WriteBackup([](QSettings& file) {
        file.setValue(QStringLiteral("Configuration/KP"), QStringLiteral("KPA=6\rKPB=8\r"));
        file.setValue(QStringLiteral("Configuration/KD"), QStringLiteral("KDA=2\r"));
        file.beginWriteArray(QStringLiteral("Data/Variable"), 1);
        file.setArrayIndex(0);
        file.setValue(QStringLiteral("Name"), QStringLiteral("speed"));
        file.setValue(QStringLiteral("Value"), QStringLiteral("100"));
        file.endArray();
    });
    struct Case {
        bool program;
        const char* last;
    };
    const Case cases[] = {
        {true, "Restore completed with errors; not restored: Proportional Gain, variable speed"},
        // Without the program step the restore ends after its last command, without the
        // completion line: what failed is still named.
        {false, "Not restored: Proportional Gain, variable speed"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.last);
        ChooseFile(path);
        m_modals.AnswerWith([&test](QDialog* options) {
            options->findChild<QCheckBox*>(QStringLiteral("CheckProgram"))
                ->setChecked(test.program);
            options->accept();
        });
        Restore();
        EXPECT_TRUE(
            WaitWithEvents([&] { return Output().endsWith(QLatin1String(test.last)); }, kJobWaitMs))
            << Output().toStdString();
        EXPECT_TRUE(
            Output().contains(QStringLiteral("Proportional Gain failed: CMD[KPA=6 KPB=8]")));
    }
}

// Files that are no backup: read, they would block the window (a pipe), take all memory, or
// restore whatever part of them could be parsed.
TEST_F(ToolSystemRestoreWidgetTest, AFileThatIsNoBackupIsRefusedBeforeAnythingIsSent)
{
    Connect("VXR7040");
    Reload();
    const QString pipe = m_folder.filePath(QStringLiteral("pipe.bak"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString huge = m_folder.filePath(QStringLiteral("huge.bak"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(100 * 1024 * 1024));  // sparse: no disk space taken
    }
    struct Case {
        QString path;
        const char* reason;
    };
    const Case cases[] = {
        {Fixture("damaged.bak"), "is damaged: it is not in the backup format"},
        {huge, "is larger than a backup can be"},
        {pipe, "is not a regular file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        ClearCommands();
        ChooseFile(test.path);
        m_modals.AnswerWithButton(QStringLiteral("OK"));
        Restore();
        EXPECT_EQ(m_modals.PendingAnswers(), 0);
        EXPECT_TRUE(Commands().isEmpty());
        const QString line = Output().section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Restore failed: CMD[] Reply[] due to ") +
                                    test.path + QLatin1Char(' ') + QLatin1String(test.reason)))
            << line.toStdString();
    }
}

TEST_F(ToolSystemRestoreWidgetTest, AnotherModelIsAskedAbout)
{
    Connect("VXR7040");
    Reload();
    ClearCommands();
    const QString path = WriteBackup([](QSettings& file) {
        file.setValue(QStringLiteral("SystemInfo/Device"), QStringLiteral("VXR4080"));
    });
    ChooseFile(path);
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    m_modals.AnswerWithButton(QStringLiteral("No"));
    Restore();
    ASSERT_EQ(m_modals.Records().size(), 3);
    EXPECT_EQ(m_modals.Records().at(2).text,
              QStringLiteral("Current device type VXR7040 does not match with backup configuration "
                             "device type VXR4080\nDo you want to continue with restore?"));
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(ToolSystemRestoreWidgetTest, RemoteIoStopAndTheAddressThatDhcpBlocks)
{
    m_deviceConnection = "ser:COM3:115200";  // where DHCP and the address may be written
    Connect("ZEB-Q400", "Rev 1.0c");
    Reload();
    ClearCommands();
    ChooseFile(WriteBackup([](QSettings& file) {
        file.setValue(QStringLiteral("SystemInfo/Device"), QStringLiteral("ZEB-Q400"));
        file.setValue(QStringLiteral("Configuration/DH"), QStringLiteral("DH 1\r"));
        file.setValue(QStringLiteral("Configuration/IA"), QStringLiteral("IA 10,0,0,2\r"));
        file.setValue(QStringLiteral("Configuration/TM"), QStringLiteral("TM 500\r"));
    }));
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Restore();
    const QList<QByteArray> sent = Commands();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QByteArray("RC 0;ST\r"));
    EXPECT_TRUE(sent.contains("TM 500\r"));
    // DHCP on: the stored address would fight it and is left alone, without a word.
    EXPECT_TRUE(sent.contains("DH 1\r"));
    EXPECT_FALSE(sent.contains("IA 10,0,0,2\r"));
    const QString restoreLines = Output().mid(Output().indexOf(QStringLiteral("Downloading")));
    EXPECT_FALSE(restoreLines.contains(QStringLiteral("IP Address"))) << restoreLines.toStdString();
}

TEST_F(ToolSystemRestoreWidgetTest, BackupAndExportWriteWhatTheWindowShows)
{
    Answer("KPA=?\r", " 6.0000\r\n:");
    Answer("KPB=?\r", " 8.0000\r\n:");
    Answer("MG_VF\r", " 12.2000\r\n:");
    Answer("LV\r", "speed= 100\r\n:");
    Connect("VXR7040");
    Reload();
    QAction* backup = m_tool.findChild<QAction*>(QStringLiteral("actionBackupFile"));
    QAction* exportAction = m_tool.findChild<QAction*>(QStringLiteral("actionParametersToVXR"));

    // An older file's keys do not survive, and the extension is added.
    const QString path = m_folder.filePath(QStringLiteral("x"));
    {
        QSettings old(path + QStringLiteral(".bak"), QSettings::IniFormat);
        old.setValue(QStringLiteral("Old/Key"), 1);
    }
    ChooseFile(path);
    backup->trigger();
    EXPECT_TRUE(Output().endsWith(QStringLiteral("Done"))) << Output().toStdString();
    QSettings file(path + QStringLiteral(".bak"), QSettings::IniFormat);
    EXPECT_FALSE(file.contains(QStringLiteral("Old/Key")));
    EXPECT_EQ(file.value(QStringLiteral("SystemInfo/Device")).toString(),
              QStringLiteral("VXR7040"));
    EXPECT_EQ(file.value(QStringLiteral("Configuration/VF")).toString(),
              QStringLiteral("VF 12.2\r"));
    EXPECT_TRUE(file.value(QStringLiteral("Configuration/KP"))
                    .toString()
                    .startsWith(QStringLiteral("KPA=6.0000\rKPB=8.0000\r")));
    EXPECT_EQ(file.beginReadArray(QStringLiteral("Data/Variable")), 1);
    file.setArrayIndex(0);
    EXPECT_EQ(file.value(QStringLiteral("Name")).toString(), QStringLiteral("speed"));
    file.endArray();

    // A name in capitals keeps its extension.
    const QString capitals = m_folder.filePath(QStringLiteral("y.BAK"));
    ChooseFile(capitals);
    backup->trigger();
    EXPECT_TRUE(QFile::exists(capitals));

    const QString exported = m_folder.filePath(QStringLiteral("params"));
    ChooseFile(exported);
    exportAction->trigger();
    QFile vxr(exported + QStringLiteral(".vxr"));
    ASSERT_TRUE(vxr.open(QIODevice::ReadOnly));
    const QByteArray bytes = vxr.readAll();
    EXPECT_TRUE(bytes.startsWith("REM Source Firmware = "));
    EXPECT_TRUE(bytes.contains("\r\nRC 0\r\nMO\r\nST\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nKPA=6.0000\r\nKPB=8.0000\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\nEN\r\n"));
    EXPECT_TRUE(Output().endsWith(QStringLiteral("Export completed")));
}

// The controller gives DHCP's state in its number format ("1.0000" where "1" is meant): the
// address must stay out of the export and the restore whenever that reads as on.
struct DhcpCase {
    const char* value;
    bool addressWritten;
};

void PrintTo(const DhcpCase& dhcp, std::ostream* out)
{
    *out << '"' << dhcp.value << '"';
}

class DhcpNumberFormatTest : public ToolSystemRestoreWidgetTest,
                             public ::testing::WithParamInterface<DhcpCase>
{};

TEST_P(DhcpNumberFormatTest, AddressFollowsDhcpInAnyNumberFormat)
{
    const DhcpCase& dhcp = GetParam();
    m_deviceConnection = "ser:COM3:115200";  // where DHCP and the address may be written
    Answer("MG_DH\r", (QByteArray(dhcp.value) + "\r\n:").constData());
    Answer("MG_IA\r", "10,0,0,2\r\n:");
    Connect("VXR7040");
    Reload();

    const QString exported = m_folder.filePath(QStringLiteral("params"));
    ChooseFile(exported);
    m_tool.findChild<QAction*>(QStringLiteral("actionParametersToVXR"))->trigger();
    QFile vxr(exported + QStringLiteral(".vxr"));
    ASSERT_TRUE(vxr.open(QIODevice::ReadOnly));
    EXPECT_EQ(vxr.readAll().contains("\r\nIA 10,0,0,2\r\n"), dhcp.addressWritten);

    ClearCommands();
    ChooseFile(WriteBackup([&dhcp](QSettings& file) {
        // As a backup holds it: a value the controller did not give ('?') is kept empty.
        const QString value = QLatin1String(dhcp.value).trimmed();
        file.setValue(QStringLiteral("Configuration/DH"),
                      value.contains(QLatin1Char('?'))
                          ? QString()
                          : QStringLiteral("DH ") + value + QLatin1Char('\r'));
        file.setValue(QStringLiteral("Configuration/IA"), QStringLiteral("IA 10,0,0,2\r"));
    }));
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Restore();
    EXPECT_EQ(Commands().contains("IA 10,0,0,2\r"), dhcp.addressWritten);
}

INSTANTIATE_TEST_SUITE_P(Values, DhcpNumberFormatTest,
                         ::testing::Values(DhcpCase{"1", false}, DhcpCase{"1.0000", false},
                                           DhcpCase{" 1.0", false}, DhcpCase{"0", true},
                                           DhcpCase{"0.0000", true}, DhcpCase{"?", true}));

}  // namespace

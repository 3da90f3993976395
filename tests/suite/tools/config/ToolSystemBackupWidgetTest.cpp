// Backups and exports that cannot be written whole: the controller refusing a read, a nearly
// full disk. The old file stays as it was, and the output says why instead of "Done".

#include "ToolSystemFixture.h"

#include "NearlyFullFolder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

namespace {

// A backup written by the tool some time before: the file a failed backup must not replace.
const QByteArray kGoodBackup = "[SystemInfo]\nDevice=VXR7040\n\n[Program]\nProgram=#A\\nEN\n";

class ToolSystemBackupWidgetTest : public ToolSystemFixture
{
protected:
    void ChooseFile(const QString& path)
    {
        m_modals.AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    void Trigger(const char* action)
    {
        m_tool.findChild<QAction*>(QLatin1String(action))->trigger();
    }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // What the controller answers when every read of the backup succeeds.
    void AnswerEveryBackupRead()
    {
        Answer("LV\r", "speed= 100\r\n:");
        Answer("LA\r", " table[3]\r\n:");
        Answer("QU table[],0,,1\r", "1, 2, 3\r\n:");
        Answer("UL\r", "#A\r\nEN\r\n:");
    }
    QString LastLine() const { return Output().section(QLatin1Char('\n'), -1); }
};

// Each error box is answered and the backup goes on, as it always did; but what the controller
// did not give makes it no backup, so the good one on disk stays.
TEST_F(ToolSystemBackupWidgetTest, AReadTheControllerRefusesKeepsTheOldBackup)
{
    Connect("VXR7040");
    Reload();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("good.bak"));
    struct Case {
        const char* refused;
        const char* missing;
    };
    const Case cases[] = {
        {"LV\r", "the variables"},
        {"LA\r", "the arrays"},
        {"QU table[],0,,1\r", "the values of array table"},
        {"UL\r", "the program"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.refused);
        WriteFile(path, kGoodBackup);
        AnswerEveryBackupRead();
        Answer(test.refused, "?");
        ChooseFile(folder.filePath(QStringLiteral("good")));
        m_modals.AnswerWithButton(QStringLiteral("OK"));  // the box of the refused read
        Trigger("actionBackupFile");
        EXPECT_EQ(m_modals.PendingAnswers(), 0);
        EXPECT_EQ(ReadFile(path), kGoodBackup);
        EXPECT_EQ(LastLine(), QStringLiteral("Backup failed: CMD[] Reply[] due to the controller "
                                             "did not give ") +
                                  QLatin1String(test.missing) + QStringLiteral("; ") + path +
                                  QStringLiteral(" was not written"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("good.bak")});
    }

    // Every read answered: the backup is written, and only then "Done".
    AnswerEveryBackupRead();
    ChooseFile(folder.filePath(QStringLiteral("good")));
    Trigger("actionBackupFile");
    EXPECT_EQ(LastLine(), QStringLiteral("Done"));
    EXPECT_TRUE(ReadFile(path).contains("Array\\1\\Value=1, 2, 3"));
}

class ToolSystemNearlyFullDiskWidgetTest : public ToolSystemBackupWidgetTest
{
protected:
    static constexpr qint64 kDiskBytes = 1024 * 1024;

    void SetUp() override
    {
        std::string why;
        if (!m_disk.Mount(kDiskBytes, why))
            GTEST_SKIP() << "needs a small filesystem of its own (root, a mount namespace): "
                         << why;
    }
    QStringList FilesOnDisk() const
    {
        return QDir(m_disk.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    NearlyFullFolder m_disk;
};

// The settings class left to itself renamed a truncated backup over the good one when the disk
// ran full within the file's last block, and the window said "Done". With room for a part of
// the backup, for all but its last block, or for all of it, the file on disk is the old backup
// or the whole new one, and "Done" only with the whole new one.
TEST_F(ToolSystemNearlyFullDiskWidgetTest, ABackupIsWrittenWholeOrNotAtAll)
{
    // Arrays of about a hundred kilobytes as text, as a real controller's backup holds; each
    // reply fits one piece of the service's replies.
    constexpr int kArrays = 30;
    constexpr int kElements = 300;
    const QByteArray value = "1234567.8901";
    QByteArray list;
    QByteArray values;
    for (int element = 0; element < kElements; ++element)
        values += (element ? ", " : "") + value;
    for (int array = 0; array < kArrays; ++array) {
        const QByteArray name = "a" + QByteArray::number(array);
        list += " " + name + "[" + QByteArray::number(kElements) + "]\r\n";
        Answer(("QU " + name + "[],0,,1\r").constData(), (values + "\r\n:").constData());
    }
    Answer("LA\r", (list + ":").constData());
    Connect("VXR7040");
    Reload();
    const QString path = m_disk.FilePath(QStringLiteral("good.bak"));

    // The whole backup, written with room to spare.
    ChooseFile(m_disk.FilePath(QStringLiteral("good")));
    Trigger("actionBackupFile");
    ASSERT_EQ(LastLine(), QStringLiteral("Done"));
    const QByteArray whole = ReadFile(path);
    ASSERT_EQ(whole.count(value), kArrays * kElements);

    QList<qint64> room = {8 * 1024};
    for (qint64 free = whole.size() - 16 * 1024; free <= whole.size() + 4 * 1024; free += 4096)
        room << free;
    room << 2 * whole.size() + 16 * 1024;  // the new file beside the old one, and a copy
    for (const qint64 free : room) {
        SCOPED_TRACE(free);
        QFile::remove(m_disk.FilePath(QStringLiteral("filler")));
        WriteFile(path, kGoodBackup);
        ASSERT_TRUE(m_disk.LeaveFree(free));
        ChooseFile(m_disk.FilePath(QStringLiteral("good")));
        Trigger("actionBackupFile");
        if (LastLine() == QStringLiteral("Done")) {
            EXPECT_EQ(ReadFile(path), whole);
        } else {
            EXPECT_TRUE(
                LastLine().startsWith(QStringLiteral("Backup failed: CMD[] Reply[] due to ") +
                                      path + QStringLiteral(" was not written: ")))
                << LastLine().toStdString();
            EXPECT_EQ(ReadFile(path), kGoodBackup);
        }
        EXPECT_EQ(FilesOnDisk(),
                  (QStringList{QStringLiteral("filler"), QStringLiteral("good.bak")}));
    }
    EXPECT_EQ(LastLine(), QStringLiteral("Done")) << "with room for it all";
}

TEST_F(ToolSystemNearlyFullDiskWidgetTest, AnExportThatDoesNotFitKeepsTheOldOne)
{
    Connect("VXR7040");
    Reload();
    const QString path = m_disk.FilePath(QStringLiteral("params.vxr"));
    const QByteArray old = "REM an export of some time before\r\nEN\r\n";
    WriteFile(path, old);
    ASSERT_TRUE(m_disk.LeaveFree(0));

    ChooseFile(m_disk.FilePath(QStringLiteral("params")));
    Trigger("actionParametersToVXR");
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Export failed: CMD[] Reply[] due to ") +
                                      path + QStringLiteral(" was not written: ")))
        << Output().toStdString();
    EXPECT_FALSE(Output().contains(QStringLiteral("Export completed")));
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FilesOnDisk(), (QStringList{QStringLiteral("filler"), QStringLiteral("params.vxr")}));
}

}  // namespace

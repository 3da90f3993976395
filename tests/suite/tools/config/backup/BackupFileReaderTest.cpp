// Reading a whole backup before a restore: only what the file holds, whatever counts it states,
// and nothing at all of a file that is no backup.

#include "tools/config/backup/BackupFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Runs the reader on real files and compares what it hands back. Fixture finds ready-made backups
// in the source tree, while the test class writes others into a temporary folder. A test calls
// Read first, then looks at Contents after a success or ErrorText after a failure. Fixture needs
// TERVO_SOURCE_DIR in the environment; without it the path starts at /tests and the ready-made
// files are not found.
QString Fixture(const char* name)
{
    return QString::fromLocal8Bit(std::getenv("TERVO_SOURCE_DIR")) +
           QStringLiteral("/tests/suite/tools/config/data/backups/") + QLatin1String(name);
}

class BackupFileReaderTest : public ::testing::Test
{
protected:
    // The checks here are EXPECT, since gtest's ASSERT macros need a function returning void. A
    // failed write therefore marks the test as failed but still returns the path. The file closes
    // when the function returns, so the bytes are on disk before Read opens it.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QTemporaryDir m_folder;
    BackupFileReader m_reader;
};

TEST_F(BackupFileReaderTest, HugeCountsReadOnlyTheEntriesPresent)
{
    ASSERT_TRUE(m_reader.Read(Fixture("huge-counts.bak"))) << m_reader.ErrorText().toStdString();
    const BackupContents& contents = m_reader.Contents();
    EXPECT_EQ(contents.device, QStringLiteral("VXR7040"));
    EXPECT_EQ(contents.commandLists.value(QStringLiteral("MT")),
              QStringList{QStringLiteral("MTA=1\r")});
    // ASSERT rather than EXPECT, because first() below must not run on an empty list.
    ASSERT_EQ(contents.variables.size(), 1);
    EXPECT_EQ(contents.variables.first(),
              qMakePair(QStringLiteral("speed"), QStringLiteral("100")));
    ASSERT_EQ(contents.arrays.size(), 1);
    EXPECT_EQ(contents.arrays.first().name, QStringLiteral("unused"));
}

// Entries are read in their order, gaps left out; numbers beyond the stated count, and entry
// names that are no plain number, are not entries.
TEST_F(BackupFileReaderTest, EntriesInOrderWithinTheStatedCount)
{
    // The doubled backslashes reach the file as single ones. Five GA entries stand against a
    // stated size of 10: 2 and 10 count, 02 and x are no plain numbers, and 11 lies past the size.
    const QString path = Write("gaps.bak", "[Configuration]\n"
                                           "GA\\10\\Cmd=GAA=B\\r\n"
                                           "GA\\2\\Cmd=GAB=A\\r\n"
                                           "GA\\02\\Cmd=GAC=A\\r\n"
                                           "GA\\x\\Cmd=GAD=A\\r\n"
                                           "GA\\11\\Cmd=GAD=B\\r\n"
                                           "GA\\size=10\n"
                                           "KP=KPA=6\\rKPB=8\\r\n"
                                           "[Data]\n"
                                           "Array\\1\\Name=\"tab\"\n"
                                           "Array\\1\\Size=3\n"
                                           "Array\\1\\Value=1, 2.5, -3\n"
                                           "Array\\size=1\n"
                                           "Variable\\size=-5\n"
                                           "Variable\\1\\Name=lost\n"
                                           "[Program]\n"
                                           "Program=#A\\nEN\n");
    ASSERT_TRUE(m_reader.Read(path)) << m_reader.ErrorText().toStdString();
    const BackupContents& contents = m_reader.Contents();
    // Order is by number, not by text or by place in the file: entry 2 (GAB=A) comes before entry
    // 10 (GAA=B), though 10 is written first and would also sort first as text.
    EXPECT_EQ(contents.commandLists.value(QStringLiteral("GA")),
              (QStringList{QStringLiteral("GAB=A\r"), QStringLiteral("GAA=B\r")}));
    EXPECT_EQ(contents.Text(QStringLiteral("KP")), QStringLiteral("KPA=6\rKPB=8\r"));
    ASSERT_EQ(contents.arrays.size(), 1);
    EXPECT_EQ(contents.arrays.first().name, QStringLiteral("tab"));
    EXPECT_EQ(contents.arrays.first().size, 3);
    EXPECT_EQ(contents.arrays.first().values,
              (QStringList{QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("-3")}));
    // The stated size of -5 counts as none, so the entry numbered 1 stays unread.
    EXPECT_TRUE(contents.variables.isEmpty());
    EXPECT_EQ(contents.program, QStringLiteral("#A\nEN"));
    // The file has no SystemInfo group. Read still succeeds and leaves the device empty, so the
    // caller has to deal with a backup that names no device.
    EXPECT_TRUE(contents.device.isEmpty());
}

TEST_F(BackupFileReaderTest, AFileThatIsNoBackupIsNotRead)
{
    // A plain open of a pipe with no writer would block, so this case also shows that Read comes
    // back at all.
    const QString pipe = m_folder.filePath(QStringLiteral("pipe.bak"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The link leads to a device that never reaches an end of file; the refusal must look at the
    // link's target, not at the link.
    const QString device = m_folder.filePath(QStringLiteral("zero.bak"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString large = m_folder.filePath(QStringLiteral("large.bak"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte past the limit, the smallest size that must be refused. Resizing sets the
        // length without writing the data.
        ASSERT_TRUE(file.resize(BackupFileReader::kMaxFileBytes + 1));  // sparse
    }
    struct Case {
        QString path;
        const char* reason;
    };
    const Case cases[] = {
        {pipe, " is not a regular file"},
        {device, " is not a regular file"},
        {m_folder.path(), " is not a regular file"},
        {m_folder.filePath(QStringLiteral("none.bak")), " does not exist"},
        {large, " is larger than a backup can be (64 MB at most)"},
        {Fixture("damaged.bak"), " is damaged: it is not in the backup format"},
    };
    // One reader serves all the cases in turn, so each error text must replace the one before it.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        EXPECT_FALSE(m_reader.Read(test.path));
        EXPECT_EQ(m_reader.ErrorText(), test.path + QLatin1String(test.reason));
        EXPECT_TRUE(m_reader.Contents().device.isEmpty());
    }
}

}  // namespace

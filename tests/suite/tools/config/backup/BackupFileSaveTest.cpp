// A backup is written whole or not at all: the old file stays until the new one is complete,
// on a nearly full disk and when the writer is killed half-way.

#include "tools/config/backup/BackupFileSave.h"

#include "suite/tools/config/NearlyFullFolder.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kOldBackup = "[SystemInfo]\nDevice=VXR7040\n";

// A backup of about `bytes`: numbered keys whose values all carry the round that wrote them.
void Fill(QSettings& file, int round, int bytes)
{
    const QString value = QStringLiteral("round %1 ").arg(round) + QString(100, QLatin1Char('x'));
    file.beginGroup(QStringLiteral("Data"));
    for (int key = 0; key * value.size() < bytes; ++key)
        file.setValue(QStringLiteral("Key%1").arg(key, 6, 10, QLatin1Char('0')), value);
    file.endGroup();
    file.setValue(QStringLiteral("SystemInfo/Device"), QStringLiteral("VXR7040"));
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(BackupFileSaveTest, TheNewBackupTakesTheOldOnesPlaceWithNothingLeftBeside)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.bak"));
    WriteBytes(path, kOldBackup);
    {
        BackupFileSave save(path);
        ASSERT_TRUE(save.IsOpen()) << save.ErrorText().toStdString();
        Fill(save.Settings(), 1, 20000);
        save.Settings().setValue(QStringLiteral("Data/List"),
                                 QStringList{QStringLiteral("1"), QStringLiteral("2")});
        save.Settings().setValue(QStringLiteral("Data/One"), QStringList{QStringLiteral("a, b")});
        save.Settings().setValue(QStringLiteral("Data/Flag"), true);
        // Not yet committed: the old file is still in place.
        EXPECT_EQ(ReadBytes(path), kOldBackup);
        ASSERT_TRUE(save.Commit()) << save.ErrorText().toStdString();
    }
    EXPECT_EQ(Files(folder.path()), QStringList{QStringLiteral("x.bak")});
    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Data/Key000000")).toString().left(8),
              QStringLiteral("round 1 "));
    EXPECT_EQ(file.value(QStringLiteral("Data/List")).toStringList().size(), 2);
    EXPECT_EQ(file.value(QStringLiteral("Data/Flag")).toBool(), true);
}

TEST(BackupFileSaveTest, AFolderThatTakesNoFileIsSaidAtOnce)
{
    QTemporaryDir folder;
    BackupFileSave save(folder.filePath(QStringLiteral("missing/x.bak")));
    EXPECT_FALSE(save.IsOpen());
    EXPECT_TRUE(save.ErrorText().startsWith(QStringLiteral("no file can be made in ")))
        << save.ErrorText().toStdString();
}

// The settings class alone renamed a truncated file over the old backup and reported no
// error: a draft that does not read back whole never replaces it.
TEST(BackupFileSaveTest, OnANearlyFullDiskTheOldBackupStays)
{
    NearlyFullFolder disk;
    std::string why;
    if (!disk.Mount(256 * 1024, why))
        GTEST_SKIP() << "needs a small filesystem of its own (root, a mount namespace): " << why;
    const QString path = disk.FilePath(QStringLiteral("x.bak"));
    WriteBytes(path, kOldBackup);
    // Room for a part of the draft, or all of it but not its copy: neither replaces the file.
    for (const qint64 free : {8 * 1024, 64 * 1024}) {
        SCOPED_TRACE(free);
        QFile::remove(disk.FilePath(QStringLiteral("filler")));
        ASSERT_TRUE(disk.LeaveFree(free));
        BackupFileSave save(path);
        ASSERT_TRUE(save.IsOpen()) << save.ErrorText().toStdString();
        Fill(save.Settings(), 1, 50 * 1024);
        EXPECT_FALSE(save.Commit());
        EXPECT_FALSE(save.ErrorText().isEmpty());
        EXPECT_EQ(ReadBytes(path), kOldBackup);
    }
    EXPECT_EQ(Files(disk.Path()), (QStringList{QStringLiteral("filler"), QStringLiteral("x.bak")}));
}

// A writer killed at any moment leaves the old backup or the whole new one, never a part. The
// writer saves again and again, so the kill lands in the middle of some save.
TEST(BackupFileSaveTest, AKillMidWriteLeavesAWholeBackup)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.bak"));
    constexpr int kBackupBytes = 200 * 1024;
    {
        BackupFileSave save(path);
        Fill(save.Settings(), 0, kBackupBytes);
        ASSERT_TRUE(save.Commit());
    }
    const int keys = QSettings(path, QSettings::IniFormat).allKeys().size();
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (int round = 1;; ++round) {
            BackupFileSave save(path);
            Fill(save.Settings(), round, kBackupBytes);
            save.Commit();
        }
    }
    // A save of the writer has replaced the file: the writer is in its loop.
    const bool saving =
        testsupport::WaitFor([&] { return !ReadBytes(path).contains("round 0 "); }, 60000);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(saving);

    // Read from a copy: the settings class keeps what it read of a path.
    const QByteArray bytes = ReadBytes(path);
    const QString copy = folder.filePath(QStringLiteral("copy.ini"));
    WriteBytes(copy, bytes);
    QSettings file(copy, QSettings::IniFormat);
    ASSERT_EQ(file.status(), QSettings::NoError);
    const QStringList all = file.allKeys();
    EXPECT_EQ(all.size(), keys);
    const QString round =
        file.value(QStringLiteral("Data/Key000000")).toString().section(QLatin1Char(' '), 0, 1);
    for (const QString& key : all) {
        if (!key.startsWith(QStringLiteral("Data/"))) continue;
        ASSERT_TRUE(file.value(key).toString().startsWith(round + QLatin1Char(' ')))
            << key.toStdString();
    }
}

}  // namespace

// Writes the settings file does not take (a folder in its place, a read-only file, a full
// disk) are noted for the window that saved, and leave the file as it was; a batch of writes in
// a transaction reaches the file whole or not at all.

#include "settings/SettingsAccess.h"
#include "settings/SettingsTransaction.h"
#include "settings/SettingsWriteCheck.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QByteArray kStored = "[Lab]\nAutoLoad=true\nNote=kept\n";

// A full disk, for this process: no file may grow beyond the limit while the object lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

QByteArray LongText()
{
    return QByteArray(4096, 'x');
}

class SettingsWriteCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // The settings file's bytes, also while a transaction sends the writes elsewhere.
    static QByteArray FileBytes()
    {
        QFile file(SettingsFileLocation());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every file of the settings folder: a transaction leaves no scratch copy behind.
    QStringList FolderEntries() const
    {
        return QDir(QFileInfo(m_sandbox.SettingsFile()).absolutePath())
            .entryList(QDir::Files | QDir::Hidden);
    }

    ProfileSandbox m_sandbox;
};

TEST_F(SettingsWriteCheckTest, AWriteTheFileDoesNotTakeIsNotedAndLosesNothing)
{
    const struct {
        const char* name;
        bool needsNonRoot;
        std::function<void(ProfileSandbox&)> spoil;
    } cases[] = {
        {"a folder in the file's place", false,
         [](ProfileSandbox& sandbox) {
             QFile::remove(sandbox.SettingsFile());
             QDir().mkdir(sandbox.SettingsFile());
         }},
        {"a read-only file", true,
         [](ProfileSandbox& sandbox) {
             QFile::setPermissions(sandbox.SettingsFile(), QFile::ReadOwner);
         }},
        {"a full disk", false, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.needsNonRoot && geteuid() == 0)
            continue;  // root writes a read-only file all the same
        // A file of its own: Qt keeps a write that failed and tries it again with the next
        // settings object of the same file.
        ProfileSandbox sandbox;
        sandbox.WriteSettings(kStored);
        if (row.spoil) row.spoil(sandbox);
        const QByteArray before = sandbox.SettingsBytes();
        // Read without a settings object from here on: one would try the failed write again.
        QFile file(sandbox.SettingsFile());
        SettingsWriteCheck check;
        EXPECT_FALSE(check.Failed());
        bool written = true;
        {
            const FileSizeLimit full(row.spoil ? RLIM_INFINITY : rlim_t(before.size()));
            SettingsAccess settings;
            settings.setValue(QStringLiteral("Lab/Note"), QString::fromLatin1(LongText()));
            written = settings.sync();
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(check.Failed());
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), before);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(SettingsWriteCheckTest, OnlyTheOutermostCheckTellsAndReadsAreNoWrites)
{
    m_sandbox.WriteSettings(kStored);
    {
        SettingsWriteCheck outer;
        {
            SettingsWriteCheck inner;
            EXPECT_TRUE(outer.IsOutermost());
            EXPECT_FALSE(inner.IsOutermost());
            QFile::remove(m_sandbox.SettingsFile());
            QDir().mkdir(m_sandbox.SettingsFile());
            SettingsAccess reader;
            EXPECT_EQ(reader.value(QStringLiteral("Lab/Note")).toString(), QString());
            EXPECT_FALSE(inner.Failed()) << "reading a file that is not there is no failed write";
            SettingsAccess writer;
            writer.setValue(QStringLiteral("Lab/Note"), QStringLiteral("new"));
            EXPECT_FALSE(writer.sync());
            EXPECT_TRUE(inner.Failed());
        }
        EXPECT_TRUE(outer.Failed());
    }
    SettingsWriteCheck later;
    EXPECT_TRUE(later.IsOutermost());
    EXPECT_FALSE(later.Failed());
}

TEST_F(SettingsWriteCheckTest, ATransactionReachesTheFileWholeOrNotAtAll)
{
    m_sandbox.WriteSettings(kStored);
    QFile::setPermissions(m_sandbox.SettingsFile(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QStringList entriesBefore = FolderEntries();

    // Whole: a profile removed and written anew through two settings objects.
    {
        SettingsTransaction transaction;
        {
            SettingsAccess settings;
            settings.remove(QStringLiteral("Lab"));
            EXPECT_TRUE(settings.sync());
        }
        EXPECT_EQ(FileBytes(), kStored) << "the file is untouched until the commit";
        {
            SettingsAccess settings;
            settings.setValue(QStringLiteral("Lab/Note"), QStringLiteral("new"));
            EXPECT_TRUE(settings.sync());
        }
        EXPECT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(SettingsAccess().value(QStringLiteral("Lab/Note")).toString(), QStringLiteral("new"));
    EXPECT_FALSE(SettingsAccess().contains(QStringLiteral("Lab/AutoLoad")));
    EXPECT_EQ(QFileInfo(m_sandbox.SettingsFile()).permissions() & QFile::ReadGroup,
              QFile::ReadGroup);
    EXPECT_EQ(FolderEntries(), entriesBefore);

    // Not at all: the removal went through, the writing anew found the disk full.
    const QByteArray before = m_sandbox.SettingsBytes();
    {
        SettingsWriteCheck check;
        SettingsTransaction transaction;
        {
            SettingsAccess settings;
            settings.remove(QStringLiteral("Lab"));
            EXPECT_TRUE(settings.sync());
        }
        {
            const FileSizeLimit full(rlim_t(before.size()));
            SettingsAccess settings;
            settings.setValue(QStringLiteral("Lab/Note"), QString::fromLatin1(LongText()));
            EXPECT_FALSE(settings.sync());
        }
        EXPECT_FALSE(transaction.Commit());
        EXPECT_TRUE(check.Failed());
    }
    EXPECT_EQ(m_sandbox.SettingsBytes(), before);
    EXPECT_EQ(FolderEntries(), entriesBefore);

    // Not at all: the file cannot be replaced (a folder in its place).
    QFile::remove(m_sandbox.SettingsFile());
    QDir().mkdir(m_sandbox.SettingsFile());
    {
        SettingsWriteCheck check;
        SettingsTransaction transaction;
        SettingsAccess settings;
        settings.setValue(QStringLiteral("Lab/Note"), QStringLiteral("new"));
        settings.sync();
        EXPECT_FALSE(transaction.Commit());
        EXPECT_TRUE(check.Failed());
    }
    EXPECT_TRUE(QFileInfo(m_sandbox.SettingsFile()).isDir());
    QDir().rmdir(m_sandbox.SettingsFile());
    EXPECT_TRUE(FolderEntries().isEmpty());
}

}  // namespace

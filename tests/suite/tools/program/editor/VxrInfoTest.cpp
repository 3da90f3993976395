// The program-file record: names, paths, and the bytes it reads and writes.

#include "tools/program/editor/CVxrInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unopenable file yields a marker text, so it cannot be mistaken for an empty one in a
// comparison.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE returns from this helper only; the calling test goes on, with the failure recorded.
// The QFile closes on return, so the bytes can be read back at once.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Googletest builds a new fixture for each test, so no test sees another's files.
class VxrInfoTest : public ::testing::Test
{
protected:
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

TEST_F(VxrInfoTest, PathAndTitleGiveTheDefaultExtensionOnlyToANewBareName)
{
    // Must exist before the records are built: "main" and "prog" are both bare names, and only the
    // one without a file gains ".vxr".
    WriteBytes(Path("main"), "x");
    struct Row {
        const char* given;
        const char* fileName;
    } rows[] = {
        {"prog", "prog.vxr"},     {"main", "main"},  // the file exists
        {"main.TXT", "main.TXT"}, {"old.VXR", "old.VXR"}, {"a.b", "a.b.vxr"},
    };
    for (const Row& row : rows) {
        // A dot alone does not count as an extension: "a.b" becomes "a.b.vxr", while "main.TXT"
        // and "old.VXR" stay as given.
        const CVxrInfo info(Path(row.given), QStringLiteral("proj"));
        EXPECT_EQ(info.fileName, QLatin1String(row.fileName)) << row.given;
        EXPECT_EQ(info.folder, dir.path()) << row.given;
        EXPECT_EQ(info.title, QStringLiteral("proj"));
        EXPECT_FALSE(info.IsNew());
    }
}

TEST_F(VxrInfoTest, ProjectPathKeepsItsFolderAsWrittenAndTakesTheFirstBaseName)
{
    const CVxrInfo project(QStringLiteral("p/axis.test.mcp"));
    EXPECT_EQ(project.title, QStringLiteral("axis"));
    EXPECT_EQ(project.fileName, QStringLiteral("axis.test.mcp"));
    EXPECT_EQ(project.folder, QStringLiteral("p"));
    EXPECT_EQ(CVxrInfo(QStringLiteral("bare.mcp")).folder, QStringLiteral("."));
}

TEST_F(VxrInfoTest, FullPathIsAbsoluteAndSamePathIsExact)
{
    const CVxrInfo relative(QString(), QStringLiteral("a.vxr"), QStringLiteral("sub/../p"));
    EXPECT_EQ(relative.FullPath(), QDir::currentPath() + QStringLiteral("/p/a.vxr"));
    const CVxrInfo fresh = CVxrInfo::NewDocument(QStringLiteral("Edit0"));
    EXPECT_TRUE(fresh.IsNew());
    EXPECT_EQ(fresh.FullPath(), QDir::currentPath() + QStringLiteral("/Edit0"));

    const CVxrInfo saved(QString(), QStringLiteral("a.vxr"), dir.path());
    EXPECT_TRUE(saved.IsSamePath(dir.path() + QStringLiteral("/a.vxr")));
    // The comparison is textual: backslashes or another letter case make a different path, even
    // where the file system would find the same file.
    EXPECT_FALSE(saved.IsSamePath(
        QDir::toNativeSeparators(dir.path()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
        QStringLiteral("\\a.vxr")));
    EXPECT_FALSE(saved.IsSamePath(dir.path() + QStringLiteral("/A.vxr")));
}

TEST_F(VxrInfoTest, ReadsBytesCutAtNulWithCrLfAsOneLineFeed)
{
    // The explicit size drops the literal's own terminator but keeps the embedded NUL and the
    // "after" behind it.
    static const char bytes[] = "#A\r\nx=1\rlone\n\xA0y\r\n\0after";
    WriteBytes(Path("a.vxr"), QByteArray(bytes, sizeof bytes - 1));
    const CVxrInfo info(QString(), QStringLiteral("a.vxr"), dir.path());
    // Only the pair CR LF shrinks to a line feed; the lone CR before "lone" stays, and reading
    // stops at the NUL.
    EXPECT_EQ(info.ReadContent(), QString::fromLatin1("#A\nx=1\rlone\n\xA0y\n"));
    // A null string, not merely an empty one, tells a failed read apart from an empty file.
    EXPECT_TRUE(
        CVxrInfo(QString(), QStringLiteral("missing.vxr"), dir.path()).ReadContent().isNull());
}

TEST_F(VxrInfoTest, WritesCrLfAndLatin1WithQuestionMarksOutsideIt)
{
    const CVxrInfo info(QString(), QStringLiteral("a.vxr"), dir.path());
    const QString text =
        QStringLiteral("#A\n  x=1\n") + QChar(0xA0) + QChar(0x20AC) + QStringLiteral("\nEN");
    ASSERT_TRUE(info.WriteContent(text));
    // U+20AC becomes a single "?", so reading back does not restore it. No line end is added after
    // "EN".
    EXPECT_EQ(FileBytes(Path("a.vxr")), QByteArray("#A\r\n  x=1\r\n\xA0?\r\nEN"));
    EXPECT_EQ(info.ReadContent(),
              QStringLiteral("#A\n  x=1\n") + QChar(0xA0) + QStringLiteral("?\nEN"));
}

TEST_F(VxrInfoTest, AFailedWriteReportsFalseAndLeavesTheOldFile)
{
    // Two ways for the open to fail: the target is itself a folder, or its parent is a plain file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.vxr")));
    WriteBytes(Path("plain"), "not a folder");
    const CVxrInfo aFolder(QString(), QStringLiteral("folder.vxr"), dir.path());
    const CVxrInfo underAFile(QString(), QStringLiteral("a.vxr"), Path("plain"));
    EXPECT_FALSE(aFolder.WriteContent(QStringLiteral("x")));
    EXPECT_FALSE(underAFile.WriteContent(QStringLiteral("x")));
    EXPECT_EQ(FileBytes(Path("plain")), QByteArray("not a folder"));
}

}  // namespace

/*
 * Runs the tervo-check tool as a separate process and checks what its user sees: exit code,
 * standard output and standard error. RunCheck starts the tool in the sample folder and packs the
 * three into a CheckRun. Messages about a program go to standard output with exit code 1, while a
 * missing program or an unusable data folder gives exit code 2. DataFolder makes altered copies of
 * the shipped data for the last test, so the real files stay as they are.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "LanguageTestPaths.h"

namespace {

constexpr int kRunTimeoutMs = 60000;
constexpr int kOversizedBytes = 16 * 1024 * 1024 + 1;  // one byte above the data-file limit

QString ProgramsDir()
{
    return LanguageFixtureDir() + QStringLiteral("/programs");
}

// exitCode keeps -1 when the tool did not start or did not finish in time, and is -2 after a
// crash, so neither can be mistaken for the 0, 1 or 2 that the tests expect from the tool.
struct CheckRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the checker tool on one sample program, with the shipped data files unless told otherwise.
CheckRun RunCheck(const QString& program,
                  const QStringList& options = {QStringLiteral("--data"), ShippedDataDir()})
{
    QProcess process;
    // Programs are named relative to this folder, and the tool repeats the name it was given at
    // the start of a message; an absolute path would make the expected texts depend on the
    // machine.
    process.setWorkingDirectory(ProgramsDir());
    process.start(QString::fromLocal8Bit(qgetenv("TERVO_BUILD_DIR")) +
                      QStringLiteral("/bin/tervo-check"),
                  options + QStringList{program});
    if (!process.waitForFinished(kRunTimeoutMs)) {
        // The killed process is waited for, so that the QProcess is not destroyed while it still
        // runs.
        process.kill();
        process.waitForFinished();
        return CheckRun();
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return CheckRun{-2, QString(), QStringLiteral("crashed")};
    }
    return CheckRun{process.exitCode(), QString::fromLatin1(process.readAllStandardOutput()),
                    QString::fromLatin1(process.readAllStandardError())};
}

// A data folder made of the shipped files, with one of them replaced or removed.
class DataFolder
{
public:
    DataFolder()
    {
        for (const char* name : {"codeset.xml", "controller.xml", "syntax.xml"}) {
            QFile::copy(ShippedDataDir() + QLatin1Char('/') + QLatin1String(name), Path(name));
        }
    }
    QString Path(const char* name = nullptr) const
    {
        return name == nullptr ? folder_.path() : folder_.filePath(QLatin1String(name));
    }
    void Remove(const char* name) const { QFile::remove(Path(name)); }
    void Replace(const char* name, const QString& from) const
    {
        // QFile::copy refuses to overwrite, so the old file has to go first.
        Remove(name);
        QFile::copy(from, Path(name));
    }
    void Write(const char* name, const QByteArray& bytes) const
    {
        Remove(name);
        QFile file(Path(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
    }

private:
    // Deletes the folder when the DataFolder goes out of scope, so the object must outlive each
    // run that uses its path.
    QTemporaryDir folder_;
};

TEST(SamplePrograms, AGoodProgramGivesNoMessages)
{
    const CheckRun run = RunCheck(QStringLiteral("good.vxr"));
    EXPECT_EQ(run.output, QString());
    EXPECT_EQ(run.exitCode, 0);
}

TEST(SamplePrograms, ABadProgramGivesItsGoldenMessages)
{
    QFile golden(ProgramsDir() + QStringLiteral("/bad.golden"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const CheckRun run = RunCheck(QStringLiteral("bad.vxr"));
    EXPECT_EQ(run.output, QString::fromLatin1(golden.readAll()));
    EXPECT_EQ(run.exitCode, 1);
}

TEST(SamplePrograms, AMissingFileIsReported)
{
    EXPECT_EQ(RunCheck(QStringLiteral("no-such-program.vxr")).exitCode, 2);
}

// The lines that once overflowed the checker's stack end in one message each.
TEST(SamplePrograms, DeeplyNestedLinesAreReportedNotCrashedOn)
{
    for (const char* name : {"indexes-5900.vxr", "functions-8000.vxr"}) {
        const QString program = QStringLiteral("../nesting/") + QLatin1String(name);
        const CheckRun run = RunCheck(program);
        // The whole output is compared, so a second message for the same line fails the test; the
        // relative path in the program's name is part of the expected text.
        EXPECT_EQ(run.output, program + QStringLiteral(":1:1: error: too deeply nested\n"))
            << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 1);
    }
}

// What is wrong with the data folder is said once, on standard error, and nothing is checked.
TEST(SamplePrograms, AMissingOrBrokenDataFolderIsReportedAsSuch)
{
    DataFolder missingRules;
    missingRules.Remove("syntax.xml");
    DataFolder brokenCodeSet;
    brokenCodeSet.Write("codeset.xml", "<codeset><operator");
    DataFolder selfNaming;
    selfNaming.Replace("syntax.xml",
                       LanguageFixtureDir() + QStringLiteral("/left-recursive/syntax.xml"));
    DataFolder oversized;
    // One byte over the limit and not XML either; the row below expects the message about the
    // size, so the size has to be judged first.
    oversized.Write("controller.xml", QByteArray(kOversizedBytes, ' '));
    // An unaltered copy: only the --model option in its row is wrong.
    DataFolder noModel;
    const QTemporaryDir empty;
    const struct {
        const char* name;
        QStringList options;
        QString says;
    } rows[] = {
        {"no such folder",
         {QStringLiteral("--data"), empty.filePath(QStringLiteral("none"))},
         QStringLiteral("none: no such folder")},
        {"an empty folder",
         {QStringLiteral("--data"), empty.path()},
         QStringLiteral("controller.xml: cannot be read")},
        {"no rule file",
         {QStringLiteral("--data"), missingRules.Path()},
         QStringLiteral("syntax.xml: cannot be read")},
        {"a broken command set",
         {QStringLiteral("--data"), brokenCodeSet.Path()},
         QStringLiteral("codeset.xml: not well-formed XML at line 1")},
        {"a self-naming rule",
         {QStringLiteral("--data"), selfNaming.Path()},
         QStringLiteral(
             "syntax.xml: Left-recursive rule index: it names itself before taking a token")},
        {"an oversized catalogue",
         {QStringLiteral("--data"), oversized.Path()},
         QStringLiteral("larger than 16 MB")},
        {"an unknown model",
         {QStringLiteral("--data"), noModel.Path(), QStringLiteral("--model"),
          QStringLiteral("XYZ")},
         QStringLiteral("controller.xml: no controller model XYZ")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With the shipped data good.vxr gives no messages and exit code 0, so an exit code of 2
        // here comes from the data folder or the model, not from the program.
        const CheckRun run = RunCheck(QStringLiteral("good.vxr"), row.options);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, QString());
        EXPECT_TRUE(run.errors.contains(row.says)) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Invalid syntax rule")));
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "LanguageTestPaths.h"

namespace {

constexpr int kRunTimeoutMs = 60000;

QString ProgramsDir() { return LanguageFixtureDir() + QStringLiteral("/programs"); }

struct CheckRun {
  int exitCode = -1;
  QString output;
};

// Runs the checker tool on one sample program with the shipped data files.
CheckRun RunCheck(const QString& program) {
  QProcess process;
  process.setWorkingDirectory(ProgramsDir());
  process.start(QString::fromLocal8Bit(qgetenv("TERVO_BUILD_DIR")) + QStringLiteral("/bin/tervo-check"),
                {QStringLiteral("--data"), ShippedDataDir(), program});
  if (!process.waitForFinished(kRunTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return CheckRun();
  }
  return CheckRun{process.exitCode(), QString::fromLatin1(process.readAllStandardOutput())};
}

TEST(SamplePrograms, AGoodProgramGivesNoMessages) {
  const CheckRun run = RunCheck(QStringLiteral("good.vxr"));
  EXPECT_EQ(run.output, QString());
  EXPECT_EQ(run.exitCode, 0);
}

TEST(SamplePrograms, ABadProgramGivesItsGoldenMessages) {
  QFile golden(ProgramsDir() + QStringLiteral("/bad.golden"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  const CheckRun run = RunCheck(QStringLiteral("bad.vxr"));
  EXPECT_EQ(run.output, QString::fromLatin1(golden.readAll()));
  EXPECT_EQ(run.exitCode, 1);
}

TEST(SamplePrograms, AMissingFileIsReported) {
  EXPECT_EQ(RunCheck(QStringLiteral("no-such-program.vxr")).exitCode, 2);
}

}  // namespace

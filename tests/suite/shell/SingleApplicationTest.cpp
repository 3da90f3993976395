// One suite per user: a second start hands its program files to the first and quits, and a
// first instance that was killed does not lock out the next start.

#include <gtest/gtest.h>

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include "shell/platform/SingleApplication.h"

namespace {

constexpr int kWaitMs = 10000;
const QString kProbe = QStringLiteral(SINGLE_INSTANCE_PROBE);

class SingleApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The platform plugin's screen, which Qt never frees, is recognised by its full call
        // stack only; the fast unwinder stops inside Qt's libraries.
        const QString leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
        if (!leakOptions.isEmpty())
            environment.insert(QStringLiteral("LSAN_OPTIONS"), leakOptions + QStringLiteral(":fast_unwind_on_malloc=0"));
    }
    void TearDown() override
    {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }

    QProcess& Start(const QStringList& arguments)
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kProbe, arguments);
        EXPECT_TRUE(process.waitForStarted(kWaitMs));
        return process;
    }

    // Starts a first instance and waits until it serves.
    QProcess& StartFirst()
    {
        QProcess& first = Start({});
        EXPECT_TRUE(WaitForLine(first, QStringLiteral("ready")));
        return first;
    }

    bool WaitForLine(QProcess& process, const QString& line)
    {
        while (!output[&process].contains(line)) {
            if (!process.canReadLine() && !process.waitForReadyRead(kWaitMs))
                return false;
            while (process.canReadLine())
                output[&process].append(QString::fromUtf8(process.readLine()).trimmed());
        }
        return true;
    }

    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> processes;
    std::map<QProcess*, QStringList> output;
};

TEST_F(SingleApplicationTest, SecondStartDeliversItsFilesAndExitsZero)
{
    QProcess& first = StartFirst();
    const QString accented = QString::fromUtf8("/home/j\xc3\xbcrgen/Pr\xc3\xbc" "fstand \xc3\xa9t\xc3\xa9.vxr");
    QProcess& second = Start({QStringLiteral("/tmp/one.vxr"), accented});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitForLine(first, QStringLiteral("/tmp/one.vxr")));
    EXPECT_TRUE(WaitForLine(first, accented));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleApplicationTest, StartAfterTheFirstWasKilledWorks)
{
    QProcess& first = StartFirst();
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(kWaitMs));

    QProcess& next = StartFirst();
    QProcess& second = Start({QStringLiteral("after.vxr")});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitForLine(next, QStringLiteral("after.vxr")));
}

TEST_F(SingleApplicationTest, SilentConnectionGivesNoMessage)
{
    QProcess& first = StartFirst();
    QLocalSocket silent;
    silent.connectToServer(QDir(runtime.path()).filePath(QStringLiteral("TervoSuite.socket")));
    ASSERT_TRUE(silent.waitForConnected(kWaitMs));
    QProcess& second = Start({QStringLiteral("real.vxr")});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_TRUE(WaitForLine(first, QStringLiteral("real.vxr")));
    EXPECT_EQ(output[&first], (QStringList{QStringLiteral("ready"), QStringLiteral("real.vxr")}));
}

TEST(SingleApplication, FirstInstanceSendsNothing)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    static int argc = 1;
    static char name[] = "single-instance";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the program, as the suite keeps its own: Qt's offscreen screen is never
    // freed once an application has been destroyed.
    static SingleApplication* const application = new SingleApplication(argc, argv, QStringLiteral("TervoSuite"));
    EXPECT_FALSE(application->isRunning());
    EXPECT_FALSE(application->sendMessage(QStringLiteral("x.vxr")));
    EXPECT_TRUE(QFile::exists(QDir(runtime.path()).filePath(QStringLiteral("TervoSuite.lock"))));
}

}  // namespace

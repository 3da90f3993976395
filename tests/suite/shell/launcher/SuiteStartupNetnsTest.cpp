// The program's start-up in a settings sandbox and a private network namespace: without the
// service, on a fresh start with it, and the all-users settings file.

#include "support/suite/endtoend/ServiceHostProcess.h"
#include "support/PrivateNetwork.h"

#include "shell/launcher/MainLauncher.h"
#include "shell/launcher/SuiteStartup.h"
#include "shell/platform/SingleApplication.h"
#include "settings/SettingsAccess.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"

#include "shell/containers/DialogToolContainer.h"
#include "framework/ToolKind.h"
#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/ToolEditor.h"

#include "support/suite/framework/EventLoopWait.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// The test program's application object is the suite's own, the first instance of a key
// in a runtime folder of its own.
ProfileSandbox& InstanceSandbox()
{
    // Made on the first call and never deleted, so the folder stays for the application object,
    // which is not deleted either.
    static ProfileSandbox* instanceSandbox = new ProfileSandbox();
    return *instanceSandbox;
}

SingleApplication& Application()
{
    // Function statics are initialised in order, so the sandbox exists before the application
    // places its instance key in the runtime folder.
    static ProfileSandbox* instanceSandbox = &InstanceSandbox();
    // Qt keeps references to argc and argv for the whole life of the application object, so they
    // are static and not locals of one call.
    static int argc = 1;
    static char name[] = "tervo-startup-test";
    static char* argv[] = {name, nullptr};
    static SingleApplication* application =
        new SingleApplication(argc, argv, QStringLiteral("TervoSuite"));
    (void)instanceSandbox;
    return *application;
}

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application is made before the test's own sandbox, so its key belongs to the
        // instance sandbox and outlasts each test.
        Application();
        // TearDown runs after a skip too; its resets do nothing on the pointers that are still
        // null.
        if (!testsupport::InPrivateNetwork()) GTEST_SKIP() << "needs a private network namespace";
        sandbox = std::make_unique<ProfileSandbox>();
    }
    void TearDown() override
    {
        // The launcher is destroyed while its settings sandbox and service still exist. The
        // service comes last, and its destructor waits for the child process to end.
        launcher.reset();
        sandbox.reset();
        service.reset();
    }
    void StartServiceAndSimulator()
    {
        service = std::make_unique<ServiceHostProcess>();
        // Start returns once the host has printed "ready", so the service is reachable when the
        // test goes on. A failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(service->Start());
    }

    std::unique_ptr<ServiceHostProcess> service;

    std::unique_ptr<ProfileSandbox> sandbox;
    std::unique_ptr<MainLauncher> launcher;
};

TEST_F(StartupTest, WithoutTheServiceTellsTheUserAndEndsWithoutSettings)
{
    ModalAnswerer answerer;
    answerer.AnswerWithButton(QStringLiteral("OK"));
    // A value means the program should end with that exit code; an empty optional, as in the fresh
    // start below, means it runs on with the launcher filled in.
    std::optional<int> exitCode = SuiteStartup::Start(Application(), {}, launcher);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
    EXPECT_FALSE(launcher);
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().at(0).className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(answerer.Records().at(0).title, QStringLiteral("TervoSuite"));
    EXPECT_EQ(
        answerer.Records().at(0).text,
        QStringLiteral("Failed to connect to server.  Please make sure Tervo Service is running."));
    EXPECT_FALSE(QFileInfo::exists(sandbox->SettingsFile()));
}

TEST_F(StartupTest, FreshStartWritesTheDefaultProfile)
{
    StartServiceAndSimulator();
    std::optional<int> exitCode = SuiteStartup::Start(Application(), {}, launcher);
    ASSERT_FALSE(exitCode.has_value());
    ASSERT_TRUE(launcher);
    EXPECT_TRUE(launcher->isVisible());
    EXPECT_EQ(launcher->windowTitle(), QStringLiteral("TervoSuite 1.0.3.1059 - Default Profile"));

    QString folder = QDir(sandbox->Root()).filePath(QStringLiteral("home/Documents/TervoSuite"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    SettingsAccess settings;
    // An INI file keeps keys without a group under [General], so either name is accepted. Presence
    // is checked by itself because value() also gives an empty string for a missing key.
    EXPECT_TRUE(settings.contains(QStringLiteral("General/Startup")) ||
                settings.contains(QStringLiteral("Startup")));
    EXPECT_EQ(settings.value(QStringLiteral("Startup")).toString(), QString());
    // From here on keys are relative to the profile: "LastProgram" reads "Default/LastProgram".
    settings.beginGroup(QStringLiteral("Default"));
    EXPECT_EQ(settings.value(QStringLiteral("AutoLoad")).toString(), QStringLiteral("true"));
    EXPECT_EQ(settings.value(QStringLiteral("ToolProperty/DefaultFolder")).toString(), folder);
    // The last program is stored as the folder with a trailing slash, the default folder without
    // one.
    EXPECT_EQ(settings.value(QStringLiteral("LastProgram")).toString(), folder + QLatin1Char('/'));
    EXPECT_EQ(settings.value(QStringLiteral("LastActiveTool")).toString(), QStringLiteral("None"));
    EXPECT_EQ(settings.value(QStringLiteral("ConnectionShowAdvanced")).toString(),
              QStringLiteral("false"));
    for (const char* kind :
         {"Terminal", "Editor", "Viewer", "Scope", "Watch", "Tuner", "Configuration", "Source"}) {
        // For "Terminal" the three keys are "TerminalEnable", "Terminal/ContainerGeometry" and
        // "Terminal/Windows/size"; the first has no slash.
        EXPECT_EQ(settings.value(QLatin1String(kind) + QStringLiteral("Enable")).toString(),
                  QStringLiteral("false"))
            << kind;
        EXPECT_TRUE(settings.contains(QLatin1String(kind) + QStringLiteral("/ContainerGeometry")))
            << kind;
        EXPECT_EQ(settings.value(QLatin1String(kind) + QStringLiteral("/Windows/size")).toInt(), 1)
            << kind;
    }
    // QSettings arrays count from 1, so the only connection is entry 1, while its WindowIndex
    // value is 0.
    EXPECT_EQ(settings.value(QStringLiteral("Connections/size")).toInt(), 1);
    EXPECT_EQ(settings.value(QStringLiteral("Connections/1/WindowIndex")).toInt(), 0);
    EXPECT_EQ(settings.value(QStringLiteral("Connections/1/ConnectId")).toString(), QString());
    EXPECT_EQ(settings.value(QStringLiteral("Connections/1/ConnectDisplay")).toString(),
              QStringLiteral("Disconnected"));
    EXPECT_TRUE(settings.contains(QStringLiteral("LaunchBarGeometry")));
}

TEST_F(StartupTest, AllUsersFileSeedsOnlyAMissingUserFile)
{
    {
        QSettings allUsers(QSettings::IniFormat, QSettings::SystemScope,
                           QStringLiteral("TervoSuite"), QStringLiteral("TervoSuite"));
        allUsers.setValue(QStringLiteral("Lab/AutoLoad"), false);
        allUsers.setValue(QStringLiteral("Startup"), QStringLiteral("Lab"));
        // The values must be in the file before seeding looks for them.
        allUsers.sync();
    }
    SuiteStartup::SeedUserSettings();
    {
        SettingsAccess user;
        EXPECT_EQ(user.value(QStringLiteral("Startup")).toString(), QStringLiteral("Lab"));
        EXPECT_EQ(user.value(QStringLiteral("Lab/AutoLoad")).toString(), QStringLiteral("false"));
        // Now the two files disagree, "Lab" for all users and "Mine" for this one, so a second
        // copy would show.
        user.setValue(QStringLiteral("Startup"), QStringLiteral("Mine"));
        user.sync();
    }
    SuiteStartup::SeedUserSettings();
    SettingsAccess user;
    EXPECT_EQ(user.value(QStringLiteral("Startup")).toString(), QStringLiteral("Mine"));
}

TEST_F(StartupTest, SecondStartHandsItsProgramFilesToTheFirstAndEnds)
{
    StartServiceAndSimulator();
    // This process is the first instance, and its launcher has to be up to receive the files.
    ASSERT_FALSE(SuiteStartup::Start(Application(), {}, launcher).has_value());
    // A separate working folder shows whose folder relative names are resolved against: the
    // expected paths lie in that of the second process.
    QTemporaryDir elsewhere;
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first instance's key lives in its runtime folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       InstanceSandbox().Root() + QStringLiteral("/runtime"));
    // The offscreen platform plugin leaves its screen objects at exit; the exit code is the
    // program's own.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(elsewhere.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(TERVO_SUITE_PROGRAM),
                 {QStringLiteral("a.vxr"), QStringLiteral("x.vxr.txt"), QStringLiteral("B.VXR")});
    // The wait runs this process's events, since the first instance has to take the messages while
    // the second is still running.
    ASSERT_TRUE(WaitWithEvents([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    DialogToolContainer* editors = launcher->Container(ToolKindEditor);
    auto opened = [&] {
        // The cast gives null while no editor is current; the list is then empty and the wait
        // below goes on. Documents that are still new are left out.
        auto* editor = qobject_cast<ToolEditor*>(editors->CurrentTool());
        QStringList documents;
        if (editor)
            for (const CVxrInfo& info : editor->Manager()->ListFiles(false))
                if (!info.IsNew()) documents << info.FullPath();
        return documents;
    };
    EXPECT_TRUE(WaitWithEvents([&] { return opened().size() == 2; }, 20000));
    // Both names keep the order of the command line, and x.vxr.txt is dropped because it does not
    // end in .vxr.
    EXPECT_EQ(opened(), (QStringList{elsewhere.filePath(QStringLiteral("a.vxr")),
                                     elsewhere.filePath(QStringLiteral("B.VXR"))}));
    EXPECT_TRUE(editors->isVisible());
}

TEST(ProgramFilesTest, OnlyProgramFilesAsAbsolutePaths)
{
    QString here = QDir::currentPath();
    // The ending is matched without regard to case. Relative names get the current folder in
    // front, while /tmp/c.Vxr is already absolute and stays as it is.
    EXPECT_EQ(SuiteStartup::ProgramFiles({QStringLiteral("a.vxr"), QStringLiteral("x.vxr.txt"),
                                          QStringLiteral("B.VXR"), QStringLiteral("/tmp/c.Vxr")}),
              (QStringList{here + QStringLiteral("/a.vxr"), here + QStringLiteral("/B.VXR"),
                           QStringLiteral("/tmp/c.Vxr")}));
}

}  // namespace

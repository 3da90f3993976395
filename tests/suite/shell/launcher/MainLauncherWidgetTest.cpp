// The launcher offscreen, with the scripted fake service answering its service check and
// recording tools in its containers: how it fits a small screen, where a new container opens,
// how a profile load styles its buttons, and a profile save that the settings file does not take.

#include "shell/connection/FrameConnect.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/containers/ToolFactory.h"
#include "framework/ToolKind.h"
#include "shell/launcher/MainLauncher.h"
#include "settings/ProfileNames.h"
#include "settings/ToolSettings.h"

#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/RecordingTool.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <iterator>
#include <sys/resource.h>

namespace {

// The page's buttons and the launcher's own, by object name.
const char* const kPageButtons[] = {
    "ToolConnect", "ToolDisc",  "ToolReconnect", "ToolAbort", "ToolTerminal", "ToolEditor",
    "ToolViewer",  "ToolScope", "ToolWatch",     "ToolTuner", "ToolConfig",   "ToolDataSource"};
const char* const kLauncherButtons[] = {"ToolWindowCascade",    "ToolWindowStack",
                                        "ToolWindowSplitStack", "ToolProfileManager",
                                        "ToolSetting",          "ToolHelp"};

std::string Text(const QRect& rect)
{
    // QRect(10, 20, 300, 40) becomes "(10,20 300x40)", so a failed geometry check shows the place
    // and the size together.
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// A full disk, for this process: no file may grow beyond the limit while the object lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The old limit is read before anything changes, because the destructor puts back exactly
        // this value.
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so even an unprivileged
        // process may raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler returns. In the other order a write
        // between the two calls could raise SIGXFSZ with its default action, which ends the
        // process.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// GoogleTest builds a new fixture object for each test, so sandbox, fake service and answerer
// start fresh and already exist when SetUp runs.
class MainLauncherWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    void SetUp() override
    {
        ToolFactory::SetCreator(
            [](int kind, QWidget* parent) { return new RecordingTool(kind, parent); });
        // The ports have to be set before the launcher is built, since MakeLauncher asserts that
        // the service is available right after construction.
        FrameConnect::SetServicePortsForTesting(m_service.TcpPort(), m_service.EventPort());
        MakeLauncher();
    }
    void TearDown() override
    {
        // The launcher goes first, while the fake service still lives. Objects it handed to
        // deleteLater are then deleted by hand, as no event loop runs here to do it, and only
        // after that is the tool creator cleared.
        launcher.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ToolFactory::SetCreator({});
    }

    void MakeLauncher()
    {
        // The old launcher is destroyed before the new one is built. Assigning the result of
        // make_unique alone would construct the second while the first still existed.
        launcher.reset();
        launcher = std::make_unique<MainLauncher>();
        ASSERT_TRUE(launcher->IsServiceAvailable());
        launcher->show();
    }

    QToolButton* Button(const char* name) const
    {
        // The search goes through all descendants and gives null when no button has the name.
        return launcher->findChild<QToolButton*>(QLatin1String(name));
    }

    // Every button lies inside the launcher, and no two overlap.
    void ExpectEveryButtonShown() const
    {
        // Twelve page buttons and six of the launcher's own make eighteen names to check.
        std::vector<const char*> names(std::begin(kPageButtons), std::end(kPageButtons));
        names.insert(names.end(), std::begin(kLauncherButtons), std::end(kLauncherButtons));
        QList<QRect> seen;
        for (const char* name : names) {
            // The current page's buttons, not those of a page behind it.
            QToolButton* button =
                launcher->CurrentPage()->findChild<QToolButton*>(QLatin1String(name));
            // The launcher's own buttons are looked up here when the page has no child of that
            // name.
            if (!button) button = Button(name);
            ASSERT_TRUE(button) << name;
            // A button's own geometry is relative to its parent, which may be a nested widget.
            // Mapping its corner to the launcher puts all rectangles in one coordinate system, so
            // they can be compared with each other and with the launcher's rect.
            const QRect rect(button->mapTo(launcher.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(button->isVisibleTo(launcher.get())) << name;
            EXPECT_TRUE(launcher->rect().contains(rect))
                << name << " " << Text(rect) << " in " << Text(launcher->rect());
            // Each button is compared with those before it, so every pair is tested once. Buttons
            // that only touch pass: x 0 to 9 and x 10 to 19 share no pixel.
            for (const QRect& other : seen)
                EXPECT_FALSE(rect.intersects(other)) << name << " " << Text(rect);
            seen << rect;
        }
    }

    ProfileSandbox m_sandbox;
    testsupport::FakeTervoService m_service;
    ModalAnswerer m_answerer;
    std::unique_ptr<MainLauncher> launcher;
};

TEST_F(MainLauncherWidgetTest, LargeButtonsWrapToFitANarrowScreen)
{
    launcher->Page(0)->SetLargeIcons(true);
    launcher->ApplyLargeIcon(true);
    launcher->OnMinHeight();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A 1366-pixel screen at the least, and here the test screen, which is narrower still.
    EXPECT_LE(launcher->minimumSizeHint().width(), 1366);
    // QRect::right() is the last pixel inside, x + width - 1, so a frame that fills an 800-pixel
    // screen from x 0 has 799 on both sides and still passes.
    EXPECT_LE(launcher->frameGeometry().right(), screen.right());
    ExpectEveryButtonShown();

    // Narrower still: more rows, every button still shown; wide again: back to one row.
    const int oneRowHeight = [&] {
        // The call passes the present height, so a different height afterwards comes from the
        // launcher's own fitting to the new width. It is read right after the resize, without
        // running the event loop, so the fitting has to be finished by then.
        launcher->resize(3000, launcher->height());
        return launcher->height();
    }();
    launcher->resize(420, launcher->height());
    EXPECT_GT(launcher->height(), oneRowHeight);
    ExpectEveryButtonShown();
    launcher->resize(3000, launcher->height());
    EXPECT_EQ(launcher->height(), oneRowHeight);
}

TEST_F(MainLauncherWidgetTest, ANewContainerOpensBesideTheLauncherAndKeepsAPlaceOnceGiven)
{
    launcher->OnStartTool(ToolKindTerminal);
    DialogToolContainer* terminal = launcher->Container(ToolKindTerminal);
    ASSERT_TRUE(terminal->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Frame geometry is used so that window borders and title bars count too, not just the client
    // areas.
    EXPECT_FALSE(terminal->frameGeometry().intersects(launcher->frameGeometry()))
        << Text(terminal->frameGeometry()) << " over " << Text(launcher->frameGeometry());
    EXPECT_TRUE(screen.contains(terminal->frameGeometry())) << Text(terminal->frameGeometry());

    // A container that has a place keeps it.
    terminal->move(300, 5);
    // Hidden and started again, the same container has to come back at (300, 5) and not be placed
    // beside the launcher a second time.
    terminal->hide();
    launcher->OnStartTool(ToolKindTerminal);
    EXPECT_EQ(terminal->pos(), QPoint(300, 5));
}

TEST_F(MainLauncherWidgetTest, AfterAProfileLoadTheLaunchersButtonsAndThePagesFollowThePreference)
{
    for (const bool large : {true, false}) {
        const QString profile = large ? QStringLiteral("Big") : QStringLiteral("Small");
        ToolSettings settings;
        // The two profiles differ in this one setting; the rest keep the defaults of ToolSettings.
        settings.LauncherLargeIcon = large;
        SaveToolSettings(profile, settings);
        SetProfileAutoLoad(profile, false);
    }
    // Large, compact, large covers a change in both directions, whatever style the launcher begins
    // with.
    for (const bool large : {true, false, true}) {
        SCOPED_TRACE(large ? "large" : "compact");
        launcher->OnLoadProfile(large ? QStringLiteral("Big") : QStringLiteral("Small"), {});
        const Qt::ToolButtonStyle style =
            large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
        for (const char* name : kLauncherButtons)
            EXPECT_EQ(Button(name)->toolButtonStyle(), style) << name;
        // One button stands for each page, and pages other than the current one are checked as
        // well.
        for (int page = 0; page < launcher->PageCount(); ++page)
            EXPECT_EQ(launcher->Page(page)
                          ->findChild<QToolButton*>(QStringLiteral("ToolTerminal"))
                          ->toolButtonStyle(),
                      style);
        ExpectEveryButtonShown();
    }
}

TEST_F(MainLauncherWidgetTest, AProfileSaveTheFileDoesNotTakeIsToldOnceAndLosesNothing)
{
    const struct {
        const char* name;
        bool folder;  // a folder in the file's place; else a full disk
    } cases[] = {{"a folder in the file's place", true}, {"a full disk", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own launcher, so the pages and the tool added in the first row are not
        // carried into the second.
        MakeLauncher();
        // The answerer lives through both rows, so warnings are counted from here: if the first
        // row ends with one record, the second has to end with two.
        const int answered = m_answerer.Records().size();
        launcher->OnSaveProfile(QStringLiteral("Lab"));
        ASSERT_EQ(m_answerer.Records().size(), answered);
        // The next save has more to write: two pages more, and a tool.
        launcher->CreatePage(-1, QString(), false);
        launcher->CreatePage(-1, QString(), false);
        launcher->OnStartTool(ToolKindTerminal);
        // Taken after the good save and before the failing one, these bytes are what must survive.
        const QByteArray before = m_sandbox.SettingsBytes();
        if (row.folder) {
            ASSERT_TRUE(QFile::remove(m_sandbox.SettingsFile()));
            ASSERT_TRUE(QDir().mkdir(m_sandbox.SettingsFile()));
        }
        // The answer is queued before the save, because the message box appears while
        // OnSaveProfile is still running.
        m_answerer.AnswerWithButton(QStringLiteral("OK"));
        {
            // The limit is the file's present size, so the larger profile cannot fit. With
            // RLIM_INFINITY the folder row asks for no limit. The inner scope lifts it before the
            // checks and before the settings are written back.
            const FileSizeLimit full(row.folder ? RLIM_INFINITY : rlim_t(before.size()));
            launcher->OnSaveProfile(QStringLiteral("Lab"));
        }
        ASSERT_EQ(m_answerer.Records().size(), answered + 1) << "one warning for the whole save";
        EXPECT_EQ(m_answerer.Records().last().text,
                  QStringLiteral("Unable to save the profile to ") +
                      QDir::toNativeSeparators(m_sandbox.SettingsFile()));
        if (row.folder) {
            EXPECT_TRUE(QFileInfo(m_sandbox.SettingsFile()).isDir());
            // rmdir removes only an empty folder, so this also shows that the save left nothing
            // inside it.
            ASSERT_TRUE(QDir().rmdir(m_sandbox.SettingsFile()));
            m_sandbox.WriteSettings(before);
        } else {
            EXPECT_EQ(m_sandbox.SettingsBytes(), before)
                << "the profile saved before is still whole";
        }
    }
}

}  // namespace

// The Profile Manager and its New Profile dialog as a user sees them, under a virtual display.

#include "shell/dialogs/DialogProfile.h"
#include "shell/dialogs/DialogProfileEdit.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Three profiles; "Lab" starts the program and shows two saved connection tabs.
const QByteArray kProfiles =
    "[General]\nStartup=Lab\n\n"
    "[Bench]\nAutoLoad=true\n\n"
    "[Lab]\nAutoLoad=true\n"
    "Connections\\1\\ConnectId=eth:tcp:127.0.0.2:23\n"
    "Connections\\1\\ConnectDisplay=VXR7040 Four-axis motion controller (127.0.0.2)\n"
    "Connections\\2\\ConnectId=COM3\n"
    "Connections\\2\\ConnectDisplay=VXR1010 Single-axis controller (COM3)\n"
    "Connections\\size=2\n\n"
    "[Line%202]\nAutoLoad=false\n";

// Every test gets its own fixture object, so the constructor has written the profiles into a fresh
// sandbox before the test body builds its dialog.
class ProfileManagerScreenshotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt settles its platform when the application object is built, so this call has to come
        // before EnsureWidgetApplication.
        UseXcbPlatform();
        EnsureWidgetApplication();
    }
    ProfileManagerScreenshotTest() { m_sandbox.WriteSettings(kProfiles); }

    // Shows the dialog, saves its picture under the given name and rejects one that is a single
    // flat colour. A failed ASSERT leaves only this helper, not the test that called it.
    static void Shoot(QWidget* dialog, const char* name)
    {
        dialog->move(60, 60);
        dialog->show();
        // show() only asks for the window; a grab before the window is exposed could catch it
        // unpainted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const QImage image = SaveScreenshot(dialog, QLatin1String(name));
        EXPECT_FALSE(IsFlatImage(image));
        dialog->close();
    }

    ProfileSandbox m_sandbox;
};

TEST_F(ProfileManagerScreenshotTest, ProfileManager)
{
    DialogProfile dialog(QStringLiteral("Lab"), {});
    Shoot(&dialog, "profile-manager");
}

TEST_F(ProfileManagerScreenshotTest, NewProfile)
{
    DialogProfileEdit dialog(DialogProfileEdit::ModeNew, QString());
    // The names go in before Shoot shows the dialog, so that they are in the picture.
    dialog.SetConnectionNames({QStringLiteral("VXR7040 Four-axis motion controller (127.0.0.2)"),
                               QStringLiteral("VXR1010 Single-axis controller (COM3)")});
    Shoot(&dialog, "profile-new");
}

}  // namespace

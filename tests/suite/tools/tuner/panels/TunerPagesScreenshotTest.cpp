// Each page of the Tuner on its own, as the user sees it: the method selection with its help
// page, the four method panels, the test-profile page and the advanced page with the ceramic
// group available and on.

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include "tools/tuner/panels/FormAdvanceSetting.h"
#include "tools/tuner/panels/FormProfileSetting.h"
#include "tools/tuner/panels/TunerCrossover.h"
#include "tools/tuner/panels/TunerFollower.h"
#include "tools/tuner/panels/TunerHome.h"
#include "tools/tuner/panels/TunerIterative.h"
#include "tools/tuner/panels/TunerManual.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Shows a finished page, waits until the window system has exposed it, saves its picture under the
// given name and fails if the picture is flat. The fixture selects the xcb platform and creates
// the application before a test builds a page. Each test brings its page into the wanted state
// first and hands it to Shoot last, one page at a time.
void Shoot(QWidget& page, const char* name)
{
    page.setWindowTitle(QLatin1String(name));
    page.show();
    // A failed ASSERT leaves only Shoot, so a test with several pages still goes on to the next
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Handles the events still queued after the exposure, such as paints, before the picture is
    // taken.
    QApplication::processEvents();
    const QImage picture = SaveScreenshot(&page, QLatin1String(name));
    EXPECT_FALSE(IsFlatImage(picture)) << name;
}

class TunerPagesScreenshotTest : public ::testing::Test
{
protected:
    TunerPagesScreenshotTest()
    {
        // Qt picks its platform plugin when the application object is constructed, so this must
        // come first.
        UseXcbPlatform();
        EnsureWidgetApplication();
    }
    ProfileSandbox sandbox;  // the suite's data files at the source tree's data/
};

TEST_F(TunerPagesScreenshotTest, Home)
{
    TunerHome page;
    page.resize(538, 454);
    Shoot(page, "tuner-home");
}

TEST_F(TunerPagesScreenshotTest, MethodPanels)
{
    ControllerInfo controller;
    controller.maxAxis = 4;
    {
        TunerCrossover page;
        page.SetControllerInfo(controller);
        // Tune is disabled on a new panel; this makes the picture show it ready for use.
        page.SetTuneEnabled(true);
        Shoot(page, "tuner-crossover");
    }
    {
        TunerIterative page;
        page.SetControllerInfo(controller);
        page.SetTuneEnabled(true);
        Shoot(page, "tuner-general");
    }
    {
        TunerFollower page;
        page.SetControllerInfo(controller);
        page.SetTuneEnabled(true);
        Shoot(page, "tuner-follower");
    }
    {
        TunerManual page;
        page.SetControllerInfo(controller);
        page.SetTuneEnabled(true);
        Shoot(page, "tuner-manual");
    }
}

TEST_F(TunerPagesScreenshotTest, SettingsPages)
{
    {
        FormProfileSetting page;
        page.SetRecordTiming(ControllerInfo(), 1000.0, 8000);
        page.SetProfileSetting(TunerProfileSetting());
        Shoot(page, "tuner-profile");
    }
    {
        FormAdvanceSetting page;
        TunerAdvanceSetting setting;
        setting.TM = 1000;
        setting.TL = 5;
        setting.TK = 9;
        setting.NB = 0.5;
        setting.NZ = 1;
        setting.IT = 1;
        // Available and enabled are separate flags that both start false, so both are set to show
        // the group switched on.
        setting.CeramicAvailable = true;
        setting.CeramicEnabled = true;
        setting.CTAvailable = true;
        setting.DS = 20;
        setting.K1 = 6;
        page.SetAdvanceSetting(setting);
        Shoot(page, "tuner-advanced");
    }
}

}  // namespace

// The Tuner window as a user sees it, connected to the simulator: the home page; the plot after
// a Crossover run with its four traces, cursors and labels; the Manual page of a ceramic
// controller with the profile and advanced pages shown; and a run with a loaded overlay.

#include "suite/tools/tuner/live/TunerEndToEndFixture.h"

#include "shell/containers/DialogToolContainer.h"
#include "tools/tuner/panels/FormAdvanceSetting.h"

#include <QGroupBox>
#include <QTemporaryDir>

namespace {

class TunerWindowNetnsScreenshotTest : public TunerEndToEndFixture
{
protected:
    TunerWindowNetnsScreenshotTest() : TunerEndToEndFixture(Display::Screen) {}
};

TEST_F(TunerWindowNetnsScreenshotTest, HomeAndCrossoverResult)
{
    ToolTuner* tuner = Start();
    ASSERT_NE(tuner, nullptr);
    Container()->resize(1000, 760);
    WaitUntil([] { return false; }, 300);
    Screenshot(QStringLiteral("tuner-window-home"));

    Trigger(tuner, "actionCrossover");
    ASSERT_TRUE(PressTune(tuner));
    ASSERT_TRUE(WaitRunEnd(tuner));
    Container()->resize(1000, 900);
    WaitUntil([] { return false; }, 300);
    Screenshot(QStringLiteral("tuner-window-result"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("first.tdf"));
    ChooseFile(path);
    Trigger(tuner, "actionSavePlotData");
    // A second run with other gains, the first loaded over it.
    Trigger(tuner, "actionCrossover");
    ASSERT_TRUE(PressTune(tuner));
    ASSERT_TRUE(WaitRunEnd(tuner));
    ChooseFile(path);
    Trigger(tuner, "actionLoadData");
    WaitUntil([] { return false; }, 300);
    Screenshot(QStringLiteral("tuner-window-overlay"));
}

TEST_F(TunerWindowNetnsScreenshotTest, ManualPageOfACeramicController)
{
    ToolTuner* tuner = Start({QStringLiteral("--revision"), QStringLiteral("2.1.0 cer")});
    ASSERT_NE(tuner, nullptr);
    Trigger(tuner, "actionManual");
    Trigger(tuner, "actionProfileSetting");
    Trigger(tuner, "actionAdvancedSetting");
    if (auto* ceramic = tuner->AdvancePage()->findChild<QGroupBox*>(QStringLiteral("GroupCeramic")))
        ceramic->setChecked(true);
    Container()->resize(1200, 1000);
    WaitUntil([] { return false; }, 500);
    Screenshot(QStringLiteral("tuner-window-manual"));
    EXPECT_TRUE(tuner->FilterRecord().CeramicAvailable);
}

}  // namespace

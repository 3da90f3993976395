// The Tuner end to end: the real service and the simulator in a private network namespace, a
// page connected to the simulator and the Tuner made by its container. A Crossover run plots
// four traces while every tool of the connection is held off the controller, closing during a
// run waits for its end, the Manual page keeps the axis's filter parameters in step with the
// controller, and saved data loads back as an overlay.

#include "suite/tools/tuner/live/TunerEndToEndFixture.h"

#include "client/errors/ErrorText.h"
#include "shell/containers/DialogToolContainer.h"
#include "support/suite/framework/RecordingTool.h"
#include "tools/tuner/panels/TunerManual.h"

#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <QtMath>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>

namespace {

using TunerEndToEndNetnsTest = TunerEndToEndFixture;

TEST_F(TunerEndToEndNetnsTest, CrossoverRunPlotsFourTracesAndHoldsTheConnectionsCommands)
{
    ToolTuner* tuner = Start();
    ASSERT_NE(tuner, nullptr);
    RecordingTool other;
    other.SetClient(Page()->GetClient(), Page()->GetWorker());
    ASSERT_TRUE(other.CmdEnabledFlag());

    Trigger(tuner, "actionCrossover");
    QSignalSpy lock(Page()->GetClient(), &CTervoClient::FireRequestEnableCmd);
    ASSERT_TRUE(PressTune(tuner));
    EXPECT_TRUE(tuner->IsTuning());
    EXPECT_FALSE(other.CmdEnabledFlag());
    ASSERT_TRUE(WaitRunEnd(tuner));
    EXPECT_TRUE(WaitUntil([&] { return other.CmdEnabledFlag(); }));
    // Taken once at the start, given back once at the end.
    ASSERT_EQ(lock.size(), 2);
    EXPECT_FALSE(lock.at(0).at(0).toBool());
    EXPECT_TRUE(lock.at(1).at(0).toBool());

    const QVector<double> rp = Values(tuner, TunerPlotArea::TraceRP);
    ASSERT_FALSE(rp.isEmpty()) << Answerer().Records().size();
    for (int trace = 1; trace < TunerPlotArea::TraceCount; ++trace)
        EXPECT_EQ(Values(tuner, trace).size(), rp.size()) << trace;
    // The step response's command: RP starts at zero and steps out by the profile's step
    // amplitude (and back by it, when the recording lasts that long), nothing else.
    const double amplitude = tuner->findChild<QSpinBox*>(QStringLiteral("SpinStepAmp"))->value();
    EXPECT_EQ(rp.first(), 0.0);
    QVector<double> steps, expected;
    for (int j = 1; j < rp.size(); ++j)
        if (rp[j] != rp[j - 1]) steps << rp[j] - rp[j - 1];
    for (int j = 0; j < qMax(1, steps.size()); ++j)
        expected << (j % 2 == 0 ? amplitude : -amplitude);
    EXPECT_EQ(steps, expected);
    QwtPlot* plot = tuner->PlotArea()->Plot();
    const double upper = plot->axisScaleDiv(QwtPlot::xBottom).upperBound();
    EXPECT_GE(upper, (rp.size() - 1) * tuner->RecordInterval());
    EXPECT_DOUBLE_EQ(tuner->PlotArea()->CursorMarker(TunerPlotArea::FirstTimeCursor)->xValue(), 0);
    EXPECT_DOUBLE_EQ(tuner->PlotArea()->CursorMarker(TunerPlotArea::SecondTimeCursor)->xValue(),
                     upper);
    other.SetClient(nullptr, nullptr);
}

TEST_F(TunerEndToEndNetnsTest, ClosingDuringARunWaitsForItsEnd)
{
    ToolTuner* tuner = Start();
    ASSERT_NE(tuner, nullptr);
    Trigger(tuner, "actionCrossover");
    ASSERT_TRUE(PressTune(tuner));
    ASSERT_TRUE(tuner->IsTuning());
    // The container's close (as when the suite quits) is refused while the run ends.
    EXPECT_FALSE(Container()->close());
    EXPECT_TRUE(Container()->isVisible());
    ASSERT_TRUE(WaitRunEnd(tuner));
    EXPECT_TRUE(Container()->close());
    EXPECT_EQ(tuner->GetViewState(), CTervoTool::ViewHidden);
    // The motor is off and nothing runs.
    EXPECT_TRUE(Ask("MG_BGA\r").contains("0"));
}

TEST_F(TunerEndToEndNetnsTest, ManualPageStopsARunningCrossoverAndReadsTheAxis)
{
    ToolTuner* tuner = Start();
    ASSERT_NE(tuner, nullptr);
    Trigger(tuner, "actionCrossover");
    ASSERT_TRUE(PressTune(tuner));
    ASSERT_TRUE(tuner->IsTuning());
    Simulator().ClearTranscript();
    Trigger(tuner, "actionManual");
    EXPECT_EQ(tuner->CurrentPage(), ToolTuner::PageManual);
    ASSERT_TRUE(WaitRunEnd(tuner));
    EXPECT_TRUE(Simulator().WaitForReceived("MG_TM\r")) << Simulator().Transcript().toStdString();
    EXPECT_TRUE(Simulator().WaitForReceived("LL\r")) << Simulator().Transcript().toStdString();
    EXPECT_DOUBLE_EQ(tuner->FilterRecord().TM, 1000);
}

TEST_F(TunerEndToEndNetnsTest, ChoosingTheShownPageAgainStopsItsRun)
{
    ToolTuner* tuner = Start();
    ASSERT_NE(tuner, nullptr);
    Trigger(tuner, "actionCrossover");
    ASSERT_TRUE(PressTune(tuner));
    ASSERT_TRUE(tuner->IsTuning());
    Trigger(tuner, "actionCrossover");
    EXPECT_EQ(tuner->CurrentPage(), ToolTuner::PageCrossover);
    EXPECT_TRUE(tuner->findChild<QAction*>(QStringLiteral("actionCrossover"))->isChecked());
    EXPECT_TRUE(WaitRunEnd(tuner));
}

TEST_F(TunerEndToEndNetnsTest, AManualRunWritesTheGainTheUserChose)
{
    ToolTuner* tuner = Start();
    ASSERT_NE(tuner, nullptr);
    Trigger(tuner, "actionManual");
    TunerAdvanceSetting gains = tuner->ManualPanel()->Gains();
    gains.KP = 6.375;
    tuner->ManualPanel()->SetGains(gains);
    ASSERT_TRUE(PressTune(tuner));
    ASSERT_TRUE(WaitRunEnd(tuner));
    EXPECT_NEAR(CleanReply(Ask("KPA=?\r"), true, false).toDouble(), 6.375, 0.0005);
    EXPECT_DOUBLE_EQ(tuner->FilterRecord().KP, 6.375);
}

TEST_F(TunerEndToEndNetnsTest, SavedPlotDataLoadsBackAsOverlay)
{
    ToolTuner* tuner = Start();
    ASSERT_NE(tuner, nullptr);
    Trigger(tuner, "actionCrossover");
    ASSERT_TRUE(PressTune(tuner));
    ASSERT_TRUE(WaitRunEnd(tuner));
    ASSERT_FALSE(Values(tuner, TunerPlotArea::TraceRP).isEmpty());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.tdf"));
    ChooseFile(path);
    Trigger(tuner, "actionSavePlotData");
    ChooseFile(path);
    Trigger(tuner, "actionLoadData");
    EXPECT_TRUE(tuner->findChild<QAction*>(QStringLiteral("actionShowOverlay"))->isChecked());
    for (int trace = 0; trace < TunerPlotArea::TraceCount; ++trace) {
        const QVector<double> live = Values(tuner, trace);
        const QVector<double> overlay = Values(tuner, trace, true);
        ASSERT_EQ(overlay.size(), live.size()) << trace;
        for (int i = 0; i < live.size(); ++i)
            EXPECT_NEAR(overlay.at(i), live.at(i), qAbs(live.at(i)) * 1e-5 + 1e-9) << trace;
    }
}

}  // namespace

// The Scope's acquisition against the service and the simulated controller: what Start and
// Stop send, the sample time's odd answers and refusals, and the stops that come by themselves.
#include "tools/scope/ToolScope.h"

#include "client/channel/CTervoClient.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "support/suite/endtoend/ToolFixture.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FormScopePlot.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <vector>

namespace {

const QString kAnalogA = QStringLiteral("MAP_M4:Axis:AxisA:Analog");
constexpr int kMidScale = 32768;

class ScopeAcquisitionTest : public ToolFixture
{
protected:
    // The Scope of the page, with the analog input of axis A dropped on it.
    ToolScope* StartScope(const QStringList& switches = {})
    {
        if (!StartSimulator(switches)) return nullptr;
        auto* scope = StartTool<ToolScope>(ToolKindScope);
        if (scope == nullptr) return nullptr;
        scope->OnAddDataFromMap(Page()->GetConnectionStatus().window, kAnalogA);
        EXPECT_EQ(scope->Plot()->PlotEntries().size(), 1);
        Simulator().ClearTranscript();
        return scope;
    }
    static QPushButton* Button(ToolScope* scope, QDialogButtonBox::StandardButton which)
    {
        return scope->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBoxStart"))->button(which);
    }
    static int Points(ToolScope* scope)
    {
        const QList<CScopePlotCurveInfo*> curves = scope->Plot()->SlotCurves(0);
        return curves.isEmpty() ? 0 : curves[0]->PointsPlotted();
    }
    // The values the first curve holds: live data changes them, a frozen span does not. (Its
    // count of points stays the same once a live window is full, and a curve far off the
    // scale is drawn flat at its edge.)
    static std::vector<double> CurveValues(ToolScope* scope)
    {
        const QList<CScopePlotCurveInfo*> curves = scope->Plot()->SlotCurves(0);
        std::vector<double> values;
        if (curves.isEmpty()) return values;
        for (int i = 0; i < curves[0]->PointsPlotted(); ++i)
            values.push_back(curves[0]->SampleValue(i));
        return values;
    }
};

TEST_F(ScopeAcquisitionTest, StartAsksTheSampleTimeTwiceAndSubscribesStopCancels)
{
    ToolScope* scope = StartScope();
    ASSERT_NE(scope, nullptr);
    QByteArray reply;
    ASSERT_EQ(Page()->GetClient()->SendCommand("TM 500\r", reply), 0);
    Simulator().ClearTranscript();
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    // TM 500 doubles the period of the model's fastest rate (10 at TM 1000).
    EXPECT_TRUE(Simulator().WaitForReceived("DR20\r")) << Simulator().Transcript().toStdString();
    EXPECT_EQ(Simulator().Transcript().count(QStringLiteral("MG_TM")), 2);
    const int window = Page()->GetConnectionStatus().window;
    EXPECT_DOUBLE_EQ(scope->Engine().TimeBase(window), 500.0);
    ASSERT_TRUE(WaitUntil([&] { return Points(scope) > 20; })) << Points(scope);

    Simulator().ClearTranscript();
    Button(scope, QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(scope->IsPlotting());
    EXPECT_TRUE(Simulator().WaitForReceived("DR 0\r")) << Simulator().Transcript().toStdString();
}

struct TmCase {
    const char* switchName;
    const char* switchValue;
    const char* failure;  // box title, empty when the start goes on
};

class ScopeSampleTimeTest : public ScopeAcquisitionTest,
                            public ::testing::WithParamInterface<TmCase>
{};

TEST_P(ScopeSampleTimeTest, OddAnswersAndRefusals)
{
    const TmCase& c = GetParam();
    ToolScope* scope = StartScope({QLatin1String(c.switchName), QLatin1String(c.switchValue)});
    ASSERT_NE(scope, nullptr);
    const QString failure = QLatin1String(c.failure);
    if (!failure.isEmpty()) Answerer().AnswerWithButton(QStringLiteral("OK"));
    Button(scope, QDialogButtonBox::Ok)->click();
    const int window = Page()->GetConnectionStatus().window;
    if (failure.isEmpty()) {
        ASSERT_TRUE(scope->IsPlotting());
        EXPECT_DOUBLE_EQ(scope->Engine().TimeBase(window), 1000.0);
        EXPECT_TRUE(Simulator().WaitForReceived("DR10\r"))
            << Simulator().Transcript().toStdString();
        return;
    }
    ASSERT_FALSE(Answerer().Records().isEmpty());
    EXPECT_EQ(Answerer().Records().last().title, failure);
    // The stop follows by itself and leaves nothing subscribed.
    EXPECT_TRUE(WaitUntil([&] { return !scope->IsPlotting(); }));
    EXPECT_FALSE(Simulator().Transcript().contains(QStringLiteral("DR10\r")) &&
                 !Simulator().Transcript().contains(QStringLiteral("DR 0\r")))
        << Simulator().Transcript().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ScopeSampleTimeTest,
                         ::testing::Values(TmCase{"--reply", "MG_TM= 0.0000", ""},
                                           TmCase{"--reply", "MG_TM=?", "Failed to obtain TM"},
                                           TmCase{"--refuse", "DR",
                                                  "Failed to start data record"}));

TEST_F(ScopeAcquisitionTest, RemovingTheLastSourceOrHidingTheToolStops)
{
    ToolScope* scope = StartScope();
    ASSERT_NE(scope, nullptr);
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    ASSERT_TRUE(Simulator().WaitForReceived("DR10\r"));
    Simulator().ClearTranscript();
    scope->Plot()->RemoveAllSources();
    EXPECT_FALSE(scope->IsPlotting());
    // The subscription goes with it, though no source is left to name its window.
    EXPECT_TRUE(Simulator().WaitForReceived("DR 0\r")) << Simulator().Transcript().toStdString();

    scope->OnAddDataFromMap(Page()->GetConnectionStatus().window, kAnalogA);
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    // Another tab: records are taken, the plot is not refreshed.
    scope->SetViewState(CTervoTool::ViewDocked);
    const int before = Points(scope);
    ASSERT_TRUE(WaitUntil([&] { return scope->Engine().Window(0).Index() > 2000; }));
    EXPECT_EQ(Points(scope), before);
    EXPECT_EQ(scope->Engine().Window(0).Recording(), true);
    Simulator().ClearTranscript();
    scope->SetViewState(CTervoTool::ViewHidden);
    EXPECT_FALSE(scope->IsPlotting());
    EXPECT_TRUE(Simulator().WaitForReceived("DR 0\r")) << Simulator().Transcript().toStdString();
}

TEST_F(ScopeAcquisitionTest, SingleTriggerStopsWithTheCrossingAtTheTriggerLine)
{
    ToolScope* scope = StartScope();
    ASSERT_NE(scope, nullptr);
    scope->findChild<QGroupBox*>(QStringLiteral("GroupTrigger"))->setChecked(true);
    scope->findChild<QComboBox*>(QStringLiteral("ComboMode"))->setCurrentIndex(2);
    // The analog word is unsigned: the sine swings around mid-scale.
    scope->findChild<QDoubleSpinBox*>(QStringLiteral("SpinLevel"))->setValue(kMidScale);
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    const bool stopped = WaitUntil([&] { return !scope->IsPlotting(); }, 20000);
    if (!stopped) {
        const ScopeTriggerSettings trigger = scope->Engine().TriggerSettings();
        const RecordChannelBuffer& shown = scope->Plot()->SlotCurves(0).value(0)->buffer;
        qint64 low = 0, high = 0;
        for (int k = 0; k < shown.count; ++k) {
            low = std::min(low, shown.samples[k].value);
            high = std::max(high, shown.samples[k].value);
        }
        ADD_FAILURE() << "mode " << trigger.mode << " window " << trigger.windowId << " plot "
                      << trigger.plotId << " operand " << trigger.operand.toStdString() << " level "
                      << trigger.level << " samples " << shown.count << " from " << low << " to "
                      << high << " status "
                      << scope->findChild<QLabel*>(QStringLiteral("LabelTriggerStatus"))
                             ->text()
                             .toStdString();
        return;
    }
    EXPECT_TRUE(Simulator().WaitForReceived("DR 0\r"));

    // The frozen span: the sine rises through mid-scale right at the trigger line.
    const QList<CScopePlotCurveInfo*> curves = scope->Plot()->SlotCurves(0);
    ASSERT_EQ(curves.size(), 1);
    const RecordChannelBuffer& samples = curves[0]->buffer;
    const int pretrigger = scope->Engine().Window(0).Pretrigger();
    constexpr int kRecordPeriod = 10;
    bool found = false;
    for (int k = 1; k < samples.count; ++k) {
        const RecordSample& before = samples.samples[k - 1];
        const RecordSample& at = samples.samples[k];
        if (before.value < kMidScale && at.value >= kMidScale && at.time <= pretrigger + 1 &&
            at.time > pretrigger + 1 - kRecordPeriod)
            found = true;
    }
    EXPECT_TRUE(found) << "pretrigger " << pretrigger << ", " << samples.count << " samples";
}

TEST_F(ScopeAcquisitionTest, DroppedRecordsLeaveGapsWhereTheCounterSays)
{
    ToolScope* scope = StartScope({QStringLiteral("--drop-records"), QStringLiteral("10")});
    ASSERT_NE(scope, nullptr);
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    ASSERT_TRUE(WaitUntil([&] { return Points(scope) > 150; })) << Points(scope);
    Button(scope, QDialogButtonBox::Cancel)->click();

    const RecordChannelBuffer& samples = scope->Plot()->SlotCurves(0).value(0)->buffer;
    int steps = 0;
    int gaps = 0;
    for (int k = 1; k < samples.count; ++k) {
        const int step = samples.samples[k].time - samples.samples[k - 1].time;
        ++steps;
        if (step == 20) ++gaps;
        // A busy machine may lose a record of its own now and then: never less than a period.
        EXPECT_EQ(step % 10, 0) << k << ": " << step;
    }
    // About one record in ten is missing: a gap of two periods in place of it.
    EXPECT_GE(gaps, steps / 12);
}

TEST_F(ScopeAcquisitionTest, RepeatShowsSpanAfterSpanAndAnUnreachedLevelFallsBackToLiveData)
{
    ToolScope* scope = StartScope();
    ASSERT_NE(scope, nullptr);
    scope->findChild<QGroupBox*>(QStringLiteral("GroupTrigger"))->setChecked(true);
    scope->findChild<QComboBox*>(QStringLiteral("ComboMode"))->setCurrentIndex(1);
    auto* level = scope->findChild<QDoubleSpinBox*>(QStringLiteral("SpinLevel"));
    level->setValue(kMidScale);
    int triggered = 0;
    QObject::connect(&scope->Engine(), &CRecordDbHolder::FireTriggerStatus, scope,
                     [&triggered](int state) {
                         if (state == TriggerTriggered) ++triggered;
                     });
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    // A 1 Hz sine crosses mid-scale upwards once a second: spans follow one another.
    EXPECT_TRUE(WaitUntil([&] { return triggered >= 2; }, 20000)) << triggered;
    EXPECT_TRUE(scope->IsPlotting());
    Button(scope, QDialogButtonBox::Cancel)->click();

    // Above the sine's peak nothing triggers: after 5000 ms of samples the plot shows live
    // data again, while the trigger stays armed.
    triggered = 0;
    level->setValue(65000.0);
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    auto* status = scope->findChild<QLabel*>(QStringLiteral("LabelTriggerStatus"));
    // The controller's clock runs with the wall clock here (TM 1000).
    QElapsedTimer running;
    running.start();
    ASSERT_TRUE(WaitUntil([&] { return running.elapsed() > 7000; }, 20000));
    const std::vector<double> shown = CurveValues(scope);
    EXPECT_TRUE(WaitUntil([&] { return CurveValues(scope) != shown && Points(scope) > 0; }));
    EXPECT_EQ(status->text(), QStringLiteral("Armed"));
    EXPECT_EQ(triggered, 0);
}

TEST_F(ScopeAcquisitionTest, AConnectionWithoutDataRecordsIsNotSubscribed)
{
    ToolScope* scope = StartScope();
    ASSERT_NE(scope, nullptr);
    // The launcher's answer for a page connected with "-droff".
    QObject::disconnect(Container(), &DialogToolContainer::FireRequestCmdChannel, nullptr, nullptr);
    QObject::connect(Container(), &DialogToolContainer::FireRequestCmdChannel, Container(),
                     [this](CTervoTool* tool, QList<int>) {
                         ChannelRecord record = Page()->GetChannelRecord();
                         record.status.dataRecords = 0;
                         tool->ApplyCommandChannels({record});
                     });
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    QElapsedTimer running;
    running.start();
    ASSERT_TRUE(WaitUntil([&] { return running.elapsed() > 1000; }));
    EXPECT_EQ(Points(scope), 0);
    Button(scope, QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(scope->IsPlotting());
    // Neither the sample time nor a subscription was asked, nor a cancellation sent.
    EXPECT_FALSE(Simulator().Transcript().contains(QStringLiteral("MG_TM")))
        << Simulator().Transcript().toStdString();
    EXPECT_FALSE(Simulator().Transcript().contains(QStringLiteral("DR")))
        << Simulator().Transcript().toStdString();
}

}  // namespace

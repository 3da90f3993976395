// The method panels' runs, driven offscreen with a real client and transfer worker, through the
// real service to the simulated controller on its servo axes (both in this process, in a private
// network namespace): the gains a run shows are the controller's, the traces are the recording,
// and the user's program is where it was afterwards.

#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "support/service/ServiceFixture.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"
#include "tools/tuner/panels/TunerCrossover.h"
#include "tools/tuner/panels/TunerFollower.h"
#include "tools/tuner/panels/TunerIterative.h"
#include "tools/tuner/panels/TunerManual.h"
#include "tools/tuner/run/TunerReplies.h"

namespace {

using namespace tervo;

constexpr int kRunLimitMs = 120000;
// Controller time runs this many times the clock's, so that the searches take seconds.
constexpr std::uint32_t kTimeScale = 8;
const QByteArray kUserProgram = "#USER\rMG \"mine\"\rJP#USER,_BGA=1\rEN\r";

class TunerRunsNetnsTest : public simservice::EthernetServiceTest
{
protected:
    TunerRunsNetnsTest() { EnsureWidgetApplication(); }

    void SetUp() override
    {
        ctlsim::SimBehaviour behaviour;
        behaviour.TimeScale = kTimeScale;
        controller.SetBehaviour(behaviour);
        simservice::EthernetServiceTest::SetUp();
        if (!ethernet) return;
        controller.Transfers().SetProgram(kUserProgram.toStdString());
        QString text;
        ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), CLIENT_TCP_PORT, text), 0);
        ASSERT_EQ(client.OpenDevice(QString::fromLatin1(simservice::kTcpDevice), text), 0)
            << text.toStdString();
        const ctlsim::SimModel& model = controller.GetModel();
        info.flag = controller.GetIdentity().ModelId;
        info.maxAxis = model.MaxAxis;
        info.maxProgLine = model.MaxProgLine;
        info.maxProgCol = model.MaxProgCol;
        info.rcPower2 = model.RcPower2;
        info.rcNOffset = model.RcNOffset;
        profile.RecordCount = 200;
        profile.RCRate = 2;
    }
    void TearDown() override
    {
        client.Disconnect();
        simservice::EthernetServiceTest::TearDown();
    }

    void Attach(TunerPanel& panel)
    {
        panel.SetControllerInfo(info);
        QObject::connect(&panel, &TunerPanel::FireStartTuning, &panel,
                         [this, &panel] { panel.BeginSession(profile, &client, &worker); });
        panel.SetTuneEnabled(true);
        stopped = std::make_unique<QSignalSpy>(&panel, &TunerPanel::FireStopTuning);
    }
    static QPushButton* Button(TunerPanel& panel, QDialogButtonBox::StandardButton which)
    {
        return panel.findChild<QDialogButtonBox*>(QStringLiteral("ButtonOperation"))->button(which);
    }
    bool WaitForStops(int count)
    {
        return WaitWithEvents([&] { return stopped->count() >= count; }, kRunLimitMs);
    }
    double Value(const char* command)
    {
        QByteArray reply;
        EXPECT_EQ(client.SendCommand(QByteArray(command), reply), 0) << command;
        return ReplyToDouble(reply);
    }
    void ExpectProgramRestored()
    {
        QByteArray uploaded;
        ASSERT_EQ(client.UploadProgram(uploaded), 0);
        EXPECT_EQ(uploaded, QByteArray(kUserProgram).replace('\r', '\n'));
    }
    template <class T>
    static T* Find(QWidget& panel, const char* name)
    {
        return panel.findChild<T*>(QLatin1String(name));
    }
    static void SetRanges(QWidget& panel, const std::vector<std::pair<const char*, double>>& rows)
    {
        for (const auto& row : rows)
            Find<QDoubleSpinBox>(panel, row.first)->setValue(row.second);
    }

    QApplication* application = EnsureWidgetApplication();  // before the client's timers
    ProfileSandbox sandbox;  // the preferences: the program is backed up and restored
    CTervoClient client;
    CProcCommand worker;
    ModalAnswerer modals;
    ControllerInfo info;
    TunerProfileSetting profile;
    std::unique_ptr<QSignalSpy> stopped;
};

TEST_F(TunerRunsNetnsTest, CrossoverShowsTheControllersGainsAndRecordsTheStep)
{
    REQUIRE_PRIVATE_NETWORK();
    TunerCrossover panel;
    Attach(panel);
    Find<QDoubleSpinBox>(panel, "SpinMagnitude")->setValue(1.0);
    Find<QSpinBox>(panel, "SpinDuration")->setValue(50);
    QSignalSpy dataReady(&panel, &TunerPanel::FireNewDataReady);
    Button(panel, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(WaitForStops(1));
    EXPECT_TRUE(modals.Records().isEmpty());
    ASSERT_EQ(dataReady.count(), 1);

    const double kp = Find<QDoubleSpinBox>(panel, "SpinKP")->value();
    const double kd = Find<QDoubleSpinBox>(panel, "SpinKD")->value();
    const double ki = Find<QDoubleSpinBox>(panel, "SpinKI")->value();
    EXPECT_NEAR(kp, Value("KPA=?\r"), 0.0005);
    EXPECT_NEAR(kd, Value("KDA=?\r"), 0.0005);
    EXPECT_NEAR(ki, Value("KIA=?\r"), 0.0005);
    EXPECT_NEAR(kp, 48.0, 4.8);
    EXPECT_NEAR(kd, 563.3, 56.3);
    EXPECT_NEAR(ki, 0.815, 0.0815);

    QList<qint32> rp, tp, te;
    QList<double> tt;
    panel.GetTuningData(rp, tp, te, tt);
    ASSERT_EQ(rp.size(), profile.RecordCount);
    ASSERT_EQ(tp.size(), profile.RecordCount);
    ASSERT_EQ(te.size(), profile.RecordCount);
    ASSERT_EQ(tt.size(), profile.RecordCount);
    QList<int> changes;
    for (int j = 1; j < rp.size(); ++j)
        if (rp[j] != rp[j - 1]) changes << j;
    // From zero out by the step amplitude and back by it.
    EXPECT_EQ(rp.first(), 0);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(rp[changes[0]] - rp[changes[0] - 1], static_cast<qint32>(profile.StepAmp));
    EXPECT_EQ(rp[changes[1]] - rp[changes[1] - 1], -static_cast<qint32>(profile.StepAmp));
    EXPECT_EQ(Value("MG_MOA\r"), 0);  // a normal run leaves the servo on
    ExpectProgramRestored();
}

TEST_F(TunerRunsNetnsTest, SearchesEndWithTheirGainsShown)
{
    REQUIRE_PRIVATE_NETWORK();
    TunerIterative iterative;
    Attach(iterative);
    Find<QComboBox>(iterative, "ComboProfile")->setCurrentIndex(4);
    SetRanges(iterative, {{"SpinKDMin", 400},
                          {"SpinKDMax", 600},
                          {"SpinKDInc", 100},
                          {"SpinKPMin", 0},
                          {"SpinKPMax", 1000},
                          {"SpinKPInc", 30},
                          {"SpinKIMin", 0},
                          {"SpinKIMax", 4},
                          {"SpinKIInc", 0.5}});
    Button(iterative, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(WaitForStops(1));
    // No "Tuning Result" box: the search ended with its result 1 (the restored program has
    // cleared its variables since).
    EXPECT_TRUE(modals.Records().isEmpty());
    EXPECT_EQ(Find<QLabel>(iterative, "LabelCurKD")->text().toDouble(), Value("KDA=?\r"));
    EXPECT_GE(Find<QLabel>(iterative, "LabelCurKD")->text().toDouble(), 400);

    TunerFollower follower;
    Attach(follower);
    Find<QComboBox>(follower, "ComboProfile")->setCurrentIndex(4);
    Find<QSpinBox>(follower, "SpinDistance")->setValue(1000);
    Find<QSpinBox>(follower, "SpinFrequency")->setValue(10);
    SetRanges(follower, {{"SpinKDMin", 400},
                         {"SpinKDMax", 600},
                         {"SpinKDInc", 100},
                         {"SpinKPMin", 30},
                         {"SpinKPMax", 60},
                         {"SpinKPInc", 15},
                         {"SpinKIMin", 0},
                         {"SpinKIMax", 1},
                         {"SpinKIInc", 0.5}});
    Button(follower, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(WaitForStops(1));
    EXPECT_TRUE(modals.Records().isEmpty());
    EXPECT_EQ(Find<QLabel>(follower, "LabelCurKP")->text().toDouble(), Value("KPA=?\r"));
    // The best error lies within the curve's radius (half the magnitude).
    const double bestError = Find<QLabel>(follower, "LabelBestError")->text().toDouble();
    EXPECT_GT(bestError, 0);
    EXPECT_LT(bestError, 500);
    ExpectProgramRestored();
}

TEST_F(TunerRunsNetnsTest, StopDuringTheTuningProgramLeavesTheMotorOffAndTheProgramBack)
{
    REQUIRE_PRIVATE_NETWORK();
    // Controller time at the clock's pace: the stop comes early in the search, and a busy
    // machine still keeps up with it.
    controller.SetBehaviour(ctlsim::SimBehaviour());
    TunerIterative panel;  // a search long enough to be stopped in the middle
    Attach(panel);
    Button(panel, QDialogButtonBox::Ok)->click();
    QPushButton* cancel = Button(panel, QDialogButtonBox::Cancel);
    // The tuning program runs once Cancel is back after its download.
    ASSERT_TRUE(WaitWithEvents(
        [&] {
            return cancel->isEnabled() && !panel.IsTransferRunning() && Value("REZZ=\r") == 0 &&
                   Find<QLabel>(panel, "LabelCurKD")->text() != QStringLiteral("64");
        },
        kRunLimitMs));
    cancel->click();
    ASSERT_TRUE(WaitForStops(1));
    EXPECT_EQ(Value("MG_MOA\r"), 1);
    ExpectProgramRestored();
}

TEST_F(TunerRunsNetnsTest, ManualLoopRunsAgainUntilCancel)
{
    REQUIRE_PRIVATE_NETWORK();
    TunerManual panel;
    Attach(panel);
    Find<QCheckBox>(panel, "CheckLoop")->setChecked(true);
    QSignalSpy dataReady(&panel, &TunerPanel::FireNewDataReady);
    Button(panel, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(WaitForStops(2));
    EXPECT_GE(dataReady.count(), 2);
    // Cancel is there while a move is recorded.
    QPushButton* cancel = Button(panel, QDialogButtonBox::Cancel);
    ASSERT_TRUE(WaitWithEvents([&] { return cancel->isEnabled(); }, kRunLimitMs));
    cancel->click();
    EXPECT_FALSE(Find<QCheckBox>(panel, "CheckLoop")->isChecked());
    ASSERT_TRUE(WaitWithEvents([&] { return !panel.IsRunActive(); }, kRunLimitMs));
    const int runs = stopped->count();
    RunEventsFor(1500);
    EXPECT_EQ(stopped->count(), runs);
    EXPECT_TRUE(modals.Records().isEmpty());
    ExpectProgramRestored();
}

}  // namespace

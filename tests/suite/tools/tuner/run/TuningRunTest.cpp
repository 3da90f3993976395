// The tuning runs of the method panels against the scripted fake service: the commands of each
// step in order, the result codes and their boxes, the array-space check, the test moves, the
// stops, and where the four methods differ.

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

#include "TuningRunFixture.h"
#include "settings/ToolSettings.h"
#include "tools/tuner/panels/TunerCrossover.h"
#include "tools/tuner/panels/TunerFollower.h"
#include "tools/tuner/panels/TunerIterative.h"
#include "tools/tuner/panels/TunerManual.h"
#include "tools/tuner/program/TuningProgramBuilder.h"

namespace {

using Log = QList<QByteArray>;

// CommandLog leaves out the program lines of a download, so this closing backslash is its visible
// mark. Counting it in a log counts the completed downloads.
const QByteArray kDownloadEnd = QByteArrayLiteral("\\");

Log Concat(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts)
        all += part;
    return all;
}

// Each logged run opens with these six commands. The answer to the last one decides whether it
// goes on: ArraySpaceCheck expects nothing after them when the space is too small.
const Log kStart = {"RC0\r", "DA A_[]\r", "DA B_[]\r", "DA C_[]\r", "DA D_[]\r", "MG_DM\r"};
// What a download looks like in the log. The "H " in front is the mode letter that CommandLog adds
// to a request not sent in mode 'B'; the program's own lines, mode 'F', would stand between the
// two entries.
const Log kDownload = {"H ST\r", kDownloadEnd};

class TuningRunTest : public TuningRunFixture
{
protected:
    // Goes through the combo box as a user would, so call it after Attach and before Tune. In
    // these tests index 0 records a template move, 3 runs the user's own program and 4 makes no
    // test move.
    void SetProfileIndex(QWidget& panel, int index)
    {
        panel.findChild<QComboBox*>(QStringLiteral("ComboProfile"))->setCurrentIndex(index);
    }
    // The commands after the first one equal to `command`.
    Log After(const QByteArray& command, int from = 0) const
    {
        const Log log = CommandLog();
        const int at = log.indexOf(command, from);
        // A command that was not found gives an empty log, so a comparison with an expected tail
        // fails instead of matching by accident.
        return at < 0 ? Log() : log.mid(at + 1);
    }
    // Used as the failure message where no box is expected, so that a failing run names the boxes
    // that did appear.
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const ModalAnswerer::Record& record : modals.Records())
            texts << record.text;
        return texts;
    }
};

TEST_F(TuningRunTest, CrossoverHappyPath)
{
    TunerCrossover panel;
    Attach(panel);
    QSignalSpy tunePrograms(&panel, &TunerPanel::FireDebugTuneProgram);
    ASSERT_TRUE(RunToEnd(panel));

    // The order matters throughout. The user's program is uploaded before the first download
    // overwrites it, REZZ is reset before XQ so that an old result cannot be taken for the new
    // one, and the arrays are dimensioned only once the gains are read. Three downloads follow one
    // another: the tuning program, the template move and the user's program.
    const Log expected = Concat({
        kStart,
        {"D UL\r", "ST\r", "MG_MOA\r", "SHA\r"},
        kDownload,
        {"REZZ=0\r", "XQ\r", "REZZ=\r", "KDA=?\r", "KPA=?\r", "KIA=?\r", "ST\r", "XQ#clean\r"},
        {"DM A_[10]\r", "DM B_[10]\r", "DM C_[10]\r", "DM D_[10]\r", "DPA=0\r"},
        kDownload,
        {"RA A_[],B_[],C_[],D_[]\r", "RD _RPA,_TPA,_TEA,_TTA\r", "RC 1,10\r", "XQ\r", "RC?\r",
         "MG_RD\r", "H QU A_[]\r", "H QU B_[]\r", "H QU C_[]\r", "H QU D_[]\r"},
        {"ST\r", "RC0\r", "DA A_[]\r", "DA B_[]\r", "DA C_[]\r", "DA D_[]\r"},
        {"ST\r", "MG_BGA\r", "SHA\r", "XQ#clean\r"},
        kDownload,  // the user's program back
    });
    // Whole logs are compared, so one extra poll would fail. The fixture answers REZZ= with 1 and
    // RC? with 0 at once, which is why each of them appears a single time.
    EXPECT_EQ(CommandLog(), expected);
    EXPECT_TRUE(modals.Records().isEmpty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataReady->count(), 1);
    ASSERT_EQ(tunePrograms.count(), 1);
    EXPECT_TRUE(tunePrograms.at(0).at(0).toString().contains(QStringLiteral("REZZ")));

    EXPECT_DOUBLE_EQ(panel.findChild<QDoubleSpinBox*>(QStringLiteral("SpinKD"))->value(), 64.5);
    EXPECT_DOUBLE_EQ(panel.findChild<QDoubleSpinBox*>(QStringLiteral("SpinKP"))->value(), 6.25);
    QList<qint32> rp, tp, te;
    QList<double> tt;
    panel.GetTuningData(rp, tp, te, tt);
    // The arrays are dimensioned for 10 elements, but the traces take their length from the reply:
    // "0.0000" and "40.0000" give two samples. A_ to D_ arrive as rp, tp, te and tt.
    EXPECT_EQ(rp, (QList<qint32>{0, 40}));
    EXPECT_EQ(tp, (QList<qint32>{0, 38}));
    EXPECT_EQ(te, (QList<qint32>{0, 2}));
    ASSERT_EQ(tt.size(), 2);
    EXPECT_DOUBLE_EQ(tt[1], 32767 / 3276.7);  // full-scale torque: 10 V
    EXPECT_TRUE(Button(panel, QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(Button(panel, QDialogButtonBox::Cancel)->isEnabled());
}

TEST_F(TuningRunTest, AutocrossoverShowsTheFrequencyFoundAndKeepsItsGroupOff)
{
    TunerCrossover panel;
    Attach(panel);
    SetProfileIndex(panel, 4);
    panel.findChild<QCheckBox*>(QStringLiteral("CheckAutoTurne"))->setChecked(true);
    Answer("CF=\r", "1884.9556\r\n:");  // 300 Hz in radians a second
    QSignalSpy tunePrograms(&panel, &TunerPanel::FireDebugTuneProgram);
    ASSERT_TRUE(RunToEnd(panel));
    // The crossover frequency is read directly after the three gains. The controller's figure is
    // in radians a second: 1884.9556 / (2 * pi) = 300 Hz, which the slider holds in tenths, hence
    // 3000.
    EXPECT_EQ(CommandLog().indexOf("CF=\r"), CommandLog().indexOf("KIA=?\r") + 1);
    EXPECT_EQ(panel.findChild<QSlider*>(QStringLiteral("SliderResponse"))->value(), 3000);
    EXPECT_DOUBLE_EQ(panel.findChild<QDoubleSpinBox*>(QStringLiteral("SpinResponse"))->value(),
                     300.0);
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("GroupSystem"))->isEnabled());
    ASSERT_EQ(tunePrograms.count(), 1);
    // The program sent must differ from the one built with default options for the same profile;
    // otherwise the check box would have had no effect on it.
    EXPECT_NE(tunePrograms.at(0).at(0).toString(),
              TuningProgramBuilder::BuildCrossover({}, profile));
}

TEST_F(TuningRunTest, WithoutTheRestorePreferenceNothingIsBackedUp)
{
    ToolSettings preferences = LoadToolSettings(QString());
    // Saved before the panel exists, so the preference is in place whether it is read at
    // construction or at the start of the run.
    preferences.TunerRestore = false;
    SaveToolSettings(QString(), preferences);
    TunerCrossover panel;
    Attach(panel);
    SetProfileIndex(panel, 4);
    ASSERT_TRUE(RunToEnd(panel));
    const Log log = CommandLog();
    EXPECT_FALSE(log.contains("D UL\r"));
    EXPECT_EQ(log.count(kDownloadEnd), 1);  // the tuning program only
    // With the preference on, the download of the user's program would come after SHA. Here
    // switching the servo back on is the run's last act.
    EXPECT_EQ(log.last(), QByteArray("SHA\r"));
}

TEST_F(TuningRunTest, NoTestMoveFinishesWithoutRecording)
{
    TunerCrossover panel;
    Attach(panel);
    SetProfileIndex(panel, 4);
    ASSERT_TRUE(RunToEnd(panel));
    const Log log = CommandLog();
    EXPECT_FALSE(log.contains("DM A_[10]\r"));
    EXPECT_FALSE(log.contains("RA A_[],B_[],C_[],D_[]\r"));
    // Data is announced only for a recorded move, so a run that tunes successfully can still end
    // without FireNewDataReady.
    EXPECT_EQ(dataReady->count(), 0);
    // The finish: the motor stays on, no template move to clean up after, the program back.
    EXPECT_EQ(After("XQ#clean\r"), Concat({{"ST\r", "MG_BGA\r", "SHA\r"}, kDownload}));
}

TEST_F(TuningRunTest, FailedResultsShowTheirBoxAndSwitchTheMotorOff)
{
    // REZZ is the tuning program's result code: the fixture's 1 means success, and 0 elsewhere
    // keeps the run polling. Code 2 has a meaning for the crossover method alone, so the iterative
    // panel reports the same reply as an invalid code.
    const struct {
        const char* rezz;
        bool crossover;
        const char* text;
    } rows[] = {
        {"3.0000\r\n:", true, "No motion from the axis"},
        {"2.0000\r\n:", true, "Desired crossover frequency has resulted in a number out of range"},
        {"7.0000\r\n:", true, "Invalid result code: 7"},
        {"2.0000\r\n:", false, "Invalid result code: 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Answer("REZZ=\r", row.rezz);
        std::unique_ptr<TunerPanel> panel;
        if (row.crossover)
            panel = std::make_unique<TunerCrossover>();
        else
            panel = std::make_unique<TunerIterative>();
        Attach(*panel);
        // The service and its log are shared by all rows, so each row looks only at what was sent
        // from here on. The box records pile up likewise, which is why the checks below read the
        // last one.
        const int before = CommandLog().size();
        // The answer has to be queued before the run starts, because the box opens while RunToEnd
        // is still waiting.
        modals.AnswerWithButton(QStringLiteral("OK"));
        ASSERT_TRUE(RunToEnd(*panel));
        ASSERT_FALSE(modals.Records().isEmpty());
        EXPECT_EQ(modals.Records().last().title, QStringLiteral("Tuning Result"));
        EXPECT_EQ(modals.Records().last().text, QLatin1String(row.text));
        const Log log = CommandLog().mid(before);
        EXPECT_FALSE(log.contains("DM A_[10]\r"));
        const int finish = log.lastIndexOf("MG_BGA\r");
        ASSERT_GE(finish, 0);
        // A failed result ends with MOA where a good one ends with SHA: the motor is left off. The
        // cleanup and the user's program still follow.
        EXPECT_EQ(log.mid(finish + 1), Concat({{"MOA\r", "XQ#clean\r"}, kDownload}));
    }
}

TEST_F(TuningRunTest, ArraySpaceCheck)
{
    TunerCrossover panel;
    Attach(panel);
    SetProfileIndex(panel, 4);
    // Four arrays of 10 elements need 40. Exactly 40 is enough and 39 is not, and the check
    // applies even though profile 4 makes no test move and so never dimensions the arrays.
    Answer("MG_DM\r", "40.0000\r\n:");
    ASSERT_TRUE(RunToEnd(panel));
    EXPECT_TRUE(modals.Records().isEmpty());
    EXPECT_TRUE(CommandLog().contains("REZZ=0\r"));

    Answer("MG_DM\r", "39.0000\r\n:");
    modals.AnswerWithButton(QStringLiteral("OK"));
    const int before = CommandLog().size();
    ASSERT_TRUE(RunToEnd(panel));
    ASSERT_EQ(modals.Records().size(), 1);
    EXPECT_EQ(modals.Records()[0].title, QStringLiteral("Start Tuning"));
    EXPECT_EQ(modals.Records()[0].text,
              QStringLiteral("Insufficient array spaces.  Require = 40 Available = 39"));
    // A run refused for space stops right after the question. Nothing was uploaded or changed by a
    // download, so there is no restore and no motor command, yet FireStopTuning is still emitted.
    EXPECT_EQ(CommandLog().mid(before), kStart);

    // An unanswerable space question, ignored: the space reads as 0.
    Answer("MG_DM\r", "", -503);
    // Two boxes come in this run, answered in the order queued: first the question about the
    // unreadable size, then the refusal that follows from taking it as 0. With the one from the
    // run before, that makes three records.
    modals.AnswerWithButton(QStringLiteral("Ignore"));
    modals.AnswerWithButton(QStringLiteral("OK"));
    ASSERT_TRUE(RunToEnd(panel));
    ASSERT_EQ(modals.Records().size(), 3);
    EXPECT_TRUE(modals.Records()[1].text.startsWith(
        QStringLiteral("Unable to identify available array size:")));
    EXPECT_EQ(modals.Records()[1].buttons,
              (QStringList{QStringLiteral("Abort"), QStringLiteral("Ignore")}));
    EXPECT_EQ(modals.Records()[2].text,
              QStringLiteral("Insufficient array spaces.  Require = 40 Available = 0"));
}

TEST_F(TuningRunTest, TestMoveStartAndRecordSources)
{
    TunerCrossover panel;
    Attach(panel);
    // XQ without a file of its own downloads the user's program, started at the label.
    SetProfileIndex(panel, 3);
    // The change takes effect although the panel is already attached, because the lambda in Attach
    // hands the profile to BeginSession at each Tune click.
    profile.XQLabel = QStringLiteral("Move1");
    QSignalSpy motionPrograms(&panel, &TunerPanel::FireDebugMotionProgram);
    ASSERT_TRUE(RunToEnd(panel));
    EXPECT_TRUE(CommandLog().contains("XQ #Move1\r"));
    ASSERT_EQ(motionPrograms.count(), 1);
    EXPECT_TRUE(motionPrograms.at(0).at(0).toString().startsWith(QStringLiteral("#USER")));

    profile.XQLabel = QStringLiteral("END;BG");  // the label ends at its first non-name character
    int before = CommandLog().size();
    ASSERT_TRUE(RunToEnd(panel));
    EXPECT_TRUE(CommandLog().mid(before).contains("XQ #END\r"));

    profile.XQLabel.clear();
    before = CommandLog().size();
    ASSERT_TRUE(RunToEnd(panel));
    // An empty label starts the program from its top with a plain XQ, the same command that starts
    // the tuning program. "XQ#clean" is a separate log entry and does not count here.
    EXPECT_EQ(CommandLog().mid(before).count("XQ\r"), 2);  // the tuning program and the move

    // Index 2 selects axis C, and its letter must reach the recording sources, the position reset
    // and the motion question alike. One left at A would record or wait for the wrong axis.
    panel.findChild<QComboBox*>(QStringLiteral("ComboAxis"))->setCurrentIndex(2);
    Answer("KDC=?\r", "1.0000\r\n:");
    before = CommandLog().size();
    ASSERT_TRUE(RunToEnd(panel));
    const Log axisC = CommandLog().mid(before);
    EXPECT_TRUE(axisC.contains("RD _RPC,_TPC,_TEC,_TTC\r"));
    EXPECT_TRUE(axisC.contains("DPC=0\r"));
    EXPECT_TRUE(axisC.contains("MG_BGC\r"));
}

TEST_F(TuningRunTest, RefusedTuningProgramEndsTheRunWithTheServoOn)
{
    TunerCrossover panel;
    Attach(panel);
    device.RefuseRequest(2, -10);  // the controller refuses the program's first line
    modals.AnswerWithButton(QStringLiteral("OK"));
    modals.AnswerWithButton(QStringLiteral("OK"));
    ASSERT_TRUE(RunToEnd(panel));
    // Only the first box is checked, and two answers are queued so that a second one would not
    // hold up the run.
    ASSERT_GE(modals.Records().size(), 1);
    EXPECT_EQ(modals.Records()[0].title, QStringLiteral("Downloading Tuning Program"));
    const Log log = CommandLog();
    EXPECT_FALSE(log.contains("REZZ=0\r"));
    // A failed step is no failed result: the finish leaves the servo on.
    const int finish = log.indexOf("MG_BGA\r");
    ASSERT_GE(finish, 0);
    EXPECT_EQ(log.mid(finish + 1, 2), (Log{"SHA\r", "XQ#clean\r"}));
}

TEST_F(TuningRunTest, ControlsDuringAndAfterARun)
{
    const auto enabled = [](QWidget& panel, const char* name) {
        return panel.findChild<QWidget*>(QLatin1String(name))->isEnabled();
    };
    TunerIterative iterative;
    TunerManual manual;
    // The iterative panel locks its filter group and Restore Defaults for the whole run, while the
    // manual panel keeps both usable so that gains can be changed as the move is recorded.
    const struct {
        TunerPanel* panel;
        bool restoreDuringRun;
        bool filterDuringRun;
    } rows[] = {{&iterative, false, false}, {&manual, true, true}};
    for (const auto& row : rows) {
        TunerPanel& panel = *row.panel;
        SCOPED_TRACE(panel.metaObject()->className());
        Attach(panel);
        Answer("RC?\r", "1.0000\r\n:");  // the move is recorded until the test says so
        SetProfileIndex(panel, 0);
        // The log already holds the polls of the previous row, so the wait below needs the count
        // from before Tune. The wait for one stop needs no such offset, since Attach makes new
        // spies.
        const int polls = CountOf("RC?\r");
        Tune(panel);
        ASSERT_TRUE(WaitWithEvents([&] { return CountOf("RC?\r") > polls; }, kRunLimitMs));
        EXPECT_FALSE(Button(panel, QDialogButtonBox::Ok)->isEnabled());
        EXPECT_TRUE(Button(panel, QDialogButtonBox::Cancel)->isEnabled());
        EXPECT_EQ(Button(panel, QDialogButtonBox::RestoreDefaults)->isEnabled(),
                  row.restoreDuringRun);
        EXPECT_FALSE(enabled(panel, "GroupSetup"));
        EXPECT_EQ(enabled(panel, "GroupFilter"), row.filterDuringRun);
        Answer("RC?\r", "0.0000\r\n:");
        ASSERT_TRUE(WaitForStops(1));
        EXPECT_TRUE(Button(panel, QDialogButtonBox::Ok)->isEnabled());
        EXPECT_FALSE(Button(panel, QDialogButtonBox::Cancel)->isEnabled());
        EXPECT_TRUE(Button(panel, QDialogButtonBox::RestoreDefaults)->isEnabled());
        EXPECT_TRUE(enabled(panel, "GroupSetup"));
        EXPECT_TRUE(enabled(panel, "GroupFilter"));
    }
}

TEST_F(TuningRunTest, RecordingIsWaitedFor)
{
    TunerCrossover panel;
    Attach(panel);
    Answer("RC?\r", "1.0000\r\n:");
    Tune(panel);
    // Three polls answered with 1 show that the run keeps asking, and the missing array upload
    // shows that it does not read the traces early.
    ASSERT_TRUE(WaitWithEvents([&] { return CountOf("RC?\r") >= 3; }, kRunLimitMs));
    EXPECT_FALSE(CommandLog().contains("H QU A_[]\r"));
    Answer("RC?\r", "0.0000\r\n:");
    ASSERT_TRUE(WaitForStops(1));
    EXPECT_EQ(dataReady->count(), 1);
}

TEST_F(TuningRunTest, StopWhileTheTuningProgramRuns)
{
    TunerCrossover panel;
    Attach(panel);
    // Result 0 keeps the run waiting for the tuning program, and an axis reported as moving keeps
    // the finish from completing, so the test decides when each phase ends.
    Answer("REZZ=\r", "0.0000\r\n:");
    Answer("MG_BGA\r", "1.0000\r\n:");
    Tune(panel);
    ASSERT_TRUE(WaitWithEvents([&] { return CountOf("REZZ=\r") >= 2; }, kRunLimitMs));
    ASSERT_TRUE(Button(panel, QDialogButtonBox::Cancel)->isEnabled());
    Button(panel, QDialogButtonBox::Cancel)->click();
    // The axis still moves: the finish asks again.
    ASSERT_TRUE(WaitWithEvents([&] { return CountOf("MG_BGA\r") >= 2; }, kRunLimitMs));
    Answer("MG_BGA\r", "0.0000\r\n:");
    ASSERT_TRUE(WaitForStops(1));
    const Log log = CommandLog();
    const int finish = log.lastIndexOf("MG_BGA\r");
    EXPECT_EQ(log.mid(finish + 1), Concat({{"MOA\r", "XQ#clean\r"}, kDownload}));
    // At least two motion questions were asked, so an ST right before the last one means the stop
    // is sent again with each new attempt seen here, not just once at Cancel.
    EXPECT_EQ(log.mid(finish - 1, 1), Log{"ST\r"});
    EXPECT_TRUE(modals.Records().isEmpty());
}

TEST_F(TuningRunTest, StopDuringADownloadWaitsForItsEnd)
{
    TunerCrossover panel;
    Attach(panel);
    device.HoldStatuses();
    Tune(panel);
    // The download's opening command is in the log, but the held statuses keep the transfer from
    // completing, so the stop below surely lands in the middle of it.
    ASSERT_TRUE(WaitWithEvents([&] { return panel.IsTransferRunning() && CountOf("H ST\r") >= 1; },
                               kRunLimitMs));
    const int during = CommandLog().size();
    panel.OnStopTuning();  // as the window does when its page changes
    RunEventsFor(300);
    EXPECT_EQ(CommandLog().size(), during);  // nothing sent meanwhile
    device.ReleaseStatuses(-1);
    ASSERT_TRUE(WaitForStops(1));
    const Log tail = CommandLog().mid(during);
    ASSERT_FALSE(tail.isEmpty());
    // The download finishes in its own way before the stop is acted on. Commands of the finish
    // mixed into an open download would break it.
    EXPECT_EQ(tail.first(), kDownloadEnd);
    EXPECT_TRUE(tail.contains("MOA\r"));
}

TEST_F(TuningRunTest, LostConnectionEndsTheRunSilently)
{
    TunerCrossover panel;
    Attach(panel);
    Answer("REZZ=\r", "0.0000\r\n:");
    Tune(panel);
    ASSERT_TRUE(WaitWithEvents([&] { return CountOf("REZZ=\r") >= 2; }, kRunLimitMs));
    service.CloseConnection();
    ASSERT_TRUE(WaitForStops(1));
    EXPECT_TRUE(modals.Records().isEmpty());
    // With the link gone the finish cannot switch the motor off, so the run only reports its end:
    // no MOA is sent and no box appears.
    EXPECT_FALSE(CommandLog().contains("MOA\r"));
}

TEST_F(TuningRunTest, BeginSessionDuringARunStopsIt)
{
    TunerCrossover panel;
    Attach(panel);
    Answer("REZZ=\r", "0.0000\r\n:");
    Tune(panel);
    ASSERT_TRUE(WaitWithEvents([&] { return CountOf("REZZ=\r") >= 1; }, kRunLimitMs));
    // Called directly, without the Tune button. During a run it acts as a stop, ending with MOA as
    // Cancel does, and does not start a second run beside the first.
    panel.BeginSession(profile, &client, &worker);
    ASSERT_TRUE(WaitForStops(1));
    EXPECT_TRUE(CommandLog().contains("MOA\r"));
}

TEST_F(TuningRunTest, ABoxOpenAcrossTicksIsShownOnce)
{
    TunerCrossover panel;
    Attach(panel);
    Answer("REZZ=\r", "3.0000\r\n:");
    modals.AnswerWith([](QDialog* box) {
        RunEventsFor(200);  // forty ticks of the run's timer
        // The accept is queued so that the box closes only after this callback has returned and
        // not from inside it.
        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    });
    ASSERT_TRUE(RunToEnd(panel));
    EXPECT_EQ(modals.Records().size(), 1);
    // The timer goes on firing while the box is open. A tick that did not notice the open box
    // would ask for the result again and show a second one.
    EXPECT_EQ(CountOf("REZZ=\r"), 1);
}

TEST_F(TuningRunTest, IterativeChecksTheResultReset)
{
    // A "?" is the controller's refusal of a command, and the reply to TC1 supplies the reason
    // that is shown in the box.
    Answer("REZZ=0\r", "?");
    Answer("TC1\r", "1 Unrecognized command\r\n:");
    TunerCrossover crossover;
    Attach(crossover);
    SetProfileIndex(crossover, 4);
    ASSERT_TRUE(RunToEnd(crossover));
    EXPECT_TRUE(modals.Records().isEmpty());  // only sent there

    TunerIterative iterative;
    Attach(iterative);
    modals.AnswerWithButton(QStringLiteral("OK"));
    const int before = CommandLog().size();
    ASSERT_TRUE(RunToEnd(iterative));
    ASSERT_EQ(modals.Records().size(), 1);
    EXPECT_EQ(modals.Records()[0].text,
              QStringLiteral("Failed to issue REZZ=0: 1 Unrecognized command"));
    const Log log = CommandLog().mid(before);
    // The reset failed, so an old result could still be read as the new one. The iterative run
    // therefore never starts its program.
    EXPECT_FALSE(log.contains("XQ\r"));
    EXPECT_TRUE(log.contains("SHA\r"));  // a failed command leaves the servo on
}

TEST_F(TuningRunTest, FollowerShowsTheBestErrorAndKeepsItsTraces)
{
    Answer("MINER=\r", "17.0000\r\n:");
    TunerFollower follower;
    Attach(follower);
    ASSERT_TRUE(RunToEnd(follower));
    EXPECT_EQ(follower.findChild<QLabel*>(QStringLiteral("LabelBestError"))->text(),
              QStringLiteral("17"));
    EXPECT_EQ(follower.findChild<QLabel*>(QStringLiteral("LabelCurKD"))->text(),
              QStringLiteral("64.5"));
    const Log log = CommandLog();
    // The follower asks for its best error straight after the gains. Replies are shown without
    // trailing zeros, "17.0000" as 17 and "64.5000" as 64.5.
    EXPECT_EQ(log.indexOf("MINER=\r"), log.indexOf("KIA=?\r") + 1);

    // A second run that fails before its upload.
    Answer("REZZ=\r", "3.0000\r\n:");
    modals.AnswerWithButton(QStringLiteral("OK"));
    ASSERT_TRUE(RunToEnd(follower));
    QList<qint32> rp, tp, te;
    QList<double> tt;
    follower.GetTuningData(rp, tp, te, tt);
    EXPECT_EQ(rp, (QList<qint32>{0, 40}));

    TunerIterative iterative;
    Attach(iterative);
    // A scripted answer stays until it is replaced, so success has to be set again after the
    // follower's failing run.
    Answer("REZZ=\r", "1.0000\r\n:");
    ASSERT_TRUE(RunToEnd(iterative));
    Answer("REZZ=\r", "3.0000\r\n:");
    modals.AnswerWithButton(QStringLiteral("OK"));
    ASSERT_TRUE(RunToEnd(iterative));
    iterative.GetTuningData(rp, tp, te, tt);
    // Unlike the follower, the iterative panel drops the traces of its good run when the next run
    // fails. The list came in holding the follower's samples, so empty also shows that the getter
    // replaces its contents.
    EXPECT_TRUE(rp.isEmpty());
}

TEST_F(TuningRunTest, ManualRecordsWithoutATuningProgram)
{
    TunerManual manual;
    Attach(manual);
    SetProfileIndex(manual, 3);  // the user's program, still in the controller
    QSignalSpy motionPrograms(&manual, &TunerPanel::FireDebugMotionProgram);
    ASSERT_TRUE(RunToEnd(manual));
    // There is no tuning program here, hence no REZZ, no gain questions and no "XQ#clean". The
    // user's program is still in the controller and is started without a download, so the single
    // download is the restore at the end.
    const Log expected = Concat({
        kStart,
        {"D UL\r", "MG_MOA\r", "ST\r", "SHA\r"},
        {"RC0\r", "DA A_[]\r", "DA B_[]\r", "DA C_[]\r", "DA D_[]\r"},
        {"DM A_[10]\r", "DM B_[10]\r", "DM C_[10]\r", "DM D_[10]\r", "DPA=0\r"},
        {"RA A_[],B_[],C_[],D_[]\r", "RD _RPA,_TPA,_TEA,_TTA\r", "RC 1,10\r", "XQ\r", "RC?\r",
         "MG_RD\r", "H QU A_[]\r", "H QU B_[]\r", "H QU C_[]\r", "H QU D_[]\r"},
        {"ST\r", "RC0\r", "DA A_[]\r", "DA B_[]\r", "DA C_[]\r", "DA D_[]\r"},
        {"ST\r", "MG_BGA\r", "SHA\r"},
        kDownload,
    });
    EXPECT_EQ(CommandLog(), expected);
    ASSERT_EQ(motionPrograms.count(), 1);
    EXPECT_TRUE(motionPrograms.at(0).at(0).toString().startsWith(QStringLiteral("#USER")));
}

TEST_F(TuningRunTest, ManualLoopRepeatsUntilCancel)
{
    TunerManual manual;
    Attach(manual);
    SetProfileIndex(manual, 0);
    manual.findChild<QCheckBox*>(QStringLiteral("CheckLoop"))->setChecked(true);
    Answer("RC?\r", "1.0000\r\n:");
    Tune(manual);
    ASSERT_TRUE(WaitWithEvents([&] { return CountOf("RC?\r") >= 1; }, kRunLimitMs));
    Answer("RC?\r", "0.0000\r\n:");
    // One click on Tune and two stops: the second run was started by the loop itself.
    ASSERT_TRUE(WaitForStops(2));
    EXPECT_EQ(dataReady->count(), 2);
    // Cancel is there while the move is recorded.
    Answer("RC?\r", "1.0000\r\n:");
    QPushButton* cancel = Button(manual, QDialogButtonBox::Cancel);
    ASSERT_TRUE(WaitWithEvents([&] { return cancel->isEnabled(); }, kRunLimitMs));
    cancel->click();
    // Cancel also clears the Loop box. If it stayed checked, the pause after this run would end in
    // another one.
    EXPECT_FALSE(manual.findChild<QCheckBox*>(QStringLiteral("CheckLoop"))->isChecked());
    ASSERT_TRUE(WaitWithEvents([&] { return !manual.IsRunActive(); }, kRunLimitMs));
    const int runs = stopped->count();
    RunEventsFor(1500);  // the loop's pause passes without a new run
    EXPECT_EQ(stopped->count(), runs);
    EXPECT_TRUE(Button(manual, QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(CommandLog().contains("MOA\r"));  // stopped: the motor is off
}

}  // namespace

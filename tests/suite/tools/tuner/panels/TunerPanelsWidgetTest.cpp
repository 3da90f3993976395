// The four method panels on their own: defaults, the slider and spin-box pairs, Restore
// Defaults, the settings, the enable rules and the language change.

#include "tools/tuner/panels/TunerCrossover.h"
#include "tools/tuner/panels/TunerFollower.h"
#include "tools/tuner/panels/TunerIterative.h"
#include "tools/tuner/panels/TunerManual.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

namespace {

// Works the four method panels through their child widgets, found by object name, and through the
// public calls a surrounding window would make. Most checks change one widget and read its
// partner, because a slider and its spin box hold the same value in different units. Stored values
// travel through the sandbox's settings from one panel object to a fresh one. No device is
// connected, so a started run ends with a message box that the test answers.
constexpr int kTunerKind = 5;

// Matches both the widget type and the object name, at any depth below the panel. A miss is
// reported with the name that was asked for, and null is returned.
template <class T>
T* Find(QWidget& panel, const char* name)
{
    T* widget = panel.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The buttons are reached by their standard role, not by their text: Ok is the one that reads
// "Tune".
QPushButton* Button(QWidget& panel, QDialogButtonBox::StandardButton which)
{
    return Find<QDialogButtonBox>(panel, "ButtonOperation")->button(which);
}

class TunerPanelsWidgetTest : public ::testing::Test
{
protected:
    TunerPanelsWidgetTest() { EnsureWidgetApplication(); }
    ProfileSandbox sandbox;
};

TEST_F(TunerPanelsWidgetTest, CrossoverDefaultsAndResponsePair)
{
    TunerCrossover panel;
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(panel, "SpinResponse")->value(), 30.0);
    // The response slider counts tenths of the spin box's unit, so 30.0 stands at 300.
    EXPECT_EQ(Find<QSlider>(panel, "SliderResponse")->value(), 300);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(panel, "SpinMagnitude")->value(), 5.0);
    EXPECT_EQ(Find<QSpinBox>(panel, "SpinDuration")->value(), 20);
    EXPECT_EQ(Find<QComboBox>(panel, "ComboProfile")->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(panel, "SpinKD")->value(), 64.0);
    EXPECT_EQ(Find<QSlider>(panel, "SliderKP")->value(), 6000);
    EXPECT_EQ(Button(panel, QDialogButtonBox::Ok)->text(), QStringLiteral("Tune"));
    // Both buttons start disabled; Ok waits for SetTuneEnabled(true).
    EXPECT_FALSE(Button(panel, QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(Button(panel, QDialogButtonBox::Cancel)->isEnabled());

    // The pair is checked in both directions: typing 52 moves the slider to 520, and moving the
    // slider to 5200 sets the spin box to 520.0.
    Find<QDoubleSpinBox>(panel, "SpinResponse")->setValue(52);
    EXPECT_EQ(Find<QSlider>(panel, "SliderResponse")->value(), 520);
    Find<QSlider>(panel, "SliderResponse")->setValue(5200);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(panel, "SpinResponse")->value(), 520.0);
}

TEST_F(TunerPanelsWidgetTest, OtherPanelsDefaults)
{
    TunerIterative iterative;
    EXPECT_EQ(Find<QSpinBox>(iterative, "SpinDistance")->value(), 500);
    EXPECT_EQ(Find<QSpinBox>(iterative, "SpinSpeed")->value(), 100000);
    EXPECT_EQ(Find<QSpinBox>(iterative, "SpinAcDc")->value(), 10000000);
    // The starting profile differs between the panels: index 0 for crossover, 1 for iterative and
    // manual, 2 for follower.
    EXPECT_EQ(Find<QComboBox>(iterative, "ComboProfile")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(iterative, "SpinKPMax")->value(), 1023.75);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(iterative, "SpinKIInc")->value(), 0.25);
    EXPECT_EQ(Find<QGroupBox>(iterative, "GroupFilter")->title(), QStringLiteral("Fiter Ranges"));

    TunerFollower follower;
    EXPECT_EQ(Find<QSpinBox>(follower, "SpinDistance")->value(), 1000);
    EXPECT_EQ(Find<QSpinBox>(follower, "SpinFrequency")->value(), 1);
    EXPECT_EQ(Find<QComboBox>(follower, "ComboProfile")->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(follower, "SpinKDMin")->value(), 10);
    EXPECT_EQ(Find<QLabel>(follower, "LabelBestError")->text(), QStringLiteral("0"));

    TunerManual manual;
    EXPECT_EQ(Find<QComboBox>(manual, "ComboProfile")->currentIndex(), 1);
    EXPECT_FALSE(Find<QCheckBox>(manual, "CheckLoop")->isChecked());
}

TEST_F(TunerPanelsWidgetTest, ManualGainPairs)
{
    TunerManual panel;
    auto* sliderKD = Find<QSlider>(panel, "SliderKD");
    auto* sliderKI = Find<QSlider>(panel, "SliderKI");
    auto* spinKD = Find<QDoubleSpinBox>(panel, "SpinKD");
    // The slider counts thousandths, while KD moves in steps of 0.125 and is rounded up. Slider 1
    // means 0.001 and gives 0.125; 125 is exactly one step and stays; 126 is just past it and
    // gives 0.25; 64000 falls on a step and gives 64.0.
    const struct {
        int slider;
        double kd;
    } rows[] = {{1, 0.125}, {125, 0.125}, {126, 0.25}, {64000, 64.0}};
    for (const auto& row : rows) {
        sliderKD->setValue(row.slider);
        EXPECT_DOUBLE_EQ(spinKD->value(), row.kd) << row.slider;
    }
    // KI is not rounded to eighths: one slider step stays 0.001.
    sliderKI->setValue(1);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(panel, "SpinKI")->value(), 0.001);

    auto* spinKP = Find<QDoubleSpinBox>(panel, "SpinKP");
    // A typed KP is kept as it is, although 6.3 is not a multiple of 0.125; only the slider
    // follows, to 6300.
    spinKP->setValue(6.3);
    EXPECT_EQ(Find<QSlider>(panel, "SliderKP")->value(), 6300);
    EXPECT_DOUBLE_EQ(spinKP->value(), 6.3);
    // Moving the KD slider also brings KP onto its step: 6.3 / 0.125 is 50.4, rounded up to 51,
    // and 51 * 0.125 is 6.375.
    sliderKD->setValue(2000);
    EXPECT_DOUBLE_EQ(spinKP->value(), 6.375);

    // 12.5 and 100 are whole multiples of 0.125, so they come back from Gains() unchanged whether
    // or not rounding takes place on the way.
    TunerAdvanceSetting gains;
    gains.KP = 12.5;
    gains.KD = 100;
    gains.KI = 0.5;
    panel.SetGains(gains);
    EXPECT_EQ(Find<QSlider>(panel, "SliderKP")->value(), 12500);
    EXPECT_EQ(sliderKD->value(), 100000);
    EXPECT_EQ(sliderKI->value(), 500);
    const TunerAdvanceSetting read = panel.Gains();
    EXPECT_DOUBLE_EQ(read.KP, 12.5);
    EXPECT_DOUBLE_EQ(read.KD, 100);
    EXPECT_DOUBLE_EQ(read.KI, 0.5);
    // TM has no part in the three gains and reads as its default, 0.
    EXPECT_DOUBLE_EQ(read.TM, 0);
}

TEST_F(TunerPanelsWidgetTest, RestoreDefaults)
{
    TunerCrossover crossover;
    // The widgets are first moved off their defaults, otherwise the checks after the click would
    // pass without a reset.
    Find<QComboBox>(crossover, "ComboAxis")->setCurrentIndex(2);
    Find<QDoubleSpinBox>(crossover, "SpinResponse")->setValue(100);
    Find<QCheckBox>(crossover, "CheckAutoTurne")->setChecked(true);
    // The signal belongs to the base class TunerPanel, so the same spy form serves each kind of
    // panel.
    QSignalSpy restored(&crossover, &TunerPanel::FireRestoreDefault);
    Button(crossover, QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_EQ(restored.count(), 1);
    EXPECT_EQ(Find<QComboBox>(crossover, "ComboAxis")->currentIndex(), 0);
    // The slider is read here although the spin box was changed, so the reset must reach both
    // halves of the pair.
    EXPECT_EQ(Find<QSlider>(crossover, "SliderResponse")->value(), 300);
    EXPECT_FALSE(Find<QCheckBox>(crossover, "CheckAutoTurne")->isChecked());

    TunerManual manual;
    Find<QDoubleSpinBox>(manual, "SpinKP")->setValue(20);
    Find<QCheckBox>(manual, "CheckLoop")->setChecked(true);
    Find<QComboBox>(manual, "ComboProfile")->setCurrentIndex(4);
    QSignalSpy manualRestored(&manual, &TunerPanel::FireRestoreDefault);
    Button(manual, QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_EQ(manualRestored.count(), 1);
    EXPECT_FALSE(Find<QCheckBox>(manual, "CheckLoop")->isChecked());
    EXPECT_EQ(Find<QComboBox>(manual, "ComboProfile")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(manual, "SpinKP")->value(), 20);  // gains kept
}

TEST_F(TunerPanelsWidgetTest, AutocrossoverDisablesTheResponseGroupAlsoAfterARun)
{
    TunerCrossover panel;
    auto* system = Find<QGroupBox>(panel, "GroupSystem");
    auto* autoTune = Find<QCheckBox>(panel, "CheckAutoTurne");
    // Takes the window's part: a panel only announces the start, and whoever listens must call
    // BeginSession. The null arguments leave the session without a device.
    QObject::connect(&panel, &TunerPanel::FireStartTuning, &panel,
                     [&panel] { panel.BeginSession({}, nullptr, nullptr); });
    // Connected before the loop so that it counts the end of both runs.
    QSignalSpy stopped(&panel, &TunerPanel::FireStopTuning);
    ModalAnswerer modals;
    // With automatic on, the response group must stay disabled after the run's end has enabled the
    // other controls again; with it off, the group must come back. Running true first also shows
    // that unticking the box enables the group.
    for (bool automatic : {true, false}) {
        autoTune->setChecked(automatic);
        EXPECT_EQ(system->isEnabled(), !automatic);
        // click() does nothing on a disabled button, so Tune has to be enabled before each run.
        panel.SetTuneEnabled(true);
        // Without a device the run ends at once, after its box.
        modals.AnswerWithButton(QStringLiteral("OK"));
        // The box opens and closes inside this click, which is why its answer is queued beforehand
        // and its record can be read straight afterwards.
        Button(panel, QDialogButtonBox::Ok)->click();
        EXPECT_EQ(modals.Records().last().text, QStringLiteral("Please connect to a device"));
        EXPECT_EQ(system->isEnabled(), !automatic) << automatic;
        EXPECT_TRUE(autoTune->isEnabled());
        EXPECT_TRUE(Find<QGroupBox>(panel, "GroupSetup")->isEnabled());
    }
    // Each of the two runs reports its end once, even though neither got as far as a device.
    EXPECT_EQ(stopped.count(), 2);
}

TEST_F(TunerPanelsWidgetTest, SettingsRoundTrip)
{
    const QString group = QStringLiteral("Default");
    {
        // These panels live only in this block. The ones that load later are new objects, so a
        // value that differs from its default can only have come from the settings.
        TunerCrossover crossover;
        Find<QComboBox>(crossover, "ComboAxis")->setCurrentIndex(3);
        Find<QDoubleSpinBox>(crossover, "SpinMagnitude")->setValue(2.5);
        Find<QSpinBox>(crossover, "SpinDuration")->setValue(40);
        Find<QComboBox>(crossover, "ComboProfile")->setCurrentIndex(2);
        Find<QCheckBox>(crossover, "CheckAutoTurne")->setChecked(true);
        Find<QDoubleSpinBox>(crossover, "SpinResponse")->setValue(75);
        // The panels share the group, kind and index, so their values must be kept apart by a part
        // of the key that names the panel, such as Crossover.
        crossover.SaveSettings(group, kTunerKind, 1, 2);
        TunerIterative iterative;
        Find<QComboBox>(iterative, "ComboAxis")->setCurrentIndex(1);
        Find<QSpinBox>(iterative, "SpinDistance")->setValue(1000);
        Find<QSpinBox>(iterative, "SpinSpeed")->setValue(51200);
        // Moved off its default so that the check after loading can tell a value that was not
        // stored from one that was.
        Find<QSpinBox>(iterative, "SpinAcDc")->setValue(20480);
        Find<QDoubleSpinBox>(iterative, "SpinKDMin")->setValue(20.125);
        Find<QDoubleSpinBox>(iterative, "SpinKIInc")->setValue(0.5);
        iterative.SaveSettings(group, kTunerKind, 1, 2);
        TunerFollower follower;
        Find<QSpinBox>(follower, "SpinFrequency")->setValue(7);
        Find<QDoubleSpinBox>(follower, "SpinKPMax")->setValue(500);
        follower.SaveSettings(group, kTunerKind, 1, 2);
        TunerManual manual;
        Find<QComboBox>(manual, "ComboProfile")->setCurrentIndex(3);
        Find<QCheckBox>(manual, "CheckLoop")->setChecked(true);
        manual.SaveSettings(group, kTunerKind, 1, 2);
    }
    TunerCrossover crossover;
    crossover.LoadSettings(group, kTunerKind, 1);
    EXPECT_EQ(Find<QComboBox>(crossover, "ComboAxis")->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(crossover, "SpinMagnitude")->value(), 2.5);
    EXPECT_EQ(Find<QSpinBox>(crossover, "SpinDuration")->value(), 40);
    EXPECT_EQ(Find<QComboBox>(crossover, "ComboProfile")->currentIndex(), 2);
    EXPECT_TRUE(Find<QCheckBox>(crossover, "CheckAutoTurne")->isChecked());
    // The stored 75 is read back on the slider as 750, which shows that loading keeps the pair in
    // step.
    EXPECT_EQ(Find<QSlider>(crossover, "SliderResponse")->value(), 750);
    TunerIterative iterative;
    iterative.LoadSettings(group, kTunerKind, 1);
    EXPECT_EQ(Find<QComboBox>(iterative, "ComboAxis")->currentIndex(), 1);
    EXPECT_EQ(Find<QSpinBox>(iterative, "SpinDistance")->value(), 1000);
    EXPECT_EQ(Find<QSpinBox>(iterative, "SpinSpeed")->value(), 51200);
    EXPECT_EQ(Find<QSpinBox>(iterative, "SpinAcDc")->value(), 10000000);  // never stored
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(iterative, "SpinKDMin")->value(), 20.125);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(iterative, "SpinKIInc")->value(), 0.5);
    TunerFollower follower;
    follower.LoadSettings(group, kTunerKind, 1);
    EXPECT_EQ(Find<QSpinBox>(follower, "SpinFrequency")->value(), 7);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(follower, "SpinKPMax")->value(), 500);
    TunerManual manual;
    manual.LoadSettings(group, kTunerKind, 1);
    EXPECT_EQ(Find<QComboBox>(manual, "ComboProfile")->currentIndex(), 3);
    EXPECT_TRUE(Find<QCheckBox>(manual, "CheckLoop")->isChecked());
    // Index 1 is written as entry 2, because QSettings numbers array entries from 1 in its keys.
    // The expected text has doubled backslashes only because of C++ escaping.
    EXPECT_TRUE(sandbox.SettingsBytes().contains("Tuner\\Windows\\2\\Crossover\\Response=75"))
        << sandbox.SettingsBytes().toStdString();
}

TEST_F(TunerPanelsWidgetTest, StoredAxisBeyondTheControllersAxesIsIgnored)
{
    // Entry 1 in the file is index 0 for LoadSettings below. Its axis 5 is a valid index in the
    // full list of eight but not in a list cut down to four.
    sandbox.WriteSettings("[Default]\nTuner\\Windows\\size=1\nTuner\\Windows\\1\\Manual\\Axis=5\n");
    TunerManual panel;
    ControllerInfo fourAxes;
    fourAxes.maxAxis = 4;
    // Index 2 is C. It is chosen before the list is cut to four axes and must survive that, since
    // it still fits.
    Find<QComboBox>(panel, "ComboAxis")->setCurrentIndex(2);
    panel.SetControllerInfo(fourAxes);
    EXPECT_EQ(Find<QComboBox>(panel, "ComboAxis")->count(), 4);
    EXPECT_EQ(panel.AxisText(), QStringLiteral("C"));
    // The controller's axes have to be known before loading, because the stored axis is judged
    // against them. The refused 5 leaves C selected and does not fall back to A.
    panel.LoadSettings(QStringLiteral("Default"), kTunerKind, 0);
    EXPECT_EQ(panel.AxisText(), QStringLiteral("C"));

    ControllerInfo oneAxis;
    // With a default ControllerInfo the selected C is dropped and the selection returns to A.
    panel.SetControllerInfo(oneAxis);
    EXPECT_EQ(panel.AxisText(), QStringLiteral("A"));
}

TEST_F(TunerPanelsWidgetTest, TuneFollowsTheWindowUnlessTheLoopRuns)
{
    TunerIterative iterative;
    TunerManual manual;
    // The casts give the list's elements one common type, which a braced list of different panel
    // pointers would lack.
    for (TunerPanel* panel :
         {static_cast<TunerPanel*>(&iterative), static_cast<TunerPanel*>(&manual)}) {
        panel->SetTuneEnabled(true);
        EXPECT_TRUE(Button(*panel, QDialogButtonBox::Ok)->isEnabled());
        // Enabling Tune does not enable Cancel while no run is going.
        EXPECT_FALSE(Button(*panel, QDialogButtonBox::Cancel)->isEnabled());
        panel->SetTuneEnabled(false);
        EXPECT_FALSE(Button(*panel, QDialogButtonBox::Ok)->isEnabled());
    }
    // With the loop ticked, permission from the window is not enough: Ok stays disabled even after
    // SetTuneEnabled(true).
    Find<QCheckBox>(manual, "CheckLoop")->setChecked(true);
    manual.SetTuneEnabled(true);
    EXPECT_FALSE(Button(manual, QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(TunerPanelsWidgetTest, LanguageChangeResetsListsAndCurrentLabels)
{
    TunerFollower follower;
    // Lists and labels are given values other than those expected after the change, so that each
    // check proves a reset.
    Find<QComboBox>(follower, "ComboAxis")->setCurrentIndex(3);
    Find<QComboBox>(follower, "ComboProfile")->setCurrentIndex(3);
    Find<QLabel>(follower, "LabelCurKD")->setText(QStringLiteral("120"));
    Find<QLabel>(follower, "LabelBestError")->setText(QStringLiteral("17"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent handles the event before it returns, so the event may live on the stack and the
    // results can be read at once.
    QCoreApplication::sendEvent(&follower, &change);
    // No controller info was set, so the axis list is filled again with its full eight entries.
    EXPECT_EQ(Find<QComboBox>(follower, "ComboAxis")->count(), 8);
    EXPECT_EQ(Find<QComboBox>(follower, "ComboAxis")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>(follower, "ComboProfile")->count(), 5);
    // Refilling the list selects its first entry, not the index 2 that a new follower panel starts
    // with.
    EXPECT_EQ(Find<QComboBox>(follower, "ComboProfile")->currentIndex(), 0);
    EXPECT_EQ(Find<QLabel>(follower, "LabelCurKD")->text(), QStringLiteral("64"));
    EXPECT_EQ(Find<QLabel>(follower, "LabelBestError")->text(), QStringLiteral("0"));
    EXPECT_EQ(Button(follower, QDialogButtonBox::Ok)->text(), QStringLiteral("Tune"));
}

}  // namespace

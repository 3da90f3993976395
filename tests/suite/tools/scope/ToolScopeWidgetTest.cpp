// The Scope window offscreen: its construction, the trigger settings it hands the engine, the
// trigger status, the trigger offset both ways, the refusals of Start, and its saved settings.
#include "tools/scope/ToolScope.h"

#include "framework/CToolEvent.h"
#include "framework/ToolLink.h"
#include "settings/SettingsAccess.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"
#include "tools/scope/view/CScopeDivision.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FormScopePlot.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <qwt_plot_marker.h>

namespace {

// Exercises the Scope window through its controls and public calls, and compares what the controls
// show with the plot's trigger line and the engine's settings. The fixture builds a fresh tool for
// each test, with a modal answerer and a settings sandbox around it. Most tests first announce
// pages with SetWindowOrder and then add sources from the map, because a source of an unknown
// window is ignored. Later tests save settings and restore them into a second tool, answer the
// tool's channel request as the launcher would, and catch the events it posts.
const QString kAnalogA = QStringLiteral("MAP_M4:Axis:AxisA:Analog");
const QString kAnalogB = QStringLiteral("MAP_M4:Axis:AxisB:Analog");
const QString kProfile = QStringLiteral("Lab");

// The window number also goes into the connection string, so pages with different ids have
// different connections too.
ConnectionStatus Page(int window, const QString& name)
{
    ConnectionStatus status;
    status.window = window;
    status.display = name;
    status.connection = QStringLiteral("eth:tcp:10.0.0.%1:23").arg(window);
    return status;
}

// Replaces what a spin box shows by typed text, key by key, as a user selects it and types.
void TypeInto(QAbstractSpinBox* box, const char* text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QLatin1String(text));
}

class ToolScopeTest : public ::testing::Test
{
protected:
    // The counter behind the plot ids is shared by all plots and outlives a test, so it is reset
    // before the tool is built. The modal answerer exists first, so that it is there for any box
    // the tool opens.
    void SetUp() override
    {
        EnsureWidgetApplication();
        modal = std::make_unique<ModalAnswerer>();
        FormScopePlot::ResetColorCounter();
        tool = std::make_unique<ToolScope>();
    }

    // Widgets are looked up by object name, so renaming one in the form breaks the tests that use
    // it. A missing child is recorded as a failure with the name that was asked for.
    template <typename T>
    T* Child(const char* name) const
    {
        T* child = tool->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPushButton* Button(QDialogButtonBox::StandardButton which) const
    {
        return Child<QDialogButtonBox>("ButtonBoxStart")->button(which);
    }

    // Members are destroyed in reverse order: the tool goes first, while the answerer and the
    // settings sandbox still exist.
    ProfileSandbox sandbox;
    std::unique_ptr<ModalAnswerer> modal;
    std::unique_ptr<ToolScope> tool;
};

TEST_F(ToolScopeTest, ConstructedIdleWithTwoEdges)
{
    EXPECT_EQ(tool->size(), QSize(1152, 778));
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("Scope"));
    EXPECT_EQ(tool->GetToolKind(), 3);
    auto* edges = Child<QComboBox>("ComboEdge");
    ASSERT_EQ(edges->count(), 2);
    EXPECT_EQ(edges->itemText(0), QStringLiteral("/ Rising"));
    EXPECT_EQ(edges->itemText(1), QStringLiteral("\\ Falling"));
    auto* level = Child<QDoubleSpinBox>("SpinLevel");
    EXPECT_EQ(level->minimum(), -1e12);
    EXPECT_EQ(level->maximum(), 1e12);
    EXPECT_EQ(Child<QLabel>("LabelTriggerStatus")->text(), QStringLiteral("No Trigger"));
    // Start and Stop are the standard Ok and Cancel buttons with new texts, so the code finds them
    // by role and not by label.
    EXPECT_EQ(Button(QDialogButtonBox::Ok)->text(), QStringLiteral("Start"));
    EXPECT_EQ(Button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Stop"));
    // Without a source there is nothing to start, and nothing runs that could be stopped.
    EXPECT_FALSE(Button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(Button(QDialogButtonBox::Cancel)->isEnabled());
    EXPECT_FALSE(Child<QGroupBox>("GroupTrigger")->isChecked());
    EXPECT_FALSE(Child<QAction>("actionRemoveAllSources")->isEnabled());
    EXPECT_FALSE(Child<QAction>("actionRedock")->isVisible());
}

TEST_F(ToolScopeTest, TriggerSettingsFromTheControls)
{
    tool->SetWindowOrder({Page(1, QStringLiteral("Bench"))});
    tool->OnAddDataFromMap(1, kAnalogA);
    tool->OnAddDataFromMap(9, kAnalogB);  // a window the Scope does not know: nothing
    auto* sources = Child<QComboBox>("ComboSource");
    ASSERT_EQ(sources->count(), 1);
    EXPECT_EQ(sources->itemText(0), QStringLiteral("_ANA - Bench"));
    // value(0) gives a default entry when the list is empty, where indexing would assert.
    const int plotId = tool->Plot()->PlotEntries().value(0).plotId;
    // The item's data joins window, operand and plot id, which keeps sources apart even when they
    // share an operand.
    EXPECT_EQ(sources->itemData(0).toString(),
              ToolScope::SourceKey(1, QStringLiteral("_ANA"), plotId));
    // Puts an entry into the box by hand whose window 9 is unknown to the Scope, to have a trigger
    // source that cannot be resolved.
    sources->addItem(QStringLiteral("_ANB - Gone"),
                     ToolScope::SourceKey(9, QStringLiteral("_ANB"), 7));

    // The trigger mode reaches the engine only if the group is checked and the source resolves.
    // Row one asks for mode 1 with the group off and gets 0, though window 1 is still passed on.
    // The last row picks the entry of window 9 and gets mode 0 and window -1.
    const struct {
        bool enabled;
        int mode;
        int sourceIndex;
        int wantedMode;
        int wantedWindow;
        bool marker;
    } cases[] = {
        {false, 1, 0, 0, 1, false}, {true, 0, 0, 0, 1, false},  {true, 1, 0, 1, 1, true},
        {true, 2, 0, 2, 1, true},   {true, 1, 1, 0, -1, false},
    };
    auto* group = Child<QGroupBox>("GroupTrigger");
    auto* mode = Child<QComboBox>("ComboMode");
    QwtPlotMarker* line = tool->Plot()->MarkerOf(FormScopePlot::MarkerTriggerLine);
    for (const auto& c : cases) {
        // The same tool serves all rows, so each one sets all three controls and does not depend
        // on the row before.
        group->setChecked(c.enabled);
        mode->setCurrentIndex(c.mode);
        sources->setCurrentIndex(c.sourceIndex);
        const ScopeTriggerSettings settings = tool->Engine().TriggerSettings();
        EXPECT_EQ(settings.mode, c.wantedMode) << c.mode << c.sourceIndex;
        EXPECT_EQ(settings.windowId, c.wantedWindow) << c.mode << c.sourceIndex;
        EXPECT_EQ(line->isVisible(), c.marker) << c.mode << c.sourceIndex;
        if (c.marker) {
            EXPECT_EQ(settings.plotId, plotId);
            EXPECT_EQ(settings.operand, QStringLiteral("_ANA"));
            EXPECT_DOUBLE_EQ(line->xValue(), 1000.0);  // the middle of 2000 ms
        }
    }
}

TEST_F(ToolScopeTest, TriggerStatusAndOffsetBothWays)
{
    auto* status = Child<QLabel>("LabelTriggerStatus");
    // State 0 comes last, after two others. It reads differently from the text a new tool shows
    // before any status has arrived.
    const struct {
        int state;
        const char* text;
        Qt::GlobalColor color;
    } states[] = {{1, "Armed", Qt::red}, {2, "Triggered", Qt::blue}, {0, "Not Armed", Qt::black}};
    // As large as the launcher's containers open it, the status is never cut off.
    tool->resize(900, 600);
    // The label gets its real width only once the window is shown and laid out, and the width is
    // compared below.
    tool->show();
    for (const auto& s : states) {
        tool->OnTriggerStatus(s.state);
        EXPECT_EQ(status->text(), QLatin1String(s.text));
        EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()))
            << s.text;
        // Both colour groups are checked, since a window without focus takes its text colour from
        // the inactive one.
        EXPECT_EQ(status->palette().color(QPalette::Active, QPalette::WindowText), QColor(s.color));
        EXPECT_EQ(status->palette().color(QPalette::Inactive, QPalette::WindowText),
                  QColor(s.color));
    }

    tool->SetWindowOrder({Page(1, QStringLiteral("Bench"))});
    tool->OnAddDataFromMap(1, kAnalogA);
    Child<QGroupBox>("GroupTrigger")->setChecked(true);
    Child<QComboBox>("ComboMode")->setCurrentIndex(1);
    auto* offset = Child<QDoubleSpinBox>("SpinOffset");
    // The offset counts from the middle of the plot, so its range is half the plot time to either
    // side: 2000 / 2.
    EXPECT_DOUBLE_EQ(offset->minimum(), -1000.0);
    EXPECT_DOUBLE_EQ(offset->maximum(), 1000.0);
    // The user drags the trigger line to 1500 ms: the box shows 1500 - 2000 / 2.
    tool->OnTriggerOffsetChanged(1500.0);
    EXPECT_DOUBLE_EQ(offset->value(), 500.0);
    // The user types -200: the trigger stands at 2000 / 2 - 200.
    offset->setValue(-200.0);
    EXPECT_DOUBLE_EQ(tool->Plot()->MarkerOf(FormScopePlot::MarkerTriggerLine)->xValue(), 800.0);
}

TEST_F(ToolScopeTest, ATypedLevelKeepsItsDecimalsAndTheTriggerFiresThere)
{
    tool->SetWindowOrder({Page(1, QStringLiteral("Bench"))});
    tool->OnAddDataFromMap(1, kAnalogA);
    Child<QGroupBox>("GroupTrigger")->setChecked(true);
    Child<QComboBox>("ComboMode")->setCurrentIndex(1);
    tool->show();
    auto* level = Child<QDoubleSpinBox>("SpinLevel");
    // Operand and plot id stay the same during the loop, so one copy is enough. The level is read
    // afresh from the engine below.
    const ScopeTriggerSettings trigger = tool->Engine().TriggerSettings();
    const struct {
        const char* typed;
        double value;
    } cases[] = {{"3.7", 3.7}, {"2.5", 2.5}, {"-12.25", -12.25}, {"0.05", 0.05}, {"40", 40.0}};
    for (const auto& c : cases) {
        // The text must stay as typed until Return. Reformatting between two keys would spoil a
        // value such as 0.05, which passes through 0 and 0.0 on its way.
        TypeInto(level, c.typed);
        EXPECT_EQ(level->text(), QLatin1String(c.typed)) << "while typing " << c.typed;
        QTest::keyClick(level, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(level->value(), c.value) << c.typed;
        double raw = 0.0;
        bool isSigned = false;
        // The box holds the level in the units of the plot, the engine holds the raw value of the
        // controller. The expected raw value is therefore worked out by the plot for this very
        // source.
        ASSERT_TRUE(tool->Plot()->TriggerLevelToRaw(1, trigger.operand, trigger.plotId, c.value,
                                                    &raw, &isSigned));
        EXPECT_DOUBLE_EQ(tool->Engine().TriggerSettings().level, raw) << c.typed;
    }
}

TEST_F(ToolScopeTest, ATypedTotalTimeAppliesWhenCompleteAndKeepsTheOffset)
{
    tool->SetWindowOrder({Page(1, QStringLiteral("Bench"))});
    tool->OnAddDataFromMap(1, kAnalogA);
    Child<QGroupBox>("GroupTrigger")->setChecked(true);
    Child<QComboBox>("ComboMode")->setCurrentIndex(1);
    tool->show();
    auto* offset = Child<QDoubleSpinBox>("SpinOffset");
    // An offset at the limit shows whether a plot time taken over too early would cut it: at 4 ms,
    // the first digit of 4000, the box could hold only 2.
    offset->setValue(1000.0);  // the right edge of the default 2000 ms
    QDoubleSpinBox* total = tool->Plot()->TotalTimeBox();
    // The spy is attached after the setup, so it records only what the steps cause.
    QSignalSpy applied(tool->Plot(), &FormScopePlot::FireTotalPlotTimeChanged);
    QwtPlotMarker* line = tool->Plot()->MarkerOf(FormScopePlot::MarkerTriggerLine);

    // Each step: what the user does, and the plot time in force afterwards.
    const struct {
        const char* step;
        std::function<void()> act;
        double plotTime;
    } steps[] = {
        {"typing 4000", [&] { TypeInto(total, "4000"); }, 2000.0},
        {"Return", [&] { QTest::keyClick(total, Qt::Key_Return); }, 4000.0},
        {"typing 3000", [&] { TypeInto(total, "3000"); }, 4000.0},
        {"leaving the box",
         [&] {
             // The event is sent straight to the box, so no other widget has to take the focus.
             QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(total, &leave);
         },
         3000.0},
        {"the up arrow", [&] { QTest::keyClick(total, Qt::Key_Up); }, 5000.0},
    };
    QList<double> wanted;
    for (const auto& s : steps) {
        s.act();
        // Collects each plot time once as long as it stays in force. The five steps give 2000,
        // 4000, 3000 and 5000, as typing 3000 still leaves 4000 in force.
        if (wanted.isEmpty() || wanted.last() != s.plotTime) wanted << s.plotTime;
        EXPECT_DOUBLE_EQ(tool->PlotTime(), s.plotTime) << s.step;
        EXPECT_DOUBLE_EQ(offset->value(), 1000.0) << s.step;
        // TimeAt converts the marker's position on the axis to milliseconds. The offset stays
        // fixed while the middle moves: at 4000 the line stands at 2000 + 1000, at 3000 it stands
        // at 1500 + 1000.
        EXPECT_DOUBLE_EQ(tool->Plot()->TimeAt(line->xValue()), s.plotTime / 2.0 + 1000.0) << s.step;
    }
    // Only complete values reached the plot and the engine: never the first digits.
    QList<double> reported;
    for (const QList<QVariant>& signal : applied)
        reported << signal[0].toDouble();
    // The first entry is the time in force before any change, which no signal reports, so three
    // signals are expected.
    EXPECT_EQ(reported, wanted.mid(1));
}

TEST_F(ToolScopeTest, LanguageChangeKeepsTheTriggerAsTheUserSetIt)
{
    tool->SetWindowOrder({Page(1, QStringLiteral("Bench"))});
    tool->OnAddDataFromMap(1, kAnalogA);
    Child<QGroupBox>("GroupTrigger")->setChecked(true);
    // These controls are moved away from their first entries, so a box that is refilled and falls
    // back to its start is noticed.
    Child<QComboBox>("ComboMode")->setCurrentIndex(2);
    Child<QComboBox>("ComboEdge")->setCurrentIndex(1);
    Child<QDoubleSpinBox>("SpinLevel")->setValue(2.5);
    Child<QDoubleSpinBox>("SpinOffset")->setValue(300.0);
    tool->OnTriggerStatus(1);

    QEvent change(QEvent::LanguageChange);
    // sendEvent returns only after the tool has handled the event, so the checks can follow at
    // once.
    QApplication::sendEvent(tool.get(), &change);

    auto* status = Child<QLabel>("LabelTriggerStatus");
    EXPECT_EQ(status->text(), QStringLiteral("Armed"));
    EXPECT_EQ(status->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("Scope"));
    auto* edges = Child<QComboBox>("ComboEdge");
    // Still two entries: translating the edges must replace them and not append a second pair.
    EXPECT_EQ(edges->count(), 2);
    EXPECT_EQ(edges->currentIndex(), 1);
    EXPECT_EQ(Child<QComboBox>("ComboMode")->currentIndex(), 2);
    auto* sources = Child<QComboBox>("ComboSource");
    ASSERT_EQ(sources->count(), 1);
    EXPECT_EQ(sources->itemText(0), QStringLiteral("_ANA - Bench"));
    auto* level = Child<QDoubleSpinBox>("SpinLevel");
    EXPECT_EQ(level->value(), 2.5);
    // The limits are checked along with the values, because narrower ones would cut a value
    // entered later.
    EXPECT_EQ(level->maximum(), 1e12);
    auto* offset = Child<QDoubleSpinBox>("SpinOffset");
    EXPECT_EQ(offset->value(), 300.0);
    EXPECT_EQ(offset->maximum(), 1000.0);
    EXPECT_EQ(Button(QDialogButtonBox::Ok)->text(), QStringLiteral("Start"));
    EXPECT_EQ(Button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Stop"));
    // The line stands at 2000 / 2 + 300.
    EXPECT_EQ(tool->Plot()->MarkerOf(FormScopePlot::MarkerTriggerLine)->xValue(), 1300.0);
}

TEST_F(ToolScopeTest, StartRefusesWithoutSourcesAndWithoutAUsableChannel)
{
    // Two answers are queued because each of the two refusals below opens one box.
    modal->AnswerWithButton(QStringLiteral("OK"));
    modal->AnswerWithButton(QStringLiteral("OK"));
    // The signal is emitted directly because the Start button is disabled without sources and a
    // click would do nothing.
    Child<QDialogButtonBox>("ButtonBoxStart")->accepted();
    ASSERT_EQ(modal->Records().size(), 1);
    EXPECT_EQ(modal->Records()[0].title, QStringLiteral("Start Plot"));
    EXPECT_EQ(modal->Records()[0].text, QStringLiteral("No plot data"));

    tool->SetWindowOrder({Page(1, QStringLiteral("Bench"))});
    tool->OnAddDataFromMap(1, kAnalogA);
    QList<int> asked;
    // The test takes the launcher's part and answers the request from within the signal, so the
    // reply is there before OnStartPlot returns. The record allows commands but carries no client,
    // which is not enough to start.
    QObject::connect(tool.get(), &CTervoTool::FireRequestCmdChannel,
                     [&asked](CTervoTool* requester, QList<int> windows) {
                         asked = windows;
                         ChannelRecord record;
                         record.status = Page(1, QStringLiteral("Bench"));
                         record.commandEnabled = true;  // but no client
                         requester->ApplyCommandChannels({record});
                     });
    tool->OnStartPlot();
    // Only windows with a source on the plot are asked for.
    EXPECT_EQ(asked, QList<int>{1});
    ASSERT_EQ(modal->Records().size(), 2);
    EXPECT_EQ(modal->Records()[1].title, QStringLiteral("Start Scope"));
    EXPECT_EQ(modal->Records()[1].text, QStringLiteral("Not all channel are available"));
    // After a refusal the tool must be idle, as it was before the call.
    EXPECT_FALSE(tool->IsPlotting());
}

TEST_F(ToolScopeTest, SettingsRestoreSourcesWithFreshIdsAndTheTriggerThroughThem)
{
    // Window 7 is at position 1 of the list. Settings refer to a window by this position, since
    // window ids differ from run to run.
    const QList<ConnectionEntry> saved = {{3, 0, QStringLiteral("eth:tcp:10.0.0.3:23"), {}},
                                          {7, 1, QStringLiteral("eth:tcp:10.0.0.7:23"), {}}};
    tool->SetWindowOrder({Page(3, QStringLiteral("Mill")), Page(7, QStringLiteral("Lathe"))});
    tool->OnAddDataFromMap(7, kAnalogA);
    tool->OnAddDataFromMap(7, kAnalogB);
    Child<QGroupBox>("GroupTrigger")->setChecked(true);
    Child<QComboBox>("ComboMode")->setCurrentIndex(2);
    // The trigger uses the second source, so falling back to the first one during the restore
    // would be noticed.
    Child<QComboBox>("ComboSource")->setCurrentIndex(1);
    Child<QDoubleSpinBox>("SpinLevel")->setValue(1234.5);
    tool->Plot()->SetTotalTime(500.0);
    tool->SaveWindowSettings(kProfile, 0, saved, true);
    {
        // The block closes the settings, with their open groups and arrays, before the next tool
        // reads them.
        SettingsAccess settings;
        settings.beginGroup(QStringLiteral("Lab/Scope"));
        settings.beginReadArray(QStringLiteral("Windows"));
        settings.setArrayIndex(0);
        EXPECT_EQ(settings.value(QStringLiteral("TriggerIndex")).toInt(), 1);
        EXPECT_EQ(settings.value(QStringLiteral("TriggerOperand")).toString(),
                  QStringLiteral("_ANB"));
        EXPECT_EQ(settings.value(QStringLiteral("TriggerMode")).toInt(), 2);
        EXPECT_DOUBLE_EQ(settings.value(QStringLiteral("PlotTime")).toDouble(), 500.0);
        EXPECT_EQ(settings.value(QStringLiteral("SelectPlotIndex")).toInt(), 7);
        EXPECT_TRUE(settings.contains(QStringLiteral("SelectPlotiD")));
        // The arrays are nested: one device, the only window with sources, and below it the two
        // sources of that window.
        EXPECT_EQ(settings.beginReadArray(QStringLiteral("DeviceSource")), 1);
        settings.setArrayIndex(0);
        // This is the position in the saved list and not the window id 7.
        EXPECT_EQ(settings.value(QStringLiteral("WindowIdx")).toInt(), 1);
        EXPECT_EQ(settings.beginReadArray(QStringLiteral("DataSource")), 2);
        settings.setArrayIndex(1);
        EXPECT_EQ(settings.value(QStringLiteral("Operand")).toString(), QStringLiteral("_ANB"));
        // The plot setting is one string with $ as separator, so adding or removing a field
        // changes this count.
        EXPECT_EQ(settings.value(QStringLiteral("PlotSetting")).toString().count(QLatin1Char('$')),
                  10);
    }

    // A new run: other window ids, and the plot-id counter elsewhere.
    FormScopePlot::ResetColorCounter();
    auto restored = std::make_unique<ToolScope>();
    restored->SetWindowOrder({Page(12, QStringLiteral("Lathe"))});
    // Adding a source and removing it again uses up plot id 0, so the restored sources get 1 and 2
    // where they were saved with 0 and 1.
    restored->OnAddDataFromMap(12, kAnalogA);
    restored->Plot()->RemoveAllSources();
    // The connections are the same as before under new window ids. Position 1 now leads to window
    // 12.
    const QList<ConnectionEntry> loaded = {{11, 0, QStringLiteral("eth:tcp:10.0.0.3:23"), {}},
                                           {12, 1, QStringLiteral("eth:tcp:10.0.0.7:23"), {}}};
    restored->RestoreWindowSettings(kProfile, 0, loaded, true);
    const QList<ScopePlotEntry> entries = restored->Plot()->PlotEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].windowId, 12);
    EXPECT_EQ(entries[1].key, QStringLiteral("_ANB"));
    EXPECT_EQ(entries[1].plotId, 2);  // saved as 1
    auto* sources = restored->findChild<QComboBox*>(QStringLiteral("ComboSource"));
    // The trigger must follow its source to the new plot id. The saved id 1 now belongs to _ANA,
    // so using it unchanged would miss the restored _ANB.
    EXPECT_EQ(sources->currentData().toString(),
              ToolScope::SourceKey(12, QStringLiteral("_ANB"), entries[1].plotId));
    EXPECT_EQ(restored->findChild<QComboBox*>(QStringLiteral("ComboMode"))->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(restored->findChild<QDoubleSpinBox*>(QStringLiteral("SpinLevel"))->value(),
                     1234.5);
    EXPECT_DOUBLE_EQ(restored->Plot()->TotalTime(), 500.0);
    EXPECT_DOUBLE_EQ(restored->PlotTime(), 500.0);

    // A profile whose list no longer holds the saved position restores no source.
    auto shorter = std::make_unique<ToolScope>();
    // Only position 0 is left, while the sources were saved under position 1.
    shorter->RestoreWindowSettings(kProfile, 0, {loaded[0]}, true);
    EXPECT_TRUE(shorter->Plot()->PlotEntries().isEmpty());
}

TEST_F(ToolScopeTest, SettingsRestoreAnOffsetOnlyTheSavedPlotTimeHoldsRoom)
{
    const QList<ConnectionEntry> saved = {{3, 0, QStringLiteral("eth:tcp:10.0.0.3:23"), {}}};
    // The spin box cuts a value to its range, so the plot time has to be restored before the
    // offset. With the default 2000 ms the limit is 1000, and an offset of 1500 would be cut to
    // that; with 5000 ms the limit is 2500. The second row lies exactly on the lower limit, and
    // the third has a range narrower than the default.
    const struct {
        double plotTime;
        double offset;
    } cases[] = {{5000.0, 1500.0}, {5000.0, -2500.0}, {400.0, 150.0}, {20000.0, 9999.5}};
    for (const auto& c : cases) {
        // The same order holds here: the plot time sets the range that the offset must fit into.
        tool->Plot()->SetTotalTime(c.plotTime);
        Child<QDoubleSpinBox>("SpinOffset")->setValue(c.offset);
        tool->SaveWindowSettings(kProfile, 0, saved, true);

        auto restored = std::make_unique<ToolScope>();
        restored->RestoreWindowSettings(kProfile, 0, saved, true);
        auto* offset = restored->findChild<QDoubleSpinBox*>(QStringLiteral("SpinOffset"));
        EXPECT_DOUBLE_EQ(restored->PlotTime(), c.plotTime);
        EXPECT_DOUBLE_EQ(offset->value(), c.offset) << c.plotTime;
        EXPECT_DOUBLE_EQ(offset->maximum(), c.plotTime / 2.0);
        QwtPlotMarker* line = restored->Plot()->MarkerOf(FormScopePlot::MarkerTriggerLine);
        // For the first row the line stands at 5000 / 2 + 1500 = 4000 ms.
        EXPECT_DOUBLE_EQ(restored->Plot()->TimeAt(line->xValue()), c.plotTime / 2.0 + c.offset)
            << c.plotTime;
    }
}

TEST_F(ToolScopeTest, WindowOrderRetitlesAndDropsTheSourcesOfAClosedPage)
{
    tool->SetWindowOrder({Page(1, QStringLiteral("Mill")), Page(2, QStringLiteral("Lathe"))});
    tool->OnAddDataFromMap(1, kAnalogA);
    tool->OnAddDataFromMap(2, kAnalogA);
    tool->OnAddDataFromMap(2, kAnalogB);
    int allChannels = 0;
    // Connected after the first window order, so only requests caused by the changes below are
    // counted.
    QObject::connect(tool.get(), &CTervoTool::FireRequestAllChannel,
                     [&allChannels](CTervoTool*) { ++allChannels; });

    // The ids stay the same and only a name changes, so the sources must survive and take the new
    // title.
    tool->SetWindowOrder({Page(1, QStringLiteral("Big mill")), Page(2, QStringLiteral("Lathe"))});
    auto* sources = Child<QComboBox>("ComboSource");
    EXPECT_EQ(sources->itemText(0), QStringLiteral("_ANA - Big mill"));
    EXPECT_EQ(tool->Plot()->SourceGroup(0)->title(), QStringLiteral("Plot Data - Big mill"));
    // One new window order causes one request for the channels, even if just a title changed.
    EXPECT_EQ(allChannels, 1);

    // The Lathe's page closes: its sources leave the plot, the trigger box and the engine.
    tool->SetWindowOrder({Page(1, QStringLiteral("Big mill"))});
    EXPECT_EQ(allChannels, 2);
    const QList<ScopePlotEntry> entries = tool->Plot()->PlotEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].windowId, 1);
    EXPECT_EQ(sources->count(), 1);
    // The engine has to let go of the closed window as well, not just the plot and the trigger
    // box.
    EXPECT_FALSE(tool->Engine().IsWindowInUse(2));
    EXPECT_TRUE(tool->Engine().IsWindowInUse(1));
    EXPECT_TRUE(Child<QAction>("actionRemoveAllSources")->isEnabled());

    Child<QAction>("actionRemoveAllSources")->trigger();
    EXPECT_EQ(sources->count(), 0);
    EXPECT_TRUE(tool->Engine().IsEmpty());
    EXPECT_FALSE(Child<QAction>("actionRemoveAllSources")->isEnabled());
}

// Catches the tool events posted to the application.
class ToolEventCatcher : public QObject
{
public:
    // A filter on the application object sees events for every object in it, which is why
    // eventFilter compares the receiver.
    ToolEventCatcher() { qApp->installEventFilter(this); }
    ~ToolEventCatcher() override { qApp->removeEventFilter(this); }
    QList<QPair<int, QString>> events;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && IsToolEventType(event->type())) {
            // The cast relies on the type check just above: only tool events have a Module.
            events.append({event->type(), static_cast<CToolEvent*>(event)->Module()});
            // Returning true stops the event here, so the application itself does not act on it.
            return true;
        }
        return false;
    }
};

TEST_F(ToolScopeTest, ActionsAskTheLauncherAndTheSourceTool)
{
    QSignalSpy preferences(tool.get(), &CTervoTool::FireRequestPropertyWindow);
    Child<QAction>("actionPreferences")->trigger();
    ASSERT_EQ(preferences.size(), 1);
    EXPECT_EQ(preferences[0][0].toInt(), 7);

    ConnectionStatus status = Page(4, QStringLiteral("Bench"));
    tool->SetConnectionInfo(status);
    // The catcher must be in place before the posted events are delivered. It removes its filter
    // when the test ends.
    ToolEventCatcher catcher;
    tool->Plot()->SourcesButton()->click();  // as "Choose Scope Sources"
    // The click only posts the event; this delivers it now, without running an event loop.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(catcher.events.size(), 1);
    EXPECT_EQ(catcher.events[0].first, kToolEventChooseSources);
    int sourceKind = 0, sourceWindow = 0, targetKind = 0, targetWindow = 0;
    // The event's text holds the link as four numbers: kind and window of the asking tool, then
    // kind and window of the tool asked for.
    ParseToolLink(catcher.events[0].second, sourceKind, sourceWindow, targetKind, targetWindow);
    EXPECT_EQ(sourceKind, 3);
    EXPECT_EQ(sourceWindow, 4);
    EXPECT_EQ(targetKind, 7);
    // The target window is the Scope's own, taken from the connection set above, so both tools
    // work on the same page.
    EXPECT_EQ(targetWindow, 4);

    tool->SetFloating(true);
    EXPECT_TRUE(Child<QAction>("actionRedock")->isVisible());
    tool->SetFloating(false);
    EXPECT_FALSE(Child<QAction>("actionRedock")->isVisible());
}

}  // namespace

// The scope plot offscreen: drops, sources and their plot ids and colours, the time base and
// cursors, the advanced panel, the curve-settings text, zoom, auto scale and the wheel.
#include "tools/scope/view/FormScopePlot.h"

#include "data/records/RecordFieldDescriptor.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"
#include "tools/scope/view/CScopeDivision.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FrameDataSource.h"
#include "tools/scope/view/ScopeCurveSettingsText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_text.h>

namespace {

// An analog word field that offers every display option, as "Analog" of an axis does.
DataRecordField AnalogField(int scalingCode = ScalingNone)
{
    // The options add up to the permitted choices of the display box, while scalingCode is the one
    // in force; the default starts the field unscaled, with gain 1 and offset 0.
    return DataRecordField(QStringLiteral("Analog"), DataWord, SignednessSigned, 2, 0, 0,
                           ScalingPlusMinus5 | ScalingPlusMinus10 | ScalingOffset10 |
                               ScalingOffset20 | ScalingLinear,
                           scalingCode, 1.0, 0.0);
}

// Gives each test a fresh, visible form and drives it as a user would: Add puts sources in, Fill
// gives them samples, and the mouse helpers work in axis units through CanvasPoint. The axes stay
// fixed at 0..2000 across and -1000..1000 up, whatever the time base or division, so positions in
// the tests are not milliseconds or values by themselves.
class FormScopePlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is made.
        EnsureWidgetApplication();
        modal = std::make_unique<ModalAnswerer>();
        // The counter is shared by all forms, so without the reset the colours a test expects
        // would depend on the tests run before it.
        FormScopePlot::ResetColorCounter();
        form = std::make_unique<FormScopePlot>();
        form->resize(800, 600);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Brings the scale maps up to the size of the shown canvas; CanvasPoint reads them, and
        // stale maps would send the mouse to wrong pixels.
        form->Plot()->replot();
    }

    // Returns the entry as the form made it; a plotId of -1 means that the source was refused.
    ScopePlotEntry Add(int window, const QString& key, const DataRecordField& field = AnalogField())
    {
        return form->AddDataSource(window, key, ControllerInfo(), field,
                                   QStringLiteral("Lab %1").arg(window));
    }

    // Samples 0..n-1 with the values given, one per sample time, shown over 0..2048.
    void Fill(const ScopePlotEntry& entry, const std::vector<qint16>& values)
    {
        // A failed assertion here leaves the helper and not the test, which then goes on with an
        // unfilled curve.
        CScopePlotCurveInfo* curve = form->FindCurve(entry.windowId, entry.key, entry.plotId);
        ASSERT_NE(curve, nullptr);
        curve->buffer.Init(entry.plotId, entry.key, static_cast<int>(values.size()) + 1,
                           curve->Field());
        int time = 0;
        for (qint16 value : values) {
            // The record is nothing but the two-byte word, in the little-endian order of the
            // field, whatever the host's own order is.
            QByteArray record(2, '\0');
            qToLittleEndian<qint16>(value, record.data());
            curve->buffer.Append(time, record, 1.0);
            // The samples are spread over the window by whole-number division: four values fall at
            // 0, 512, 1024 and 1536, three at 0, 682 and 1364. An empty list never reaches the
            // division.
            time += 2048 / static_cast<int>(values.size());
        }
        curve->SetTimeWindow(0.0, 2048.0);
    }

    // Turns axis units into canvas pixels. Rounding to whole pixels loses a little, which is why
    // results that come from a mouse position are compared with a tolerance.
    QPoint CanvasPoint(double x, double y) const
    {
        return QPoint(qRound(form->Plot()->transform(QwtPlot::xBottom, x)),
                      qRound(form->Plot()->transform(QwtPlot::yLeft, y)));
    }

    // Finds a widget by object name and type together; a miss is reported under that name, and
    // null is returned.
    template <typename T>
    T* Child(const char* name) const
    {
        T* child = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Mouse events straight to the canvas (offscreen, QTest's moves do not reach a widget).
    void Mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* canvas = form->Plot()->canvas();
        // Qt passes the buttons held once the event has happened: none after a release, none while
        // hovering, and the given button for a press or a move within a drag.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                         : type == QEvent::MouseMove && !dragging_
                                             ? Qt::NoButton
                                             : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), QPointF(canvas->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
        QCoreApplication::sendEvent(canvas, &event);
        // Updated after the event is delivered, so that the moves that follow count as dragging
        // until the release.
        if (type == QEvent::MouseButtonPress) dragging_ = true;
        if (type == QEvent::MouseButtonRelease) dragging_ = false;
    }
    void Drag(const QPoint& from, const QPoint& to,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        // The stop halfway gives the form a move between the two ends, as a real drag would; the
        // modifiers are held through to the release.
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
    }
    void Click(const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonPress, at, button);
        Mouse(QEvent::MouseButtonRelease, at, button);
    }

    // Reads the text as drawn beside the marker, both lines of it where the label has a time and a
    // frequency.
    QString Label(FormScopePlot::Marker marker) const
    {
        return form->MarkerOf(marker)->label().text();
    }

    // Declared before the form and therefore destroyed after it, so a dialog answerer exists for
    // the form's whole life.
    std::unique_ptr<ModalAnswerer> modal;
    std::unique_ptr<FormScopePlot> form;
    // True between a press and its release; Mouse needs it to tell a drag from hovering.
    bool dragging_ = false;
};

// One dropped text, whether it is taken, and the window and key of each signal it must raise, in
// order.
struct DropCase {
    const char* text;
    bool accepted;
    QList<QPair<int, QString>> added;
};

TEST_F(FormScopePlotTest, DropsAskForTheMapItemsOnly)
{
    // The cases fix the rules of the text: the leading word is case-sensitive, the DEV_MAP prefix
    // is not, and DEV_VAR items are passed over. A window that is no number counts as 0 and does
    // not refuse the drop, and a key keeps all colons after its prefix.
    const DropCase cases[] = {
        {"TERVOSUITE$Source$2$DEV_MAP:A#DEV_VAR:B#dev_map:C",
         true,
         {{2, QStringLiteral("A")}, {2, QStringLiteral("C")}}},
        {"tervosuite$Source$2$DEV_MAP:A", false, {}},
        {"TERVOSUITE$Source", false, {}},
        {"", false, {}},
        {"TERVOSUITE$Source$x$DEV_MAP:MAP_M4:Axis:AxisA:Analog",
         true,
         {{0, QStringLiteral("MAP_M4:Axis:AxisA:Analog")}}},
    };
    for (const DropCase& c : cases) {
        // A new spy for each case starts its count at zero.
        QSignalSpy spy(form.get(), &FormScopePlot::FireAddDataFromMap);
        QMimeData data;
        data.setText(QString::fromLatin1(c.text));
        QWidget* canvas = form->Plot()->canvas();
        // The enter event goes to the canvas and the drop to a source group, so both places are
        // shown to judge the text alike.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.text;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->SourceGroup(0), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted) << c.text;
        // Must hold before the loop, which indexes both lists by the same k.
        ASSERT_EQ(spy.size(), c.added.size()) << c.text;
        for (int k = 0; k < spy.size(); ++k) {
            EXPECT_EQ(spy[k][0].toInt(), c.added[k].first) << c.text;
            EXPECT_EQ(spy[k][1].toString(), c.added[k].second) << c.text;
        }
    }
}

TEST_F(FormScopePlotTest, AFifthWindowIsRefusedAndTheLastDeletionBringsBackThePrompt)
{
    // Both sources belong to window 1 and so share the first group; they differ in plot id and
    // colour.
    const ScopePlotEntry first = Add(1, QStringLiteral("_ANA"));
    const ScopePlotEntry second = Add(1, QStringLiteral("_ANB"));
    EXPECT_NE(first.plotId, second.plotId);
    EXPECT_EQ(first.color, QColor(Qt::red));
    EXPECT_EQ(second.color, QColor(Qt::blue));
    EXPECT_FALSE(form->SourcesButton()->isVisible());
    EXPECT_FALSE(form->DropLabel()->isVisible());
    EXPECT_EQ(form->SourceGroup(0)->title(), QStringLiteral("Plot Data - Lab 1"));
    // Windows 2 to 4 take the three remaining groups.
    for (int window : {2, 3, 4})
        EXPECT_GE(Add(window, QStringLiteral("_ANA")).plotId, 0);

    // The answer is set up before the call that opens the dialog, since a modal dialog holds that
    // call until it is closed.
    modal->AnswerWithButton(QStringLiteral("OK"));
    const ScopePlotEntry refused = Add(5, QStringLiteral("_ANA"));
    EXPECT_EQ(refused.plotId, -1);
    ASSERT_EQ(modal->Records().size(), 1);
    EXPECT_EQ(modal->Records()[0].title, QStringLiteral("Limit Reached"));
    EXPECT_EQ(modal->Records()[0].text, QStringLiteral("Controller limited reached."));
    // Two sources of window 1 and one each of windows 2, 3 and 4; the refused one left no entry.
    EXPECT_EQ(form->PlotEntries().size(), 5);
    // The refused source took a colour: the next one skips it.
    EXPECT_EQ(Add(4, QStringLiteral("_ANB")).color, QColor(Qt::darkBlue));

    QSignalSpy deleted(form.get(), &FormScopePlot::FireDeleteOperand);
    form->RemoveAllSources();
    // One signal per source: the five from before the refusal and the one added to window 4 after
    // it.
    EXPECT_EQ(deleted.size(), 6);
    EXPECT_TRUE(form->PlotEntries().isEmpty());
    EXPECT_TRUE(form->SourcesButton()->isVisible());
    EXPECT_TRUE(form->DropLabel()->isVisible());
    EXPECT_EQ(form->DropLabel()->text(), QStringLiteral("Drag and drop plot data here"));
    // The first group stays on show although it is empty, while the other groups disappear with
    // their last source.
    EXPECT_TRUE(form->SourceGroup(0)->isVisible());
    for (int slot = 1; slot < FormScopePlot::kSlotCount; ++slot)
        EXPECT_FALSE(form->SourceGroup(slot)->isVisible()) << slot;
}

TEST_F(FormScopePlotTest, PlotIdsWrapWithoutCollidingAndRunOutWithAClearRefusal)
{
    const ScopePlotEntry kept = Add(1, QStringLiteral("_ANA"));  // id 0 stays in use
    // 300 rounds exceed the 256 ids, so numbering has to wrap and come past id 0, which is still
    // taken and must be skipped.
    for (int k = 0; k < 300; ++k) {
        const ScopePlotEntry entry = Add(1, QStringLiteral("_ANB"));
        ASSERT_NE(entry.plotId, kept.plotId) << k;
        ASSERT_GE(entry.plotId, 0) << k;
        CScopePlotCurveInfo* curve = form->FindCurve(1, entry.key, entry.plotId);
        ASSERT_NE(curve, nullptr);
        // Deletes by way of the row, as its menu does. The curve pointer is not used afterwards,
        // and the next round looks up a new one.
        curve->row->OnDeleteSource();
    }
    // One id is already held, so this adds 255 more sources until all 256 are in use.
    while (form->PlotEntries().size() < FormScopePlot::kPlotIdCount)
        ASSERT_GE(Add(1, QStringLiteral("_ANC")).plotId, 0);
    modal->AnswerWithButton(QStringLiteral("OK"));
    // Window 1 already has its group, so it is the lack of ids that refuses this source and not
    // the limit on windows.
    EXPECT_EQ(Add(1, QStringLiteral("_AND")).plotId, -1);
    ASSERT_FALSE(modal->Records().isEmpty());
    EXPECT_EQ(modal->Records().last().text, QStringLiteral("All 256 plot ids are in use."));
}

TEST_F(FormScopePlotTest, TimeBaseAndTheTimeCursorLabel)
{
    // The total is spread over 20 divisions: 1000 ms gives 50 ms each.
    form->SetTotalTime(1000.0);
    EXPECT_DOUBLE_EQ(form->TimeDivisionBox()->value(), 50.0);
    // The cursors stand 95 percent of the width apart at the start, which is 950 ms here, and 1000
    // / 950 gives 1.05263 Hz.
    EXPECT_EQ(Label(FormScopePlot::MarkerRightTime), QStringLiteral("950 ms\n1.05263 Hz"));
    // Both cursors at one time: no frequency, and no division by zero.
    const QPoint meeting = CanvasPoint(1000.0, 0.0);
    // Both drags end on the same pixel, so rounding cannot leave a small difference between the
    // two times.
    Drag(CanvasPoint(FormScopePlot::kLeftCursorX, 0.0), meeting);
    Drag(CanvasPoint(FormScopePlot::kRightCursorX, 0.0), meeting);
    EXPECT_EQ(Label(FormScopePlot::MarkerRightTime), QStringLiteral("0 ms\n--- Hz"));
}

TEST_F(FormScopePlotTest, ThePanelFollowsTheSelectedCurvesDisplayOption)
{
    // Permitted options, display option and signedness as stored, and the end state of filling
    // the panel with them.
    const struct {
        // The end state can differ from the stored one: a scaled option makes the field signed
        // even if unsigned was stored, as in the second case, and a stored signedness of 0 ends as
        // unsigned. The two boxes are open for the linear option alone.
        const char* stored;
        int option;
        int signedness;
        bool boxes;  // multiplier and offset enabled
    } cases[] = {
        {"143$128$1", ScalingLinear, SignednessSigned, true},
        {"143$1$2", ScalingPlusMinus5, SignednessSigned, false},
        {"143$0$1", 0, SignednessSigned, false},
        {"143$0$2", 0, SignednessUnsigned, false},
        {"0$0$0", 0, SignednessUnsigned, false},
    };
    for (const auto& c : cases) {
        // Starting from a new source keeps one case's settings from showing up in the next.
        form->RemoveAllSources();
        const ScopePlotEntry entry = Add(1, QStringLiteral("_ANA"));
        // Eleven parts joined by dollar signs: six at the front that are the same for all cases,
        // the three of the case, then the multiplier and the offset.
        const QString text = QStringLiteral("0$100$0$false$false$false$") +
                             QLatin1String(c.stored) + QStringLiteral("$2.5$-3");
        form->ApplyCurveSettingsText(1, entry.key, entry.plotId, text);
        const DataRecordField field = form->FindCurve(1, entry.key, entry.plotId)->Field();
        EXPECT_EQ(field.scalingCode, c.option) << c.stored;
        EXPECT_EQ(field.signedness, c.signedness) << c.stored;
        // Multiplier and offset are kept in the field even where the option in force leaves their
        // boxes disabled.
        EXPECT_DOUBLE_EQ(field.gain, 2.5) << c.stored;
        EXPECT_DOUBLE_EQ(field.linearOffset, -3.0) << c.stored;
        EXPECT_EQ(form->MultiplierBox()->isEnabled(), c.boxes) << c.stored;
        EXPECT_EQ(Child<QDoubleSpinBox>("SpinAdvOffset")->isEnabled(), c.boxes) << c.stored;
        EXPECT_EQ(Child<QLabel>("LabelTool")->text(), QStringLiteral("Lab 1"));
    }
    // A custom value's multiplier and offset reach the curve as they are typed.
    form->RemoveAllSources();
    // The test selects nothing by hand: the panel works on the source just added. Its settings are
    // linear, as the boxes accept input only then.
    const ScopePlotEntry custom = Add(1, QStringLiteral("_ANA"));
    form->ApplyCurveSettingsText(1, custom.key, custom.plotId,
                                 QStringLiteral("0$100$0$false$false$false$143$128$1$2.5$-3"));
    // Setting the value raises the same change signal as typing it.
    form->MultiplierBox()->setValue(4.0);
    Child<QDoubleSpinBox>("SpinAdvOffset")->setValue(7.0);
    const DataRecordField field = form->FindCurve(1, custom.key, custom.plotId)->Field();
    EXPECT_DOUBLE_EQ(field.gain, 4.0);
    EXPECT_DOUBLE_EQ(field.linearOffset, 7.0);
}

TEST_F(FormScopePlotTest, CurveSettingsTextRoundTripAndWrongFieldCounts)
{
    const ScopePlotEntry source = Add(1, QStringLiteral("_ANA"));
    CScopePlotCurveInfo* curve = form->FindCurve(1, source.key, source.plotId);
    auto* options = Child<QComboBox>("ComboDisplayOption");
    // Looked up by scaling code, so the test does not depend on the order of the entries.
    options->setCurrentIndex(options->findData(ScalingOffset10));
    // Division, offset and derivative all get values other than their defaults, so that a part
    // lost on the way would show in the copy.
    curve->row->SetDivision(0.5, true);
    curve->row->SetOffset(2.25, true);
    curve->OnPlotRateOfChange(true);
    const QString text = form->CurveSettingsText(1, source.key, source.plotId);
    EXPECT_EQ(text.split(QLatin1Char('$')).size(), 11) << text.toStdString();
    // An unknown plot id gives an empty text.
    EXPECT_TRUE(form->CurveSettingsText(1, source.key, source.plotId + 1).isEmpty());

    const ScopePlotEntry copy = Add(2, QStringLiteral("_ANA"));
    CScopePlotCurveInfo* target = form->FindCurve(2, copy.key, copy.plotId);
    // One text has a twelfth part added, the other keeps just the first ten; both must be refused.
    for (const QString& wrong :
         {text + QStringLiteral("$1"), text.section(QLatin1Char('$'), 0, 9)}) {
        // A refusal is reported by a field without a name, and it comes before anything is
        // applied: the curve keeps its default division and derivative setting.
        EXPECT_TRUE(form->ApplyCurveSettingsText(2, copy.key, copy.plotId, wrong).name.isEmpty());
        EXPECT_DOUBLE_EQ(target->division, 100.0);
        EXPECT_FALSE(target->derivative);
    }
    const DataRecordField field = form->ApplyCurveSettingsText(2, copy.key, copy.plotId, text);
    EXPECT_DOUBLE_EQ(target->division, curve->division);
    EXPECT_DOUBLE_EQ(target->offset, curve->offset);
    EXPECT_TRUE(target->derivative);
    EXPECT_EQ(field.scalingCode, ScalingOffset10);
    // The copy sits in another window and still writes the same text, so the text holds settings
    // and not the identity of the source.
    EXPECT_EQ(form->CurveSettingsText(2, copy.key, copy.plotId), text);
}

TEST_F(FormScopePlotTest, CtrlDragZoomsARightClickRestores)
{
    const ScopePlotEntry source = Add(1, QStringLiteral("_ANA"));
    // The values matter little here; filling sets the curve's time window to 0..2048, which the
    // zoom then has to narrow.
    Fill(source, {0, 100, 200, 300});
    CScopePlotCurveInfo* curve = form->FindCurve(1, source.key, source.plotId);

    // A right click while not zoomed does nothing.
    Click(CanvasPoint(500, 0), Qt::RightButton);
    EXPECT_FALSE(form->IsZoomed());

    // Marks the left half of the plot over almost its full height.
    Drag(CanvasPoint(0.5, 990), CanvasPoint(1000, -990), Qt::ControlModifier);
    ASSERT_TRUE(form->IsZoomed());
    // Half of the 2000 units at 100 ms per division leaves 50 ms, and the curve's window shrinks
    // likewise from 2048 to 1024 sample times.
    EXPECT_NEAR(form->TimeDivisionBox()->value(), 50.0, 0.5);
    EXPECT_NEAR(form->ZoomStart(), 0.0, 1.0);
    EXPECT_NEAR(curve->windowSpan, 1024.0, 12.0);
    // The marked height is 1980 of 2000 units, so the division moves just a little, to about 99.
    EXPECT_NE(curve->division, 100.0);

    // A second zoom works inside the first: its right half.
    Drag(CanvasPoint(1000, 990), CanvasPoint(1999, -990), Qt::ControlModifier);
    // The axis units now cover 1000 ms, so position 1000 means 500 ms, and half of 50 ms per
    // division is 25.
    EXPECT_NEAR(form->ZoomStart(), 500.0, 5.0);
    EXPECT_NEAR(form->TimeDivisionBox()->value(), 25.0, 0.5);

    // One right click undoes both zooms at once and brings back the state from before the first,
    // not the one between.
    Click(CanvasPoint(500, 0), Qt::RightButton);
    EXPECT_FALSE(form->IsZoomed());
    EXPECT_DOUBLE_EQ(form->TimeDivisionBox()->value(), 100.0);
    EXPECT_DOUBLE_EQ(curve->division, 100.0);
    EXPECT_DOUBLE_EQ(curve->offset, 0.0);
    EXPECT_DOUBLE_EQ(curve->windowStart, 0.0);
    EXPECT_DOUBLE_EQ(curve->windowSpan, 2048.0);
}

TEST_F(FormScopePlotTest, AutoScalePutsVisibleCurvesIntoBands)
{
    form->OnAutoScale();  // nothing to scale: nothing happens
    QList<CScopePlotCurveInfo*> curves;
    for (int k = 0; k < 4; ++k) {
        const ScopePlotEntry entry = Add(1, QStringLiteral("_AN%1").arg(k));
        Fill(entry, {-500, 0, 1500});
        curves.append(form->FindCurve(1, entry.key, entry.plotId));
    }
    // A hidden curve must neither get a band nor take room from the others: with four bands each
    // would be 500 units high.
    curves[3]->row->ShowBox()->setChecked(false);
    form->OnAutoScale();
    // Three bands of 2000 / 3, about 667 units, with the first curve at the top.
    const double bands[3][2] = {{333.3, 1000.0}, {-333.3, 333.3}, {-1000.0, -333.3}};
    for (int k = 0; k < 3; ++k) {
        // The lowest value sits on the band's lower edge. The highest may end up to 20 units under
        // the upper edge but not above it; filling the band exactly would take a division of 300,
        // as the values span 2000.
        EXPECT_NEAR(curves[k]->PlotY(-500), bands[k][0], 1.0) << k;
        EXPECT_LE(curves[k]->PlotY(1500), bands[k][1] + 1.0) << k;
        EXPECT_GT(curves[k]->PlotY(1500), bands[k][1] - 20.0) << k;
    }
    EXPECT_DOUBLE_EQ(curves[3]->division, 100.0);
    EXPECT_DOUBLE_EQ(curves[3]->offset, 0.0);
}

TEST_F(FormScopePlotTest, CursorsTraceTriggerLineAndWheel)
{
    const ScopePlotEntry source = Add(1, QStringLiteral("_ANA"));
    // On the axis the samples stand at 0, 500, 1000 and 1500, since 2048 sample times fill 2000
    // units.
    Fill(source, {0, 200, 400, 600});
    CScopePlotCurveInfo* curve = form->FindCurve(1, source.key, source.plotId);
    QWidget* canvas = form->Plot()->canvas();

    // Hovering near a visible time cursor shows an open hand; a hidden one cannot be grabbed.
    Mouse(QEvent::MouseMove, CanvasPoint(FormScopePlot::kLeftCursorX, 0) + QPoint(4, 0));
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);
    form->OnShowCursor(false);
    EXPECT_EQ(form->MarkerAt(CanvasPoint(FormScopePlot::kLeftCursorX, 0)), nullptr);
    form->OnShowCursor(true);

    // Dragging the trigger line reports the time under the mouse.
    form->SetTriggerMarker(true, 1, source.key, source.plotId, 1000.0, 0.0);
    QSignalSpy offset(form.get(), &FormScopePlot::FireTriggerOffsetChanged);
    // The line is picked up well above zero, so it can be grabbed along its height.
    Drag(CanvasPoint(1000, 500), CanvasPoint(1500, 500));
    ASSERT_FALSE(offset.isEmpty());
    // Moves may report on the way too, so the last signal counts. At the default 100 ms per
    // division one axis unit is one millisecond.
    EXPECT_NEAR(offset.last()[0].toDouble(), 1500.0, 5.0);
    // Takes the line off the plot before the clicks below, one of which lands close to where it
    // was set.
    form->SetTriggerMarker(false, -1, QString(), -1, 0.0, 0.0);

    // The two-click trace: first the lower and left cursors, then the upper and right ones.
    QSignalSpy stopped(form.get(), &FormScopePlot::FireStopDataTrace);
    form->OnTraceDataPoint(true);
    Click(CanvasPoint(0, 0));
    // The narrow tolerance shows that the cursor snaps to the sample: a bare pixel position would
    // be off by more than that.
    EXPECT_NEAR(form->MarkerOf(FormScopePlot::MarkerLeftTime)->xValue(), 0.0, 1e-6);
    EXPECT_NEAR(form->MarkerOf(FormScopePlot::MarkerLowerValue)->yValue(), 0.0, 1e-6);
    Click(CanvasPoint(1010, 390));
    // A click at 1010, 390 goes to the nearest sample, the third: time 1024 of 2048 is 1000 on the
    // axis, and its value 400 is 400 high at a division of 100.
    EXPECT_NEAR(form->MarkerOf(FormScopePlot::MarkerRightTime)->xValue(), 1000.0, 1e-6);
    EXPECT_NEAR(form->MarkerOf(FormScopePlot::MarkerUpperValue)->yValue(), 400.0, 1e-6);
    // The second click ends the trace by itself and reports it once, with false.
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_FALSE(stopped[0][0].toBool());
    EXPECT_FALSE(form->IsTraceMode());

    // One notch forward halves the division and keeps the value under the mouse.
    const QPoint at = CanvasPoint(800, 300);
    // The value under the mouse is its height in divisions times the division, plus the offset:
    // here 3 * 100 + 0 = 300.
    const double before = 300.0 / 100.0 * curve->division + curve->offset;
    // An angle of 120 is one notch of a usual wheel.
    QWheelEvent wheel(QPointF(at), QPointF(canvas->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &wheel);
    EXPECT_DOUBLE_EQ(curve->division, 50.0);
    // Read back from the pixel, as the height was rounded on the way there. At a division of 50
    // the offset has to become about 150 to keep 300 in place: 3 * 50 + 150.
    const double y = form->Plot()->invTransform(QwtPlot::yLeft, at.y());
    EXPECT_NEAR(y / 100.0 * curve->division + curve->offset, before, 1.0);
}

TEST_F(FormScopePlotTest, TriggerLevelIsConvertedWithTheCurvesOwnResolution)
{
    ControllerInfo older;
    // Set before the source is added, because the controller's details are handed over with it.
    older.oldFirmware = true;
    const ScopePlotEntry source = form->AddDataSource(
        1, QStringLiteral("_ANA"), older, AnalogField(ScalingPlusMinus5), QStringLiteral("Lab"));
    double raw = 0.0;
    bool isSigned = false;
    // The level is given in the units of the display option, here the one for plus and minus 5,
    // and comes back as the raw number.
    ASSERT_TRUE(form->TriggerLevelToRaw(1, source.key, source.plotId, 2.0, &raw, &isSigned));
    const DataRecordField field = form->FindCurve(1, source.key, source.plotId)->Field();
    // What the user sees at that raw value is the level the user chose.
    EXPECT_NEAR(field.ToNumber(true, static_cast<qint64>(std::llround(raw))), 2.0, 0.01);
    EXPECT_TRUE(isSigned);
    // Window 2 has no such source: the call fails and also sets the raw value, left over from the
    // call before, to zero.
    EXPECT_FALSE(form->TriggerLevelToRaw(2, source.key, source.plotId, 2.0, &raw, &isSigned));
    EXPECT_EQ(raw, 0.0);
}

TEST_F(FormScopePlotTest, DeviceInfoLinksTheOperandsFieldAndKeepsTheUsersScaling)
{
    ProfileSandbox sandbox;  // the data folder with our map
    // A restored source: its settings are known before its controller is.
    const ScopePlotEntry source = form->AddDataSource(1, QStringLiteral("_ANA"), ControllerInfo(),
                                                      DataRecordField(), QStringLiteral("Lab"));
    form->ApplyCurveSettingsText(1, source.key, source.plotId,
                                 QStringLiteral("0$100$0$false$false$false$7$4$1$1$0"));
    ControllerInfo m4;
    m4.mapSet = QStringLiteral("MAP_M4");
    // Name, data type and place in the record come from the map through the operand's key; the
    // options, scaling and signedness set above must survive the linking.
    form->ApplyDeviceInfo(1, m4);
    form->ApplyDeviceInfo(2, m4);  // no such window: nothing
    const DataRecordField field = form->FindCurve(1, source.key, source.plotId)->Field();
    EXPECT_EQ(field.name, QStringLiteral("Analog"));
    EXPECT_EQ(field.dataType, DataWord);
    // The user's 7 stays as the set of permitted options. It has three bits set, and the display
    // box offers one entry more than that.
    EXPECT_EQ(field.option, 7);
    EXPECT_EQ(field.scalingCode, ScalingOffset10);
    EXPECT_EQ(field.signedness, SignednessSigned);
    EXPECT_GT(field.offset, 0);
    // The panel shows the linked field's options.
    EXPECT_EQ(Child<QComboBox>("ComboDisplayOption")->count(), 4);
    EXPECT_EQ(Child<QComboBox>("ComboDisplayOption")->currentData().toInt(), ScalingOffset10);
}

}  // namespace

// The Tuner's plot: trace placement and the "Div:" boxes, zoom and unzoom, the nearest-sample
// look-up, the two-click read-out, level cursors, the wheel, points, colours, overlays and the
// data files through their dialogs.

#include "tools/tuner/trace/CPlotCurveInfo.h"
#include "tools/tuner/trace/TunerDataFile.h"
#include "tools/tuner/trace/TunerPlotArea.h"

#include "plot/CachedPlotCurve.h"
#include "plot/ReducedPlotCurve.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>

#include <cmath>
#include <functional>
#include <optional>

namespace {

using Area = TunerPlotArea;

// The step may be negative: Ramp(101, 5, -1) runs from 5 down to -95, which gives TE a range on
// both sides of zero.
QVector<int> Ramp(int count, int from, int step)
{
    QVector<int> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = from + i * step;
    return values;
}

QVector<double> Volts(int count)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = std::sin(i / 10.0);
    return values;
}

// Holds one shown plot area wired to its two actions. Members are destroyed in reverse order, so
// the area goes first and the actions whose addresses it was given outlive it; keep m_area
// declared last.
class TunerPlotAreaTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object is built. The QApplication must exist by then, because
    // the fixture has a widget as a member.
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    TunerPlotAreaTest()
    {
        m_readOut.setCheckable(true);
        m_showOverlay.setCheckable(true);
        // "toggled" also fires on setChecked, so a test starts the read-out by checking the
        // action. "triggered", used for the overlay below, fires only on a real activation, so
        // setChecked on that action alone calls nothing.
        QObject::connect(&m_readOut, &QAction::toggled, &m_area, &Area::OnTraceDataPoint);
        QObject::connect(&m_showOverlay, &QAction::triggered, &m_area, &Area::OnShowOverlay);
        m_area.UseActions(&m_readOut, &m_showOverlay);
        // At 2 ms per sample, sample i lies at 2 * i ms, so the last of 101 samples is at 200 ms.
        // The times expected in the tests depend on this value.
        m_area.SetRecordInterval(2.0);
        m_area.resize(900, 500);
        m_area.show();
    }

    // 101 samples, 0 to 200 ms.
    void LoadRun()
    {
        // RP runs from 0 to 4000, TP from 0 to 3900, TE from 5 down to -95, and TT is a sine
        // within 1 and -1. At time t RP is 20 * t, which gives the read-out values expected below.
        m_area.SetTuningData(Ramp(101, 0, 40), Ramp(101, 0, 39), Ramp(101, 5, -1), Volts(101));
    }

    double TimeSpan() const
    {
        const QwtScaleDiv& div = m_area.Plot()->axisScaleDiv(QwtPlot::xBottom);
        return div.upperBound() - div.lowerBound();
    }
    QString Label(int cursor) const { return m_area.CursorMarker(cursor)->label().text(); }
    QWidget* Canvas() const { return m_area.Plot()->canvas(); }
    // Takes y in the plot's own units, not in a trace's values. The result is rounded to whole
    // pixels, so a time or level read back after a mouse event can be slightly off; tests that
    // drag allow for that.
    QPoint Pixel(double time, double y) const
    {
        return QPoint(qRound(m_area.Plot()->transform(QwtPlot::xBottom, time)),
                      qRound(m_area.Plot()->transform(QwtPlot::yLeft, y)));
    }
    // The event goes straight to the canvas and is handled before the call returns. It names no
    // pressed button, so in the drag tests only the mousePress sent earlier tells a drag from
    // plain movement.
    void Move(const QPoint& pixel)
    {
        QMouseEvent move(QEvent::MouseMove, pixel, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &move);
    }

    ModalAnswerer m_modals;
    QAction m_readOut;
    QAction m_showOverlay;
    Area m_area;
};

// The RP trace with values from low to high, placed at 500 with range 500.
struct PlaceCase {
    const char* name;
    double low;
    double high;
    double multiplier;
    double box;
};

TEST_F(TunerPlotAreaTest, PlaceTraceAndTheDivisionBox)
{
    // A multiplier is the value per 100 plot units, so a range of 500 has five divisions. 1234 / 5
    // = 246.8 becomes 247, 8 / 5 = 1.6 is kept, and 0.02 / 5 = 0.004 is raised to 0.1.
    const PlaceCase cases[] = {
        {"span 1234 rounds up to whole", 0, 1234, 247, 247},
        {"span 8 stays fractional", 100, 108, 1.6, 1.6},
        {"span 0.02 becomes the box's smallest", 0, 0.02, 0.1, 0.1},
    };
    CPlotCurveInfo* rp = m_area.TraceInfo(Area::TraceRP);
    for (const PlaceCase& test : cases) {
        rp->SetPlotData(QVector<double>{0, 1, 2}, QVector<double>{test.low, test.high, test.low});
        rp->PlaceTrace(500, 500);
        EXPECT_DOUBLE_EQ(rp->Multiplier(), test.multiplier) << test.name;
        EXPECT_DOUBLE_EQ(m_area.DivisionBox(Area::TraceRP)->value(), test.box) << test.name;
        EXPECT_DOUBLE_EQ(rp->MarkerPosition(), 500) << test.name;
        EXPECT_NEAR(rp->PlotYOf(test.low), 500, 1e-9) << test.name;
        EXPECT_EQ(m_area.MaxLabel(Area::TraceRP)->text(),
                  QStringLiteral("Max=") + QString::number(test.high, 'g', 6))
            << test.name;
    }
    // Equal values: the marker moves, the multiplier stays.
    const double before = rp->Multiplier();
    rp->SetPlotData(QVector<double>{0, 1}, QVector<double>{7, 7});
    rp->PlaceTrace(-500, 500);
    EXPECT_DOUBLE_EQ(rp->MarkerPosition(), -500);
    EXPECT_DOUBLE_EQ(rp->Multiplier(), before);
}

TEST_F(TunerPlotAreaTest, NewDataPlacesTracesFitsTimeAxisAndMovesCursors)
{
    LoadRun();
    EXPECT_TRUE(m_area.Plot()->axisEnabled(QwtPlot::xBottom));
    // The axis may end beyond the last sample, so the second cursor is compared with the axis end
    // and not with 200.
    const double upper = m_area.Plot()->axisScaleDiv(QwtPlot::xBottom).upperBound();
    EXPECT_GE(upper, 200.0);
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::FirstTimeCursor)->xValue(), 0.0);
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::SecondTimeCursor)->xValue(), upper);
    // Times are in milliseconds, so the frequency is 1000 / delta. With an axis end of 200 the
    // label reads "200.00 delta=200.0, 5.00 Hz".
    EXPECT_EQ(Label(Area::SecondTimeCursor),
              QString::number(upper, 'f', 2) + QStringLiteral(" delta=") +
                  QString::number(upper, 'f', 1) + QStringLiteral(", ") +
                  QString::number(1000.0 / upper, 'f', 2) + QStringLiteral(" Hz"));
    // Bottom edges of the four bands, RP at the top and TT at the bottom. Each trace's smallest
    // value sits on its edge and its largest must stay within the trace range above it.
    const double placements[] = {500, 0, -500, -1000};
    for (int trace = 0; trace < Area::TraceCount; ++trace) {
        const CPlotCurveInfo* info = m_area.TraceInfo(trace);
        EXPECT_DOUBLE_EQ(info->MarkerPosition(), placements[trace]) << trace;
        EXPECT_LE(info->PlotYOf(info->MaxValue()), placements[trace] + Area::kTraceRange + 1e-9);
        EXPECT_EQ(info->LiveCurve()->dataSize(), 101u);
    }
    // A trace of another length is emptied; the others keep their data.
    m_area.SetTuningData(Ramp(10, 0, 1), Ramp(10, 0, 1), Ramp(9, 0, 1), Volts(10));
    QVector<double> times, values;
    m_area.TraceInfo(Area::TraceTE)->GetPlotData(times, values);
    EXPECT_TRUE(values.isEmpty());
    // TT comes after the emptied TE in the argument list, so its ten values also show that an odd
    // length does not stop the traces behind it.
    m_area.TraceInfo(Area::TraceTT)->GetPlotData(times, values);
    EXPECT_EQ(values.size(), 10);
}

TEST_F(TunerPlotAreaTest, ZoomIgnoresSmallRectanglesAndUnzoomRestoresTheFirstScale)
{
    LoadRun();
    CPlotCurveInfo* rp = m_area.TraceInfo(Area::TraceRP);
    // Taken before any zoom, as these are the values that OnUnZoom has to bring back at the end.
    const double multiplier = rp->Multiplier();
    const double offset = rp->Offset();
    const double span = TimeSpan();
    // Too low (25 units) or too narrow (a twentieth of the span): nothing changes.
    m_area.OnZoom(QRectF(10, 100, span / 2, 25));
    m_area.OnZoom(QRectF(10, 100, span / 20, 400));
    EXPECT_FALSE(rp->IsZoomed());
    EXPECT_DOUBLE_EQ(TimeSpan(), span);

    // Selects times 20 to 120 and plot heights 500 to 900, large enough in both directions to be
    // accepted.
    m_area.OnZoom(QRectF(20, 500, 100, 400));
    EXPECT_TRUE(rp->IsZoomed());
    // The selected 400 units are four divisions, stretched over the twenty of the full height. RP
    // starts at 4000 / 5 = 800 per division, so it becomes 800 * 4 / 20 = 160.
    EXPECT_DOUBLE_EQ(rp->Multiplier(), multiplier * 400 / 100 / 20);
    EXPECT_DOUBLE_EQ(TimeSpan(), 100);
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::FirstTimeCursor)->xValue(), 20);
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::SecondTimeCursor)->xValue(), 120);
    // A second zoom on top of the first, so that unzooming must go back to the scale before both
    // and not just one step.
    m_area.OnZoom(QRectF(30, -200, 50, 300));

    m_area.OnUnZoom();
    EXPECT_FALSE(rp->IsZoomed());
    EXPECT_DOUBLE_EQ(rp->Multiplier(), multiplier);
    EXPECT_DOUBLE_EQ(rp->Offset(), offset);
    EXPECT_DOUBLE_EQ(TimeSpan(), span);
}

TEST_F(TunerPlotAreaTest, NewDataWhileZoomedIsPlacedAfreshAndUnzoomKeepsTheFirstScale)
{
    LoadRun();
    CPlotCurveInfo* rp = m_area.TraceInfo(Area::TraceRP);
    // This is 4000 / 5 = 800, the scale of the first run before it is zoomed.
    const double first = rp->Multiplier();
    m_area.OnZoom(QRectF(20, 500, 100, 400));
    m_area.SetTuningData(Ramp(101, 0, 80), Ramp(101, 0, 39), Ramp(101, 5, -1), Volts(101));
    // RP now reaches 8000, so the new placement gives 1600 per division and ignores the zoomed
    // value of 160.
    EXPECT_DOUBLE_EQ(rp->Multiplier(), 8000.0 / 5.0);
    EXPECT_DOUBLE_EQ(rp->MarkerPosition(), 500);
    m_area.OnUnZoom();
    // The scale saved at the zoom outlasts the new data: RP returns to 800 from the first run, not
    // to the 1600 the second was placed with.
    EXPECT_DOUBLE_EQ(rp->Multiplier(), first);
}

struct NearestCase {
    const char* name;
    double time;
    std::optional<QPointF> sample;
};

TEST(TunerTraceNearestTest, NearestPointAsTable)
{
    EnsureWidgetApplication();
    CPlotCurveInfo trace(nullptr, Qt::red);
    // Without samples there is nothing to be nearest to, so the result is empty and not a default
    // point.
    EXPECT_FALSE(trace.NearestPoint(5).has_value());
    trace.SetPlotData(QVector<double>{0, 10, 20}, QVector<double>{1, 2, 3});
    // Times outside the data are held to the first or last sample. Between samples the distance
    // decides: 13 is 3 from 10 and 7 from 20, while 16 is only 4 from 20. At 15 both are 5 away.
    const NearestCase cases[] = {
        {"before the first", -5, QPointF(0, 1)},         {"equal to one", 10, QPointF(10, 2)},
        {"equal to the last", 20, QPointF(20, 3)},       {"beyond the last", 25, QPointF(20, 3)},
        {"nearer the earlier", 13, QPointF(10, 2)},      {"nearer the later", 16, QPointF(20, 3)},
        {"a tie takes the earlier", 15, QPointF(10, 2)},
    };
    for (const NearestCase& test : cases)
        EXPECT_EQ(trace.NearestPoint(test.time), test.sample) << test.name;
}

TEST_F(TunerPlotAreaTest, TwoClickReadOut)
{
    LoadRun();
    const CPlotCurveInfo* rp = m_area.TraceInfo(Area::TraceRP);
    // Checking the action emits "toggled", which starts the read-out through the connection made
    // in the fixture.
    m_readOut.setChecked(true);
    // Moving places the first pair on the nearest sample (t 50, RP 1000).
    Move(Pixel(50.4, 0));
    // 50.4 lies between the samples at 50 and 52, so an exact 50 shows that the cursor snaps to
    // the data and does not follow the mouse.
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::FirstTimeCursor)->xValue(), 50);
    EXPECT_EQ(Label(Area::FirstTimeCursor), QStringLiteral("50"));
    EXPECT_EQ(Label(Area::FirstLevelCursor), QStringLiteral("1000"));
    // The label shows the trace's value but the marker stands in plot units. RP's 1000 at 800 per
    // division is 125 units above the band's edge at 500, thus 625.
    EXPECT_NEAR(m_area.CursorMarker(Area::FirstLevelCursor)->yValue(), rp->PlotYOf(1000), 1e-9);
    // The first click fixes it and places the second pair (t 150, RP 3000).
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(150, 0));
    EXPECT_EQ(m_area.ReadOutCount(), 1);
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::SecondTimeCursor)->xValue(), 150);
    // The delta is taken from the fixed first cursor: 150 - 50 = 100 ms, and 1000 / 100 = 10 Hz.
    EXPECT_EQ(Label(Area::SecondTimeCursor), QStringLiteral("150.00 delta=100.0, 10.00 Hz"));
    EXPECT_EQ(Label(Area::SecondLevelCursor), QStringLiteral("     3000 delta=2000.0"));
    // Beyond the last sample: the last one (t 200, RP 4000).
    Move(Pixel(260, 0));
    EXPECT_EQ(Label(Area::SecondTimeCursor), QStringLiteral("200.00 delta=150.0, 6.67 Hz"));
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::FirstTimeCursor)->xValue(), 50);
    // The second click ends the read-out.
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(100, 0));
    EXPECT_FALSE(m_readOut.isChecked());
    // The closing click was at 100, yet the cursor stays on the 200 set by the last move. The
    // second click only ends the read-out and places nothing.
    EXPECT_DOUBLE_EQ(m_area.CursorMarker(Area::SecondTimeCursor)->xValue(), 200);
}

TEST_F(TunerPlotAreaTest, SelectionShowsLevelCursorsAndSinksItsFrame)
{
    LoadRun();
    EXPECT_EQ(m_area.SelectedTrace(), Area::TraceRP);
    EXPECT_TRUE(m_area.CursorMarker(Area::FirstLevelCursor)->isVisible());
    // A press on the selected trace's group clears the selection; the level cursors go.
    QTest::mousePress(m_area.TraceGroup(Area::TraceRP), Qt::LeftButton, Qt::NoModifier,
                      QPoint(3, 3));
    EXPECT_EQ(m_area.SelectedTrace(), Area::NoTrace);
    EXPECT_FALSE(m_area.CursorMarker(Area::FirstLevelCursor)->isVisible());
    EXPECT_FALSE(m_area.CursorMarker(Area::SecondLevelCursor)->isVisible());
    // No trace selected: the read-out does nothing.
    m_readOut.setChecked(true);
    QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(150, 0));
    EXPECT_EQ(m_area.ReadOutCount(), 0);
    // Unchecked again so that the rest of the test runs without a read-out in progress.
    m_readOut.setChecked(false);

    QTest::mousePress(m_area.TraceGroup(Area::TraceTE), Qt::RightButton, Qt::NoModifier,
                      QPoint(3, 3));
    EXPECT_EQ(m_area.SelectedTrace(), Area::TraceTE);
    EXPECT_EQ(m_area.TraceFrame(Area::TraceTE)->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(m_area.TraceFrame(Area::TraceRP)->frameShadow(), QFrame::Raised);
    const CPlotCurveInfo* te = m_area.TraceInfo(Area::TraceTE);
    // The level cursors stand at -1000 and 1000 in plot units. TE has 100 / 5 = 20 per division
    // and its smallest value, -95, at -500, so the labels should give -195 and 205, with a delta
    // of 400.
    const double low = te->ValueAt(-1000);
    const double high = te->ValueAt(1000);
    EXPECT_EQ(Label(Area::FirstLevelCursor),
              QString(8, QLatin1Char(' ')) + QString::number(low, 'f', 1));
    EXPECT_EQ(Label(Area::SecondLevelCursor),
              QString(8, QLatin1Char(' ')) + QString::number(high, 'f', 1) +
                  QStringLiteral(" delta=") + QString::number(high - low, 'f', 1));
}

TEST_F(TunerPlotAreaTest, WheelStepsTheSelectedMultiplierByATenth)
{
    LoadRun();
    CPlotCurveInfo* rp = m_area.TraceInfo(Area::TraceRP);
    // Sets a round starting value in place of the one from the placement, so that the steps are
    // easy to follow.
    rp->OnChangeMultiplier(100);
    const QPoint at = Pixel(100, 0);
    // An angle delta of 120 is one notch of an ordinary wheel.
    QWheelEvent up(at, Canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Canvas(), &up);
    EXPECT_DOUBLE_EQ(rp->Multiplier(), 110);
    QWheelEvent down(at, Canvas()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Canvas(), &down);
    // Each step is a tenth of the current multiplier, so one notch up and one down do not cancel
    // out: 100 + 10 = 110, then 110 - 11 = 99.
    EXPECT_DOUBLE_EQ(rp->Multiplier(), 99);
}

TEST_F(TunerPlotAreaTest, DraggingATimeCursorAndTheSelectedTrace)
{
    LoadRun();
    const double upper = m_area.CursorMarker(Area::SecondTimeCursor)->xValue();
    // The first time cursor stands at 0 after loading, so this press takes hold of it. The height
    // of 300 keeps clear of the level cursors at the top and bottom.
    QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(0, 300));
    Move(Pixel(40, 300));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(40, 300));
    const double moved = m_area.CursorMarker(Area::FirstTimeCursor)->xValue();
    EXPECT_NEAR(moved, 40, 2);
    // Uses the position the cursor really reached, as the pixel rounding may leave it a little off
    // 40. A dragged cursor shows two decimals, unlike the read-out's plain "50".
    EXPECT_EQ(Label(Area::FirstTimeCursor), QString::number(moved, 'f', 2));
    EXPECT_EQ(Label(Area::SecondTimeCursor),
              QString::number(upper, 'f', 2) + QStringLiteral(" delta=") +
                  QString::number(upper - moved, 'f', 1) + QStringLiteral(", ") +
                  QString::number(1000.0 / (upper - moved), 'f', 2) + QStringLiteral(" Hz"));
    // Both time cursors at one time: no division by zero.
    m_area.CursorMarker(Area::FirstTimeCursor)->setXValue(upper);
    QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(upper, 300));
    Move(Pixel(upper, 300));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(upper, 300));
    EXPECT_TRUE(Label(Area::SecondTimeCursor).endsWith(QStringLiteral("delta=0.0, --- Hz")))
        << Label(Area::SecondTimeCursor).toStdString();

    // Away from every cursor the selected trace moves with the mouse.
    CPlotCurveInfo* rp = m_area.TraceInfo(Area::TraceRP);
    const double marker = rp->MarkerPosition();
    QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(100, 600));
    Move(Pixel(100, 400));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, Pixel(100, 400));
    // The drag goes 200 plot units down. The canvas shows 2000 units in fewer than 500 pixels, so
    // one pixel is more than 4 units and the limit of 10 covers the rounding at both ends.
    EXPECT_NEAR(rp->MarkerPosition(), marker - 200, 10);
}

TEST_F(TunerPlotAreaTest, PointsColoursAndOverlay)
{
    LoadRun();
    m_area.OnShowDataPoints(true);
    EXPECT_NE(m_area.TraceInfo(Area::TraceTP)->LiveCurve()->symbol(), nullptr);
    m_area.OnShowDataPoints(false);
    EXPECT_EQ(m_area.TraceInfo(Area::TraceTP)->LiveCurve()->symbol(), nullptr);

    // A cancelled colour dialog changes nothing; a chosen colour reaches button and trace.
    m_modals.AnswerWith([](QDialog* dialog) { dialog->reject(); });
    // The answer must be set before this call, since the call opens the modal dialog and the
    // answer is what closes it.
    m_area.OnChangeTPColor();
    EXPECT_EQ(m_area.TraceInfo(Area::TraceTP)->Color(), QColor(Qt::blue));
    ASSERT_EQ(m_modals.Records().size(), 1);
    EXPECT_EQ(m_modals.Records().first().title, QStringLiteral("Change plot color"));
    m_modals.AnswerWith([](QDialog* dialog) {
        auto* colors = qobject_cast<QColorDialog*>(dialog);
        ASSERT_NE(colors, nullptr);
        // accept() takes the dialog's current color as the chosen one, so the color has to be set
        // first.
        colors->setCurrentColor(QColor(Qt::darkGreen));
        colors->accept();
    });
    m_area.OnChangeTPColor();
    EXPECT_EQ(m_area.TraceInfo(Area::TraceTP)->Color(), QColor(Qt::darkGreen));
    // The color group is named outright, so the result does not depend on whether the window is
    // active.
    EXPECT_EQ(m_area.TraceButton(Area::TraceTP)
                  ->palette()
                  .color(QPalette::Inactive, QPalette::ButtonText),
              QColor(Qt::darkGreen));

    // Capturing copies the live data and checks "Show Overlay".
    EXPECT_FALSE(m_area.TraceInfo(Area::TraceRP)->OverlayCurve()->isVisible());
    m_area.OnCaptureOverlay();
    EXPECT_TRUE(m_showOverlay.isChecked());
    EXPECT_TRUE(m_area.TraceInfo(Area::TraceRP)->OverlayCurve()->isVisible());
    EXPECT_EQ(m_area.TraceInfo(Area::TraceRP)->OverlayCurve()->dataSize(), 101u);
    // Hiding a trace hides its live curve and marker, not its overlay.
    m_area.TraceButton(Area::TraceRP)->setChecked(false);
    EXPECT_FALSE(m_area.TraceInfo(Area::TraceRP)->LiveCurve()->isVisible());
    EXPECT_FALSE(m_area.TraceInfo(Area::TraceRP)->MinimumMarker()->isVisible());
    EXPECT_TRUE(m_area.TraceInfo(Area::TraceRP)->OverlayCurve()->isVisible());
}

class TunerPlotFilesTest : public TunerPlotAreaTest
{
protected:
    // Sets the answer for the next file dialog, so call it before the action that opens one. The
    // path is captured by value because the lambda runs after this call has returned. "accept" is
    // invoked by name because QFileDialog declares it protected.
    void ChooseFile(const QString& path)
    {
        m_modals.AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    QTemporaryDir m_folder;
};

TEST_F(TunerPlotFilesTest, SavePlotDataThenLoadItAsOverlay)
{
    LoadRun();
    ChooseFile(m_folder.filePath(QStringLiteral("run")));
    m_area.OnSaveLiveData();
    ASSERT_EQ(m_modals.Records().size(), 1);
    EXPECT_EQ(m_modals.Records().first().title, QStringLiteral("Save Data File As"));
    // The name chosen was "run" without a suffix; saving has to add ".tdf".
    const QString saved = m_folder.filePath(QStringLiteral("run.tdf"));
    ASSERT_TRUE(QFile::exists(saved));

    ChooseFile(saved);
    m_area.OnLoadData();
    EXPECT_TRUE(m_showOverlay.isChecked());
    for (int trace = 0; trace < Area::TraceCount; ++trace) {
        QVector<double> liveTimes, live, overlayTimes, overlay;
        m_area.TraceInfo(trace)->GetPlotData(liveTimes, live);
        m_area.TraceInfo(trace)->GetOverlayData(overlayTimes, overlay);
        // Stops the test on unequal sizes, as the loop below indexes both lists by the length of
        // the live one.
        ASSERT_EQ(overlay.size(), live.size()) << trace;
        for (int i = 0; i < live.size(); ++i)
            EXPECT_NEAR(overlay.at(i), live.at(i), std::abs(live.at(i)) * 1e-5 + 1e-9);
    }
}

TEST_F(TunerPlotFilesTest, UnequalTracesSaveNothingAndLoadedValuesWidenTheRange)
{
    LoadRun();
    m_area.TraceInfo(Area::TraceTT)->SetPlotData(QVector<double>{0, 1}, QVector<double>{1, 2});
    m_area.OnSaveLiveData();
    // TT has 2 samples and the others 101, so the save ends before its file dialog opens. No
    // answer was set for one.
    EXPECT_TRUE(m_modals.Records().isEmpty());

    const QString path = m_folder.filePath(QStringLiteral("wide.tdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TIME, RP, TP, TE, TT\n0, -9000, 0, 0, 0\n2, 9000, 0, 0, 0\n");
    file.close();
    ASSERT_TRUE(m_area.LoadDataFile(path));
    const CPlotCurveInfo* rp = m_area.TraceInfo(Area::TraceRP);
    EXPECT_DOUBLE_EQ(rp->MinValue(), -9000);
    EXPECT_DOUBLE_EQ(rp->MaxValue(), 9000);
    // The file's RP goes beyond the live 0 to 4000 at both ends. The combined span of 18000 over
    // five divisions gives 3600.
    EXPECT_DOUBLE_EQ(rp->Multiplier(), 3600);

    // A name ending ".TDF" is not loaded.
    const QString upper = m_folder.filePath(QStringLiteral("wide.TDF"));
    // The copy has the same content as the file that just loaded, so only the case of the suffix
    // can cause the refusal.
    ASSERT_TRUE(QFile::copy(path, upper));
    EXPECT_FALSE(m_area.LoadDataFile(upper));
}

// Traces and overlays keep their drawing as a picture between redraws. Two plot areas take the
// same steps, one drawing its curves afresh at every redraw: after each step both must look
// the same, whether the curves moved (new run, zoom, drag, "Div:", wheel), changed colour,
// showed their points or were hidden.
class TunerCurvePictureTest : public ::testing::Test
{
protected:
    static constexpr int kSamples = 3000;

    // The actions come before the area so that they are destroyed after it, as in the fixture
    // above.
    struct Side {
        QAction readOut;
        QAction showOverlay;
        Area area;
    };

    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    TunerCurvePictureTest()
    {
        // Both sides are set up alike; the only difference is the caching switched off below, so
        // any differing pixel comes from the cached drawing.
        for (Side* side : {&m_cached, &m_drawn}) {
            side->readOut.setCheckable(true);
            side->showOverlay.setCheckable(true);
            QObject::connect(&side->showOverlay, &QAction::triggered, &side->area,
                             &Area::OnShowOverlay);
            side->area.UseActions(&side->readOut, &side->showOverlay);
            side->area.SetRecordInterval(0.5);
            side->area.resize(900, 500);
            side->area.show();
        }
        for (int trace = 0; trace < Area::TraceCount; ++trace) {
            // The only way to the switch: the plot area hands out its curves read-only.
            const CPlotCurveInfo* info = m_drawn.area.TraceInfo(trace);
            for (const CachedPlotCurve* curve : {info->LiveCurve(), info->OverlayCurve()})
                const_cast<CachedPlotCurve*>(curve)->SetCachingEnabled(false);
        }
    }

    // A step response of kSamples samples: RP steps by step, TP rings after it.
    static void Run(Area& area, int step, double ring)
    {
        QVector<int> rp(kSamples);
        QVector<int> tp(kSamples);
        QVector<int> te(kSamples);
        QVector<double> tt(kSamples);
        for (int i = 0; i < kSamples; ++i) {
            // Integer division makes a staircase: with a step of 40, RP goes 0, 40, up to 200 over
            // the 3000 samples. The i % 500 below restarts TP's ringing at every stair.
            rp[i] = (i / 500) * step;
            tp[i] =
                rp[i] - static_cast<int>(ring * std::exp(-0.004 * (i % 500)) * std::cos(i / 7.0));
            te[i] = rp[i] - tp[i];
            tt[i] = 2.5 * std::sin(i / 40.0) + 0.01 * (i % 13);
        }
        area.SetTuningData(rp, tp, te, tt);
    }

    // Replots first so that the image shows the current state. The fixed 32-bit format lets the
    // pixels of both sides be compared directly.
    static QImage Picture(Area& area)
    {
        area.Plot()->replot();
        return area.Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Adds up the curve drawings counted on the cached side, live and overlay. Only the change
    // between two calls matters to the test.
    int LayerPaints() const
    {
        int paints = 0;
        for (int trace = 0; trace < Area::TraceCount; ++trace) {
            const CPlotCurveInfo* info = m_cached.area.TraceInfo(trace);
            paints += info->LiveCurve()->LayerPaints() + info->OverlayCurve()->LayerPaints();
        }
        return paints;
    }

    Side m_cached;
    Side m_drawn;
};

TEST_F(TunerCurvePictureTest, TracesAndOverlaysLookAsDrawnAfreshAfterEveryStep)
{
    struct Step {
        const char* name;
        std::function<void(Area&)> take;
    };
    // The steps build on one another and their order matters: "unzoomed" needs the zoom before it,
    // and the last step undoes the two hidings before it. A new step changes the starting state of
    // those that follow.
    const Step steps[] = {
        {"a run captured as overlay",
         [](Area& a) {
             Run(a, 40, 30.0);
             a.OnCaptureOverlay();
         }},
        {"the next run places every trace afresh", [](Area& a) { Run(a, 55, 12.0); }},
        {"zoomed", [](Area& a) { a.OnZoom(QRectF(200, -700, 600, 1300)); }},
        {"RP dragged up",
         [](Area& a) {
             a.TraceInfo(Area::TraceRP)->ShiftTrace(90);
             a.Redraw();
         }},
        {"TP's \"Div:\" changed", [](Area& a) { a.DivisionBox(Area::TraceTP)->setValue(7); }},
        {"wheel on TE",
         [](Area& a) {
             a.TraceInfo(Area::TraceTE)->StepMultiplier(1);
             a.Redraw();
         }},
        {"unzoomed", [](Area& a) { a.OnUnZoom(); }},
        {"TT in another colour",
         [](Area& a) {
             a.TraceInfo(Area::TraceTT)->OnSetColor(QColor(Qt::darkGreen));
             a.Redraw();
         }},
        {"points shown", [](Area& a) { a.OnShowDataPoints(true); }},
        {"points hidden", [](Area& a) { a.OnShowDataPoints(false); }},
        {"TP hidden", [](Area& a) { a.TraceButton(Area::TraceTP)->setChecked(false); }},
        {"overlays hidden", [](Area& a) { a.OnShowOverlay(false); }},
        {"overlays and TP shown again",
         [](Area& a) {
             a.OnShowOverlay(true);
             a.TraceButton(Area::TraceTP)->setChecked(true);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.take(m_cached.area);
        step.take(m_drawn.area);
        const QImage cached = Picture(m_cached.area);
        const QImage drawn = Picture(m_drawn.area);
        ASSERT_EQ(cached.size(), drawn.size());
        // Counted and checked once after the loops, so a bad step gives one failure with its
        // extent instead of one for every pixel.
        int differing = 0;
        for (int y = 0; y < cached.height(); ++y) {
            for (int x = 0; x < cached.width(); ++x) {
                if (cached.pixel(x, y) != drawn.pixel(x, y)) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        // Both sides share the trace's own mapping: the overlay's curve must sit where the
        // trace's scale puts its values.
        for (int trace = 0; trace < Area::TraceCount; ++trace) {
            const CPlotCurveInfo* info = m_cached.area.TraceInfo(trace);
            QVector<double> times;
            QVector<double> values;
            info->GetOverlayData(times, values);
            ASSERT_EQ(info->OverlayCurve()->dataSize(), static_cast<size_t>(values.size()));
            // Checks the first, a middle and the last sample (0, 1000 and 2999). The overlay holds
            // the first run while the scale was set for the second, so a curve left at its old
            // mapping shows up here.
            for (int k : {0, kSamples / 3, kSamples - 1})
                EXPECT_DOUBLE_EQ(info->OverlayCurve()->sample(static_cast<size_t>(k)).y(),
                                 info->PlotYOf(values.at(k)));
        }
    }
    // The pictures were in use: a redraw with nothing changed draws no curve again.
    const int paints = LayerPaints();
    // Without this check the comparison below would also pass if no picture had ever been painted,
    // as 0 equals 0.
    EXPECT_GT(paints, 0);
    Picture(m_cached.area);
    EXPECT_EQ(LayerPaints(), paints);
}

}  // namespace

// The curve of a source: scale, mapping into plot units, d/dt and AC coupling, zooms.
#include "suite/tools/scope/view/ScopeCurveFixture.h"

#include "tools/scope/view/CScopeDivision.h"
#include <cmath>
#include <qwt_plot_marker.h>

using namespace curvetest;

namespace {

// Checks how a curve turns raw samples into plot units and how its row of controls stays in step
// with it. The first test steps a division box on its own; the others take plot, row and curve
// from ScopeCurveFixture, fill the buffer where samples matter, change the scale from the row or
// the curve and read both back. The expected numbers follow from drawing a value at (value -
// offset) / division * 100, so the curve's offset is the value at plot height 0, and the row's
// offset box shows it with the opposite sign.
struct StepCase {
    double start;
    int steps;
    double expected;
    bool rowRange;  // the row's box accepts -1e12 .. 1e12
};

// A step goes to the next member of the 1-2-5 series instead of adding a fixed amount: 37 goes up
// to 50 and down to 20. From 0 or a negative value an upward step lands on 1, while a downward
// step leaves the value alone.
TEST(CScopeDivisionTest, ArrowsStepThroughOneTwoFive)
{
    EnsureWidgetApplication();
    const StepCase cases[] = {
        {1, 1, 2, false},          {1, 2, 5, false},    {1, 3, 10, false},
        {1, 4, 20, false},         {1, 5, 50, false},   {1, 6, 100, false},
        {1, -1, 0.5, false},       {1, -2, 0.2, false}, {1, -3, 0.1, false},
        {37, 1, 50, false},        {37, -1, 20, false}, {100, -1, 50, false},
        {7.5, 1, 10, false},       {1.5, -1, 1, false}, {600000000, 2, 1e9, false},
        {0.001, -1, 0.001, false}, {0, 1, 1, true},     {0, -1, 0, true},
        {-3, 1, 1, true},          {-3, -1, -3, true},  {-3, 2, 2, true},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.steps);
        CScopeDivision box;
        // A spin box clamps what it is given to its range, so the range is widened before the
        // value is set.
        if (c.rowRange) box.setRange(-1e12, 1e12);
        box.setValue(c.start);
        box.stepBy(c.steps);
        EXPECT_NEAR(box.value(), c.expected, 1e-9);
    }
}

TEST_F(ScopeCurveFixture, NewSourceStartsAtDivisionHundredAndOffsetZero)
{
    EXPECT_DOUBLE_EQ(curve->division, 100.0);
    EXPECT_DOUBLE_EQ(curve->offset, 0.0);
    EXPECT_DOUBLE_EQ(row->OffsetBox()->singleStep(), 100.0);
    EXPECT_DOUBLE_EQ(curve->zeroMarker->yValue(), 0.0);
    EXPECT_DOUBLE_EQ(curve->zeroMarker->xValue(), -5.0);
}

TEST_F(ScopeCurveFixture, OffsetAndDivisionKeepTheZeroMarkerWhereTheUserPutIt)
{
    row->OffsetBox()->setValue(250.0);  // typed: the curve rises
    EXPECT_DOUBLE_EQ(curve->offset, -250.0);
    EXPECT_DOUBLE_EQ(curve->zeroMarker->yValue(), 250.0);
    row->DivisionBox()->setValue(50.0);
    EXPECT_DOUBLE_EQ(curve->zeroMarker->yValue(), 250.0);
    // The offset scales with the division: -250 * 50 / 100 is -125, and the marker stays at 125 /
    // 50 * 100 = 250.
    EXPECT_DOUBLE_EQ(curve->offset, -125.0);
    EXPECT_DOUBLE_EQ(row->OffsetBoxValue(), 125.0);
    EXPECT_DOUBLE_EQ(row->OffsetBox()->singleStep(), 50.0);
    curve->ShiftBy(100.0);  // dragged up one division
    // A drag is given in plot units: 100 units at division 50 are a value of 50, taken off -125.
    EXPECT_DOUBLE_EQ(curve->offset, -175.0);
    EXPECT_DOUBLE_EQ(curve->zeroMarker->yValue(), 350.0);
}

TEST_F(ScopeCurveFixture, SamplesMapIntoPlotUnitsWithinTheCutAndTheClamp)
{
    std::vector<qint32> values;
    for (int k = 0; k <= 80; ++k)
        values.push_back(k * 100);
    Fill(values, 100);  // times 0 .. 8000
    curve->SetTimeWindow(2000.0, 1000.0);
    // x = (t - 2000) / 1000 * 2000: t 500 is x -3000 (kept), t 4500 is x 5000 (kept).
    ASSERT_EQ(curve->PointsPlotted(), 41);
    EXPECT_DOUBLE_EQ(curve->XData()[0], -3000.0);
    EXPECT_DOUBLE_EQ(curve->XData()[40], 5000.0);
    EXPECT_DOUBLE_EQ(curve->YData()[0], 500.0);    // 500 at division 100
    EXPECT_DOUBLE_EQ(curve->YData()[40], 4000.0);  // 4500: clamped
    EXPECT_EQ(curve->curve->dataSize(), 41u);
    // The arrays are sized for all 81 samples, not for the 41 points inside the cut.
    EXPECT_EQ(curve->ArrayCapacity(), 81);

    struct FarCase {
        double division;
        double value;
        double y;
    };
    // The offset is 0 here. 1e9 at division 1 would be drawn at 1e11 and stops at 4000; division 0
    // gives the limit on the value's side, and 0 for the value 0; a negative division mirrors the
    // curve.
    for (const FarCase& c :
         {FarCase{1.0, 1e9, 4000.0}, FarCase{1.0, -1e9, -4000.0}, FarCase{0.0, 3.0, 4000.0},
          FarCase{0.0, -3.0, -4000.0}, FarCase{0.0, 0.0, 0.0}, FarCase{-100.0, 50.0, -50.0}}) {
        curve->division = c.division;
        EXPECT_DOUBLE_EQ(curve->PlotY(c.value), c.y) << c.division << " " << c.value;
    }
    curve->division = 0.0;
    EXPECT_TRUE(std::isfinite(curve->ZeroMarkerY()));
}

TEST_F(ScopeCurveFixture, AutoScaleFitsTheVisibleValuesIntoTheBand)
{
    struct AutoCase {
        const char* name;
        std::vector<qint32> values;
        double division;
    };
    // The band is 1000 units, ten divisions, high, so the division is a tenth of the span: 3 gives
    // 0.3 and 1500 gives 150, while 1001 gives 100.1 and goes up to 101. A span of 0 falls back to
    // 100.
    const AutoCase cases[] = {
        {"flat", {7, 7, 7}, 100.0},
        {"zero to three", {0, 3, 1}, 0.3},
        {"zero to fifteen hundred", {0, 1500}, 150.0},
        {"rounded up", {0, 1001}, 101.0},
    };
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.values);
        curve->AutoScale(-500.0, 1000.0);
        EXPECT_NEAR(curve->division, c.division, 1e-12);
        const double low = *std::min_element(c.values.begin(), c.values.end());
        // For 0 to 3 this takes an offset of 1.5: 0 is then drawn at -1.5 / 0.3 * 100 = -500.
        EXPECT_NEAR(curve->PlotY(low), -500.0, 1e-9);  // the minimum on the band's bottom
        EXPECT_NEAR(row->Division(), c.division, 1e-3);
    }
    // Nothing visible: division 100 with 0 on the bottom, no division by zero.
    Fill({5, 6});
    curve->SetTimeWindow(100000.0, 10.0);
    curve->AutoScale(-500.0, 1000.0);
    EXPECT_DOUBLE_EQ(curve->division, 100.0);
    EXPECT_DOUBLE_EQ(curve->offset, 500.0);
}

TEST_F(ScopeCurveFixture, AcCouplingSwitchesDerivativeOffAndDropsTheApostrophe)
{
    Fill({0, 10, 20, 30, 40});
    curve->OnPlotRateOfChange(true);
    EXPECT_TRUE(curve->derivative);
    EXPECT_EQ(row->SourceLabel()->text(), kKey + QStringLiteral("'"));
    // 10 a sample at TM 1000 is 10240 a second.
    EXPECT_DOUBLE_EQ(curve->SampleValue(2), 10240.0);
    curve->OnSetACCoupling(true);
    EXPECT_FALSE(curve->derivative);
    EXPECT_TRUE(curve->acCoupling);
    EXPECT_EQ(row->SourceLabel()->text(), kKey);
    EXPECT_DOUBLE_EQ(curve->SampleValue(2), 20.0);  // no running average: nothing subtracted
    EXPECT_DOUBLE_EQ(curve->SampleValue(99), 0.0);
}

TEST_F(ScopeCurveFixture, ValueZoomRemembersOnlyTheFirstScale)
{
    curve->ShiftBy(-40.0);  // offset 40 before any zoom
    // The span of 40 fills the axis of 2000 units, twenty divisions, at 2 each, with the middle
    // value 10 at plot height 0.
    curve->ZoomValueRange(-10.0, 30.0);
    EXPECT_DOUBLE_EQ(curve->division, 2.0);
    EXPECT_DOUBLE_EQ(curve->offset, 10.0);
    // An empty range falls back to division 100 and offset 0. Being a second zoom, it must not
    // replace the remembered scale, or UnZoomValue would bring back 2 and 10.
    curve->ZoomValueRange(0.0, 0.0);
    EXPECT_DOUBLE_EQ(curve->division, 100.0);
    EXPECT_DOUBLE_EQ(curve->offset, 0.0);
    curve->UnZoomValue();
    EXPECT_DOUBLE_EQ(curve->division, 100.0);
    EXPECT_DOUBLE_EQ(curve->offset, 40.0);
    EXPECT_FALSE(curve->zoomed);
    EXPECT_DOUBLE_EQ(row->OffsetBoxValue(), -40.0);
    curve->UnZoomValue();  // not zoomed: nothing to restore
    EXPECT_DOUBLE_EQ(curve->offset, 40.0);
}

TEST_F(ScopeCurveFixture, WheelStepKeepsTheValueUnderTheAnchor)
{
    curve->ShiftBy(-40.0);  // offset 40
    const double anchorY = 300.0;
    // This is 300 / 100 * 100 + 40 = 340. At division 50 the offset must become 340 - 150 = 190 to
    // keep 340 at height 300.
    const double before = anchorY / 100.0 * curve->division + curve->offset;
    curve->StepDivisionAt(-1, anchorY);
    EXPECT_DOUBLE_EQ(curve->division, 50.0);
    EXPECT_DOUBLE_EQ(curve->PlotY(before), anchorY);
    EXPECT_DOUBLE_EQ(row->OffsetBoxValue(), -curve->offset);
}

TEST_F(ScopeCurveFixture, ColorAndVisibilityReachCurveAndMarker)
{
    curve->OnSetColor(QColor(Qt::red));
    EXPECT_EQ(curve->curve->pen().color(), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(curve->curve->pen().widthF(), 1.5);
    EXPECT_EQ(curve->zeroMarker->symbol()->brush().color(), QColor(Qt::red));
    row->ShowBox()->setChecked(false);
    EXPECT_FALSE(curve->curve->isVisible());
    EXPECT_FALSE(curve->zeroMarker->isVisible());
}

TEST_F(ScopeCurveFixture, GrowingBufferGetsNewArraysHandedToTheCurve)
{
    Fill({1, 2, 3});
    EXPECT_EQ(curve->curve->dataSize(), 3u);
    // Going from 3 to 500 samples outgrows the first arrays, so the plot curve must be pointed at
    // the new ones; reading its last sample shows that it was.
    std::vector<qint32> more(500, 4);
    Fill(more);
    EXPECT_EQ(curve->ArrayCapacity(), 500);
    EXPECT_EQ(curve->curve->dataSize(), 500u);
    EXPECT_EQ(curve->curve->sample(499).y(), 4.0);
}

}  // namespace

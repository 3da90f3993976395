// The Viewer's LED panels of amplifier and axis status and the coordinated motion panel: block
// lookup, the zero state, change detection and the drag keys.

#include "tools/monitor/viewer/panels/FormAmpStatusGroup.h"
#include "tools/monitor/viewer/panels/FormAxisStatusGroup.h"
#include "tools/monitor/viewer/panels/FormCoordGroup.h"

#include "PanelTestKit.h"

#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

using Amp = FormAmpStatusGroup;

class StatusPanelsWidgetTest : public ::testing::Test
{
protected:
    // The panels are widgets, which Qt allows only once an application object exists.
    void SetUp() override { EnsureWidgetApplication(); }
};

// Uses the highest byte of the amplifier word, whose bits are spread over rows and both axis
// groups.
TEST_F(StatusPanelsWidgetTest, AmplifierGroupByteLightsItsOwnFlags)
{
    Amp panel(8);
    const ViewerFieldTable table = Fields({{"GeneralStatus:AmplifierStatus", 4}});
    QByteArray record(8, '\0');
    // Little-endian, so the 0x81 lands in record byte 7. It has two bits set, bit 0 and bit 7, for
    // the two LEDs expected on.
    Put(record, 4, 0x81000000, 4);  // byte 3 = 0x81
    panel.ShowDataRecord(kPrefix, table, record);
    // Goes over the whole grid, so a bit that lights a wrong or an additional LED fails too.
    for (int row = 0; row < Amp::kGroupRows; ++row) {
        for (int side = 0; side < Amp::kSides; ++side) {
            const bool lit = (row == Amp::RowOverCurrent && side == Amp::SideAtoD) ||
                             (row == Amp::RowUnderVoltage && side == Amp::SideEtoH);
            EXPECT_EQ(On(panel.GroupLed(row, side)), lit) << row << "," << side;
        }
    }
}

TEST_F(StatusPanelsWidgetTest, AmplifierLedsOfHiddenAxesChangeAndAMissingBlockTurnsThemRed)
{
    // With one axis the LEDs of the others exist but are hidden. Their state is still kept up to
    // date, which the checks on axis B and on group E to H rely on.
    Amp panel(1);
    EXPECT_FALSE(panel.HallLed(1)->isVisibleTo(&panel));
    EXPECT_FALSE(panel.GroupLed(Amp::RowElo, Amp::SideEtoH)->isVisibleTo(&panel));
    const ViewerFieldTable table = Fields({{"GeneralStatus:AmplifierStatus", 4}});
    QByteArray record(8, '\0');
    // Bytes from offset 4 on are 0x03 (hall errors), 0x02 (peak current), 0x03 (ELO) and 0x00.
    Put(record, 4, 0x00030203, 4);  // ELO both groups, peak current B, hall error A and B
    panel.ShowDataRecord(kPrefix, table, record);
    EXPECT_TRUE(On(panel.HallLed(0)));
    EXPECT_TRUE(On(panel.HallLed(1)));
    EXPECT_FALSE(On(panel.HallLed(2)));
    EXPECT_TRUE(On(panel.PeakLed(1)));
    EXPECT_TRUE(On(panel.GroupLed(Amp::RowElo, Amp::SideEtoH)));
    // The block leaves the map: every changed byte turns its LEDs red.
    panel.ShowDataRecord(kPrefix, ViewerFieldTable(), record);
    // These LEDs were green after the first record, so red here proves a redraw, not the start
    // state.
    EXPECT_FALSE(On(panel.HallLed(1)));
    EXPECT_FALSE(On(panel.PeakLed(1)));
    EXPECT_FALSE(On(panel.GroupLed(Amp::RowElo, Amp::SideAtoD)));
}

// Each axis block has a status word in its first two bytes and the switches in the third; all four
// bytes must lie in the record for the axis to be read.
TEST_F(StatusPanelsWidgetTest, AxisStatusWordsAndSwitchesPerAxis)
{
    FormAxisStatusGroup panel(8);
    // Axes A, B, C one after the other; the record ends before axis C's fourth byte.
    const ViewerFieldTable table =
        Fields({{"Axis:AxisA", 4}, {"Axis:AxisB", 8}, {"Axis:AxisC", 12}});
    // Axis C would need bytes 12 to 15, but the last index is 14.
    QByteArray record(15, '\0');
    // Status rows count down from the top bit, row = 15 - bit: 0x8001 lights rows 0 and 15, and
    // B's 0x0020 (bit 5) lights row 10.
    Put(record, 4, 0x8001, 2);
    // Switch rows do not run bit by bit: bits 7 and 3 light rows 16 and 18, with row 17 dark
    // between them.
    Put(record, 6, 0x88, 1);  // latch occurred, forward limit
    Put(record, 8, 0x0020, 2);
    // C's status word is complete and all ones, so the dark rows below come from the missing
    // fourth byte alone.
    Put(record, 12, 0xFFFF, 2);
    panel.ShowDataRecord(kPrefix, table, record);
    for (int row = 0; row < FormAxisStatusGroup::kStatusRows; ++row)
        EXPECT_EQ(On(panel.Led(0, row)), row == 0 || row == 15) << "A, row " << row;
    EXPECT_TRUE(On(panel.Led(0, 16)));   // Latch Occurred
    EXPECT_FALSE(On(panel.Led(0, 17)));  // Latch Input
    EXPECT_TRUE(On(panel.Led(0, 18)));   // Forward Limit
    EXPECT_TRUE(On(panel.Led(1, 10)));   // B: Slewing
    for (int row = 0; row < FormAxisStatusGroup::kRows; ++row)
        EXPECT_FALSE(On(panel.Led(2, row))) << "C beyond the record, row " << row;
}

// Both axes carry the same word and both are in the map, so only the panel's axis count can
// explain the difference. Unlike the amplifier panel, this one does not update its hidden axes.
TEST_F(StatusPanelsWidgetTest, AxisStatusWithOneAxisReadsOnlyAxisA)
{
    FormAxisStatusGroup panel(1);
    EXPECT_TRUE(panel.AxisHeader(0)->isVisibleTo(&panel));
    EXPECT_FALSE(panel.AxisHeader(1)->isVisibleTo(&panel));
    EXPECT_FALSE(panel.Led(1, 0)->isVisibleTo(&panel));
    const ViewerFieldTable table = Fields({{"Axis:AxisA", 4}, {"Axis:AxisB", 8}});
    QByteArray record(12, '\0');
    Put(record, 4, 0x8000, 2);
    Put(record, 8, 0x8000, 2);
    panel.ShowDataRecord(kPrefix, table, record);
    EXPECT_TRUE(On(panel.Led(0, 0)));
    EXPECT_FALSE(On(panel.Led(1, 0)));
}

// The two planes are read independently: a plane that is missing or cut short shows zeros and
// leaves the other as it is.
TEST_F(StatusPanelsWidgetTest, CoordinatedPlanes)
{
    using Coord = FormCoordGroup;
    struct Case {
        const char* name;
        bool withT;      // the T plane is in the map
        int recordSize;  // bytes of the record
        bool sShowsValues;
    };
    // A plane takes 12 bytes: S lies at 4 to 15, T at 16 to 27. 28 bytes hold both, 27 cut the
    // last byte of T, and 15 cut the last byte of S and leave nothing of T.
    const Case cases[] = {
        {"both planes", true, 28, true},
        {"T plane missing from the map", false, 28, true},
        {"11 bytes of the T plane", true, 27, true},
        {"11 bytes of the S plane", true, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Coord panel(1, true, true);
        const ViewerFieldTable table =
            c.withT ? Fields({{"Coordinated:SPlane", 4}, {"Coordinated:TPlane", 16}})
                    : Fields({{"Coordinated:SPlane", 4}});
        QByteArray record(28, '\0');
        for (int plane = 0; plane < 2; ++plane) {
            const int base = 4 + 12 * plane;
            // The values reveal width and sign: 65535 needs an unsigned word, -1 a signed 32-bit
            // read, and 511 both bytes of its word, as the low byte alone is 255.
            Put(record, base, 0xFFFF, 2);          // segments
            Put(record, base + 2, 0x8020, 2);      // moving, slewing
            Put(record, base + 4, 0xFFFFFFFF, 4);  // distance -1
            Put(record, base + 8, 511, 2);         // free space
        }
        // Both planes are filled first and the record is cut afterwards, so what remains of a
        // short plane is not zero and would show if it were read.
        record.truncate(c.recordSize);
        panel.ShowDataRecord(kPrefix, table, record);
        // T ends at 16 + 12 = 28, so it needs the full record as well as its map entry.
        const bool tShows = c.withT && c.recordSize >= 28;
        const bool shows[2] = {c.sShowsValues, tShows};
        for (int plane = 0; plane < 2; ++plane) {
            SCOPED_TRACE(plane == 0 ? "S" : "T");
            EXPECT_EQ(On(panel.LedLabel(plane, Coord::LedMoving)), shows[plane]);
            EXPECT_EQ(On(panel.LedLabel(plane, Coord::LedSlewing)), shows[plane]);
            // Their bits are clear in 0x8020, so these two stay red in every case.
            EXPECT_FALSE(On(panel.LedLabel(plane, Coord::LedStopping)));
            EXPECT_FALSE(On(panel.LedLabel(plane, Coord::LedFinal)));
            EXPECT_EQ(panel.NumberLabel(plane, Coord::NumberSegment)->text(),
                      shows[plane] ? QStringLiteral("65535") : QStringLiteral("0"));
            EXPECT_EQ(panel.NumberLabel(plane, Coord::NumberDistance)->text(),
                      shows[plane] ? QStringLiteral("-1") : QStringLiteral("0"));
            EXPECT_EQ(panel.NumberLabel(plane, Coord::NumberFree)->text(),
                      shows[plane] ? QStringLiteral("511") : QStringLiteral("0"));
        }
    }
}

// The two flags choose the columns, S then T; the type chooses the rows, and type 4 drops the free
// space but keeps the distance.
TEST_F(StatusPanelsWidgetTest, CoordinatedColumnsAndRowsByPage)
{
    FormCoordGroup page3(1, false, true);
    EXPECT_FALSE(page3.NumberLabel(FormCoordGroup::PlaneS, 0)->isVisibleTo(&page3));
    EXPECT_TRUE(page3.NumberLabel(FormCoordGroup::PlaneT, 0)->isVisibleTo(&page3));
    FormCoordGroup page4(4, true, true);
    EXPECT_FALSE(
        page4.NumberLabel(FormCoordGroup::PlaneS, FormCoordGroup::NumberFree)->isVisibleTo(&page4));
    EXPECT_TRUE(page4.NumberLabel(FormCoordGroup::PlaneS, FormCoordGroup::NumberDistance)
                    ->isVisibleTo(&page4));
}

TEST_F(StatusPanelsWidgetTest, DragKeys)
{
    // All its LEDs come from one word, so a single LED gives that word's key, without axis or
    // flag.
    Amp amp(8);
    amp.show();
    EXPECT_EQ(DragFrom(amp, amp.GroupBox(), amp.HallLed(3)),
              QStringLiteral("GeneralStatus:AmplifierStatus"));

    FormAxisStatusGroup axes(8);
    axes.show();
    EXPECT_EQ(DragFrom(axes, axes.GroupBox(), axes.AxisHeader(1)),
              QStringLiteral("Axis:AxisB:Status$Axis:AxisB:Switches"));
    // The row decides the key: 3 is within the 16 status rows, while 20 below belongs to the
    // switches.
    EXPECT_EQ(DragFrom(axes, axes.GroupBox(), axes.Led(2, 3)), QStringLiteral("Axis:AxisC:Status"));
    EXPECT_EQ(DragFrom(axes, axes.GroupBox(), axes.Led(7, 20)),
              QStringLiteral("Axis:AxisH:Switches"));
    const QString all = DragFrom(axes, axes.GroupBox(), axes.GroupBox());
    EXPECT_TRUE(all.startsWith(QStringLiteral("Axis:AxisA:Status$Axis:AxisA:Switches$Axis:AxisB")));
    // Eight axes with two keys each.
    EXPECT_EQ(all.split(QLatin1Char('$')).size(), 16);

    FormCoordGroup coord(1, true, true);
    coord.show();
    struct Case {
        QWidget* child;
        const char* keys;
    };
    // The box and a plane's title give whole planes; a value or LED gives one field, with all LEDs
    // of a plane sharing "Status". The titles are found by object name, and findChild() returns
    // null for an unknown name, so these strings must match the form. "label_3" has no key.
    const Case cases[] = {
        {coord.GroupBox(), "Coordinated:SPlane$Coordinated:TPlane"},
        {coord.findChild<QWidget*>(QStringLiteral("LabelSPlane")), "Coordinated:SPlane"},
        {coord.LedLabel(1, FormCoordGroup::LedFinal), "Coordinated:TPlane:Status"},
        {coord.NumberLabel(0, FormCoordGroup::NumberSegment), "Coordinated:SPlane:SegCount"},
        {coord.NumberLabel(1, FormCoordGroup::NumberDistance), "Coordinated:TPlane:Distance"},
        {coord.NumberLabel(0, FormCoordGroup::NumberFree), "Coordinated:SPlane:FreeSpace"},
        {coord.findChild<QWidget*>(QStringLiteral("label_3")), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragFrom(coord, coord.GroupBox(), c.child), QLatin1String(c.keys)) << c.keys;
}

}  // namespace

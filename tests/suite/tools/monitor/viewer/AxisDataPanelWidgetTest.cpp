// The Viewer's axis data panel: both block layouts, the torque scale, the zero state and which
// rows and columns each page shows.

#include "tools/monitor/viewer/panels/FormAxisGroup.h"

#include "PanelTestKit.h"

#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

using Axis = FormAxisGroup;

// Feeds hand-built data records to the axis panel and reads its labels back. A field table says at
// which byte each axis block starts, Put writes raw values at offsets within the block, and
// ShowDataRecord decodes them by the layout chosen with the panel's type: type 1 is the long
// layout of 36 bytes, type 4 a shorter one. The last two tests need no record; they check which
// labels a page shows and which keys a drag from a label, a header or the group box carries.
class AxisDataPanelWidgetTest : public ::testing::Test
{
protected:
    // Qt does not allow a widget to be built before the application object exists.
    void SetUp() override { EnsureWidgetApplication(); }
};

TEST_F(AxisDataPanelWidgetTest, ValuesOfBothLayouts)
{
    struct Case {
        int type;
        int torqueOffsetValue;  // raw torque
        int torqueBytes;
        const char* torque;
        const char* analog;  // the two bytes FF FF at the layout's analog offset
    };
    // The torque texts fit raw * 10 / 32768: 16384 gives 5.000, -32768 gives -10.000, and 1 gives
    // about 0.0003, shown as 0.000. The same analog bytes read as signed in type 4 and unsigned in
    // type 1.
    const Case cases[] = {
        {4, 16384, 2, "5.000", "-1"},       {4, -32768, 2, "-10.000", "-1"},
        {4, 1, 2, "0.000", "-1"},           {1, 16384, 4, "5.000", "65535"},
        {1, -32768, 4, "-10.000", "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", torque " << c.torqueOffsetValue);
        Axis panel(c.type, 8, false);
        const int size = Axis::BlockSize(c.type);
        // Block B follows block A directly after four leading bytes; in the long layout that is
        // offsets 4 and 40 in a record of 76 bytes.
        const ViewerFieldTable table = Fields({{"Axis:AxisA", 4}, {"Axis:AxisB", 4 + size}});
        QByteArray record(4 + 2 * size, '\0');
        Put(record, 4 + 3, 7, 1);
        // Stored as the 32-bit pattern of -5, so the label shows "-5" only if the field is read as
        // signed.
        Put(record, 4 + 4, quint32(-5), 4);
        Put(record, 4 + 8, 12345, 4);
        Put(record, 4 + 12, 2, 4);
        Put(record, 4 + 16, 99, 4);
        Put(record, 4 + 20, 10240, 4);
        // Widening through qint64 extends the sign, so the low bytes are right for either width:
        // -32768 becomes 0x8000 in two bytes and 0xFFFF8000 in four.
        Put(record, 4 + 24, quint64(qint64(c.torqueOffsetValue)), c.torqueBytes);
        // The torque starts at 24 in both layouts but takes four bytes in the long one, which
        // moves the analog value from 26 to 28.
        Put(record, 4 + (size == 36 ? 28 : 26), 0xFFFF, 2);
        if (size == 36) {
            Put(record, 4 + 30, 5, 1);
            Put(record, 4 + 32, quint32(-3), 4);
        }
        panel.ShowDataRecord(kPrefix, table, record);
        const auto value = [&](int item) { return panel.ValueLabel(0, item)->text(); };
        EXPECT_EQ(value(Axis::ItemStopCode), QStringLiteral("7"));
        EXPECT_EQ(value(Axis::ItemReference), QStringLiteral("-5"));
        EXPECT_EQ(value(Axis::ItemMotor), QStringLiteral("12345"));
        EXPECT_EQ(value(Axis::ItemError), QStringLiteral("2"));
        EXPECT_EQ(value(Axis::ItemAuxPos), QStringLiteral("99"));
        EXPECT_EQ(value(Axis::ItemVelocity), QStringLiteral("10240"));
        EXPECT_EQ(value(Axis::ItemTorque), QLatin1String(c.torque));
        EXPECT_EQ(value(Axis::ItemAnalog), QLatin1String(c.analog));
        if (size == 36) {
            EXPECT_EQ(value(Axis::ItemHallStatus), QStringLiteral("5"));
            EXPECT_EQ(value(Axis::ItemUser), QStringLiteral("-3"));
        }
        // Axis B is in the map and the record, all zero; axis C is not in the map.
        EXPECT_EQ(panel.ValueLabel(1, Axis::ItemTorque)->text(), QStringLiteral("0.000"));
        EXPECT_EQ(panel.ValueLabel(2, Axis::ItemMotor)->text(), QStringLiteral("0"));
    }
}

TEST_F(AxisDataPanelWidgetTest, ABlockOneByteShortIsZeroOnlyForTheLongLayout)
{
    const ViewerFieldTable table = Fields({{"Axis:AxisA", 4}});
    // 35 bytes follow the block's start, one less than the long layout needs. The motor position
    // at 8 to 11 lies wholly inside, yet the long panel must show zero for the entire block, not
    // the part that arrived.
    QByteArray record(4 + 35, '\0');
    Put(record, 4 + 8, 4321, 4);
    Axis longLayout(1, 8, false);
    longLayout.ShowDataRecord(kPrefix, table, record);
    EXPECT_EQ(longLayout.ValueLabel(0, Axis::ItemMotor)->text(), QStringLiteral("0"));
    EXPECT_EQ(longLayout.ValueLabel(0, Axis::ItemTorque)->text(), QStringLiteral("0.000"));
    Axis shortLayout(4, 8, false);
    shortLayout.ShowDataRecord(kPrefix, table, record);
    EXPECT_EQ(shortLayout.ValueLabel(0, Axis::ItemMotor)->text(), QStringLiteral("4321"));
    // A row that had values goes back to zero when its block goes.
    shortLayout.ShowDataRecord(kPrefix, ViewerFieldTable(), record);
    EXPECT_EQ(shortLayout.ValueLabel(0, Axis::ItemMotor)->text(), QStringLiteral("0"));
}

TEST_F(AxisDataPanelWidgetTest, RowsAndColumnsByPage)
{
    Axis page3(1, 1, true);
    // isVisibleTo() tells whether the label would show if the panel did, so the panel itself need
    // not be shown.
    EXPECT_TRUE(page3.ValueLabel(0, Axis::ItemMotor)->isVisibleTo(&page3));
    EXPECT_FALSE(page3.ValueLabel(0, Axis::ItemAnalog)->isVisibleTo(&page3));
    EXPECT_FALSE(page3.HeaderLabel(Axis::ItemAnalog)->isVisibleTo(&page3));
    EXPECT_TRUE(page3.ValueLabel(0, Axis::ItemUser)->isVisibleTo(&page3));
    EXPECT_FALSE(page3.AxisLabel(1)->isVisibleTo(&page3));
    Axis page4(4, 8, false);
    EXPECT_TRUE(page4.ValueLabel(7, Axis::ItemAnalog)->isVisibleTo(&page4));
    EXPECT_FALSE(page4.ValueLabel(0, Axis::ItemHallStatus)->isVisibleTo(&page4));
    EXPECT_FALSE(page4.HeaderLabel(Axis::ItemUser)->isVisibleTo(&page4));
}

TEST_F(AxisDataPanelWidgetTest, DragKeys)
{
    Axis panel(1, 8, false);
    panel.show();
    // The label where the drag starts decides its extent: a value gives one key, an axis label
    // that axis's ten items, a header one item of all eight axes, the group box everything. Keys
    // are joined by "$".
    EXPECT_EQ(DragFrom(panel, panel.GroupBox(), panel.ValueLabel(1, Axis::ItemMotor)),
              QStringLiteral("Axis:AxisB:Motor"));
    EXPECT_EQ(DragFrom(panel, panel.GroupBox(), panel.AxisLabel(2)),
              QStringLiteral("Axis:AxisC:StopCode$Axis:AxisC:Reference$Axis:AxisC:Motor$"
                             "Axis:AxisC:Error$Axis:AxisC:AuxPos$Axis:AxisC:Velocity$"
                             "Axis:AxisC:Torque$Axis:AxisC:Analog$Axis:AxisC:HallStatus$"
                             "Axis:AxisC:User"));
    const QStringList torque =
        DragFrom(panel, panel.GroupBox(), panel.HeaderLabel(Axis::ItemTorque))
            .split(QLatin1Char('$'));
    ASSERT_EQ(torque.size(), 8);
    EXPECT_EQ(torque.first(), QStringLiteral("Axis:AxisA:Torque"));
    EXPECT_EQ(torque.last(), QStringLiteral("Axis:AxisH:Torque"));
    const QStringList all =
        DragFrom(panel, panel.GroupBox(), panel.GroupBox()).split(QLatin1Char('$'));
    // Eight axes of ten items each, ordered axis by axis: index 11 is 1 * 10 + 1, the second item
    // of axis B.
    ASSERT_EQ(all.size(), 80);
    EXPECT_EQ(all.at(11), QStringLiteral("Axis:AxisB:Reference"));
    // Axes run from 0 to 7 and items from 0 to 9, so 8 and 10 are the first indexes out of range
    // and give an empty name.
    EXPECT_EQ(Axis::AxisName(8), QString());
    EXPECT_EQ(Axis::AxisItemName(10), QString());
}

}  // namespace

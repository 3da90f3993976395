// The map reader over a small fixture map: block and bit offsets, type expansion with scope
// letters, trimming to the controller, replaced keys, type cycles, and the failure cases.

#include "data/records/DataRecordMap.h"
#include "data/records/WatchKeys.h"

#include "DataDirFixture.h"

#include <gtest/gtest.h>

namespace {

class DataRecordMapTest : public ::testing::Test
{
protected:
    // The limits matter only when trim is true. Each call refills the table that At() looks into,
    // so a test has to call this first.
    QStringList Read(bool trim, int maxAxis = 1, int maxPlane = 0)
    {
        ControllerInfo info;
        info.maxAxis = maxAxis;
        info.maxPlane = maxPlane;
        return map.Read(QStringLiteral("B"), table, info, trim);
    }
    const RecordFieldDescriptor& At(const char* key)
    {
        const auto found = table.find(QLatin1String(key));
        // A throw ends the test with the missing key in its message. ASSERT macros are no choice
        // here, since they return without a value and this method must return a reference.
        if (found == table.end()) throw std::runtime_error(std::string("no descriptor ") + key);
        return *found->second;
    }

    // Stands before the map so that the fixture folder is set for the map's whole lifetime.
    ScopedDataDir dataDir{DataFixtureDir("map")};
    DataRecordMap map{QStringLiteral("map.xml")};
    RecordFieldTable table;
};

TEST_F(DataRecordMapTest, KeysComeInTreeOrder)
{
    const QStringList keys = Read(false);
    // Each parent comes directly before its sub-fields, and the sub-fields come before the
    // parent's next sibling. Same appears twice because the list records both fields that share
    // the key.
    const QStringList expectedStart = {QStringLiteral("B"),
                                       QStringLiteral("B:Blk"),
                                       QStringLiteral("B:Blk:Byte"),
                                       QStringLiteral("B:Blk:Bit"),
                                       QStringLiteral("B:Blk:X"),
                                       QStringLiteral("B:Blk:X:pos"),
                                       QStringLiteral("B:Blk:X:flags"),
                                       QStringLiteral("B:Blk:Word"),
                                       QStringLiteral("B:Blk:Cont"),
                                       QStringLiteral("B:Blk:Loc"),
                                       QStringLiteral("B:Blk:Loc:v"),
                                       QStringLiteral("B:Blk:Same"),
                                       QStringLiteral("B:Blk:Same"),
                                       QStringLiteral("B:Missing"),
                                       QStringLiteral("B:Axis")};
    ASSERT_GE(keys.size(), expectedStart.size());
    EXPECT_EQ(keys.mid(0, expectedStart.size()), expectedStart);
    EXPECT_FALSE(keys.contains(QStringLiteral("B:Blk:NotListed")));
    EXPECT_FALSE(keys.contains(QStringLiteral("B:Blk:X:hidden")));
    // Every key but the repeated one has its descriptor.
    EXPECT_EQ(table.size(), std::size_t(keys.size() - 1));
}

TEST_F(DataRecordMapTest, DeviceAndBlockEntries)
{
    Read(false);
    EXPECT_EQ(At("B").kind, KindGroup);
    EXPECT_EQ(At("B").display, QStringLiteral("Device B"));
    EXPECT_EQ(At("B:Blk").offset, 100);
    EXPECT_EQ(At("B:Blk").display, QStringLiteral("Block"));
    // Blocks count from 1000 in their order on the device. The block without an element still
    // takes its place, which gives it 1001.
    EXPECT_EQ(At("B:Blk").sortIndex, 1000);
    // A block without an element: base 0, its name as display.
    EXPECT_EQ(At("B:Missing").offset, 0);
    EXPECT_EQ(At("B:Missing").display, QStringLiteral("Missing"));
    EXPECT_EQ(At("B:Missing").sortIndex, 1001);
}

TEST_F(DataRecordMapTest, BlockFieldsAddTheBaseButBitFieldsDoNot)
{
    Read(false);
    const RecordFieldDescriptor& byte = At("B:Blk:Byte");
    EXPECT_EQ(byte.kind, KindField);
    EXPECT_EQ(byte.dataType, DataByte);
    // The block's base of 100 is added to the field's own 3. The bit field below stays at 3, so
    // its offset must not be read as relative to the same start.
    EXPECT_EQ(byte.offset, 103);
    EXPECT_EQ(byte.signedness, SignednessUnsigned);
    EXPECT_EQ(byte.set, 2);
    // The option text is read as hexadecimal, so 1A is 26. Text that is not valid hexadecimal
    // gives 0, as the Word field shows.
    EXPECT_EQ(byte.option, 0x1A);
    EXPECT_EQ(byte.unit, QStringLiteral(" V ")) << "block fields keep their texts as written";
    EXPECT_EQ(byte.scope, QStringLiteral(" _AB "));
    EXPECT_EQ(byte.display, QStringLiteral("  Byte field  "));
    // Fields count from 1000 again inside each block.
    EXPECT_EQ(byte.sortIndex, 1000);

    const RecordFieldDescriptor& bit = At("B:Blk:Bit");
    EXPECT_EQ(bit.dataType, DataBit);
    EXPECT_EQ(bit.offset, 3);
    EXPECT_EQ(bit.bit, 5);
    EXPECT_EQ(bit.signedness, SignednessNone) << "bit fields have no signedness";

    EXPECT_EQ(At("B:Blk:Word").signedness, SignednessUnsigned) << "only the first letter counts";
    EXPECT_EQ(At("B:Blk:Word").option, 0) << "an invalid hexadecimal option is 0";
    EXPECT_EQ(At("B:Blk:Same").kind, KindNone);
    EXPECT_EQ(At("B:Blk:Same").dataType, DataNone);
}

TEST_F(DataRecordMapTest, TypedFieldsExpandWithTheirOffsetAndScopeLetters)
{
    Read(false);
    const RecordFieldDescriptor& typed = At("B:Blk:X");
    EXPECT_EQ(typed.kind, KindTypedField);
    EXPECT_EQ(typed.dataType, DataTyped);
    EXPECT_EQ(typed.typeName, QStringLiteral("T"));
    EXPECT_EQ(typed.offset, 20);

    // The root type T hides the device's type T.
    const RecordFieldDescriptor& pos = At("B:Blk:X:pos");
    EXPECT_EQ(pos.dataType, DataLong);
    // Sub-field offsets build on the typed field's: with X at 20, pos lies 4 bytes further at 24
    // and flags 1 byte further at 21. The bit field flags moves with its parent too, unlike a bit
    // field directly in a block.
    EXPECT_EQ(pos.offset, 24);
    EXPECT_EQ(pos.scope, QStringLiteral("aB"));
    EXPECT_EQ(pos.name, QStringLiteral("pos"));
    EXPECT_EQ(pos.unit, QStringLiteral("cnt")) << "type fields are trimmed";
    EXPECT_EQ(pos.display, QStringLiteral("Position"));
    EXPECT_EQ(pos.signedness, SignednessSigned);
    // Sub-fields count from 0, not from 1000 as block fields do.
    EXPECT_EQ(pos.sortIndex, 0);

    const RecordFieldDescriptor& flags = At("B:Blk:X:flags");
    EXPECT_EQ(flags.offset, 21);
    EXPECT_EQ(flags.bit, 2);
    EXPECT_EQ(flags.length, 3);
    EXPECT_EQ(flags.sortIndex, 1);

    // A device type, with the n letter replaced.
    EXPECT_EQ(At("B:Blk:Loc:v").offset, 114);
    EXPECT_EQ(At("B:Blk:Loc:v").scope, QStringLiteral("v7"));
    // A container type shows no value and, undefined here, has no sub-fields.
    EXPECT_EQ(At("B:Blk:Cont").dataType, DataNone);
    // Asks the table directly, because At() would throw for a key that is expected to be absent.
    EXPECT_EQ(table.count(QStringLiteral("B:Blk:Cont:pos")), 0u);
}

TEST_F(DataRecordMapTest, CollidingKeysKeepTheLaterDescriptor)
{
    Read(false);
    // The block's listed fields count up from 1000 as Byte, Bit, X, Word, Cont, Loc, Same, Same.
    // The first Same has 1006 and the second 1007, so 1007 shows that the later one replaced it.
    EXPECT_EQ(At("B:Blk:Same").sortIndex, 1007);
}

TEST_F(DataRecordMapTest, TypeCyclesStopAndAddNoFurtherSubFields)
{
    const QStringList keys = Read(false);
    // The colon at the end of the filter leaves out the block's own key.
    const QStringList cycleKeys = keys.filter(QStringLiteral("B:Cycles:"));
    // The field that closes a cycle is still listed, but it is not expanded again. L:self has no
    // keys below it, and P goes through pong to ping and ends there. Without that stop the
    // expansion would never finish.
    EXPECT_EQ(
        cycleKeys,
        (QStringList{QStringLiteral("B:Cycles:L"), QStringLiteral("B:Cycles:L:self"),
                     QStringLiteral("B:Cycles:L:value"), QStringLiteral("B:Cycles:P"),
                     QStringLiteral("B:Cycles:P:pong"), QStringLiteral("B:Cycles:P:pong:ping")}));
    // Offsets are summed over every level of nesting, here P, pong and ping.
    EXPECT_EQ(At("B:Cycles:P:pong:ping").offset, 412);
}

TEST_F(DataRecordMapTest, TrimKeepsAsManyAxesAndPlanesAsTheController)
{
    // Untrimmed, the map's 8 axes and 2 planes all appear although this controller has 4 axes and
    // 1 plane.
    const QStringList all = Read(false, 4, 1);
    EXPECT_EQ(all.filter(QStringLiteral("B:Axis:")).size(), 8);
    EXPECT_EQ(all.filter(QStringLiteral("B:Coordinated:")).size(), 2);
    EXPECT_FALSE(map.TrimToController());

    const QStringList trimmed = Read(true, 4, 1);
    // Trimming keeps the first entries in map order and drops the rest, so 4 axes leave A to D.
    EXPECT_EQ(trimmed.filter(QStringLiteral("B:Axis:")),
              (QStringList{QStringLiteral("B:Axis:AxisA"), QStringLiteral("B:Axis:AxisB"),
                           QStringLiteral("B:Axis:AxisC"), QStringLiteral("B:Axis:AxisD")}));
    EXPECT_EQ(trimmed.filter(QStringLiteral("B:Coordinated:")),
              QStringList{QStringLiteral("B:Coordinated:SPlane")});
    EXPECT_EQ(table.count(QStringLiteral("B:Axis:AxisE")), 0u) << "a new read replaces the table";
    // Both getters report what the latest Read was given, so they change with each call.
    EXPECT_TRUE(map.TrimToController());
    EXPECT_EQ(map.Controller().maxAxis, 4);
}

TEST_F(DataRecordMapTest, UnknownDeviceOrMissingFileLeavesTheTable)
{
    Read(false);
    const std::size_t filled = table.size();
    // A read that finds no device returns before it touches the table, so earlier descriptors stay
    // valid. The second call shows that device names are case-sensitive.
    EXPECT_TRUE(map.Read(QStringLiteral("C"), table, ControllerInfo(), false).isEmpty());
    EXPECT_TRUE(map.Read(QStringLiteral("b"), table, ControllerInfo(), false).isEmpty());
    DataRecordMap missing(QStringLiteral("no-such-map.xml"));
    EXPECT_TRUE(missing.Read(QStringLiteral("B"), table, ControllerInfo(), false).isEmpty());
    EXPECT_TRUE(missing.ListDevices().isEmpty());
    EXPECT_EQ(table.size(), filled);
    // A listed device without blocks gives its own entry only.
    EXPECT_EQ(map.Read(QStringLiteral("D"), table, ControllerInfo(), false),
              QStringList{QStringLiteral("D")});
    EXPECT_EQ(table.size(), 1u);
    ClearFieldDescriptors(table);
    EXPECT_TRUE(table.empty());
}

TEST_F(DataRecordMapTest, ListDevicesFollowsTheDevicesText)
{
    const QList<MapDeviceEntry> devices = map.ListDevices();
    // Stops the test here on a wrong size, since the indexing below needs three entries. C is not
    // among them, which is why reading it gives nothing.
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].name, QStringLiteral("A"));
    EXPECT_EQ(devices[0].id, 7);
    EXPECT_EQ(devices[0].display, QStringLiteral("Device A"));
    EXPECT_EQ(devices[1].name, QStringLiteral("B"));
    EXPECT_EQ(devices[1].id, 12);
    EXPECT_EQ(devices[2].name, QStringLiteral("D"));
    EXPECT_EQ(devices[2].id, 0);
}

TEST(DataRecordMapFailureTest, MalformedMapReadsAsEmpty)
{
    // No fixture class here, so the test sets the folder itself, before the map is created. The
    // folder's broken controller.xml serves as the map file.
    ScopedDataDir dataDir(DataFixtureDir("malformed"));
    DataRecordMap map(QStringLiteral("controller.xml"));
    RecordFieldTable table;
    EXPECT_TRUE(map.Read(QStringLiteral("X"), table, ControllerInfo(), false).isEmpty());
    EXPECT_TRUE(map.ListDevices().isEmpty());
}

TEST(WatchKeysTest, KeysAndTheirRefusals)
{
    // The key is the number, a fixed tag and the trimmed name, joined by $. Trimming comes before
    // the empty check, so a name of spaces is refused like an empty one. Refusal is an empty
    // string, which callers must test for.
    EXPECT_EQ(BuildVariableWatchKey(3, QStringLiteral("speed")), QStringLiteral("3$DEV_VAR$speed"));
    EXPECT_EQ(BuildVariableWatchKey(3, QStringLiteral(" speed ")),
              QStringLiteral("3$DEV_VAR$speed"));
    EXPECT_TRUE(BuildVariableWatchKey(-1, QStringLiteral("speed")).isEmpty());
    EXPECT_TRUE(BuildVariableWatchKey(3, QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(BuildArrayWatchKey(3, QStringLiteral("tbl"), 7),
              QStringLiteral("3$DEV_ARRAY$tbl[7]"));
    // 0 is valid both as the number and as the index; only negative values are refused.
    EXPECT_EQ(BuildArrayWatchKey(0, QStringLiteral(" a "), 0), QStringLiteral("0$DEV_ARRAY$a[0]"));
    EXPECT_TRUE(BuildArrayWatchKey(3, QStringLiteral("tbl"), -1).isEmpty());
    EXPECT_TRUE(BuildArrayWatchKey(-1, QStringLiteral("tbl"), 1).isEmpty());
    EXPECT_TRUE(BuildArrayWatchKey(3, QString(), 1).isEmpty());
}

}  // namespace

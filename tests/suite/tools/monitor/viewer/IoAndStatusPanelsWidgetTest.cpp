// The Viewer's digital I/O panel with its LED rows, and the general and Ethernet status
// panels.

#include "tools/monitor/viewer/panels/FormEthGroup.h"
#include "tools/monitor/viewer/panels/FormIoGroup.h"
#include "tools/monitor/viewer/panels/FormStatusGroup.h"

#include "PanelTestKit.h"

#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

class IoAndStatusPanelsWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureWidgetApplication(); }

    // The motion controllers' I/O items: I0 at 4, O0 at 6, EI0 at 8, EO0 at 16 (record 24).
    static ViewerFieldTable IoFields()
    {
        return Fields({{"GeneralIo:I0", 4},
                       {"GeneralIo:O0", 6},
                       {"GeneralIo:EI0", 8},
                       {"GeneralIo:EO0", 16}});
    }
};

TEST_F(IoAndStatusPanelsWidgetTest, LedRowShowsAChangedByteOnly)
{
    FormIoPanel row(false, 0);
    EXPECT_EQ(Row(&row), QStringLiteral("RRRRRRRR"));
    row.ShowBits(0x05);
    EXPECT_EQ(Row(&row), QStringLiteral("GRGRRRRR"));
    // Inverting changes nothing until a byte differs from the last one.
    row.SetInverted(true);
    row.ShowBits(0x05);
    EXPECT_EQ(Row(&row), QStringLiteral("GRGRRRRR"));
    row.ShowBits(0x04);
    EXPECT_EQ(Row(&row), QStringLiteral("GGRGGGGG"));
    // The first byte is always shown, also one equal to the start value: an input row whose
    // inputs are all off from the start shows them off (green), not eight red LEDs.
    FormIoPanel inputs(false, 0);
    inputs.SetInverted(true);
    inputs.ShowBits(0x00);
    EXPECT_EQ(Row(&inputs), QStringLiteral("GGGGGGGG"));
    FormIoPanel outputs(false, 0);
    outputs.ShowBits(0x00);
    EXPECT_EQ(Row(&outputs), QStringLiteral("RRRRRRRR"));
    FormIoPanel numbers(true, 1);
    EXPECT_EQ(numbers.Cell(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(numbers.Cell(7)->text(), QStringLiteral("8"));
}

TEST_F(IoAndStatusPanelsWidgetTest, DigitalRowsFollowTheirBytes)
{
    FormIoGroup panel;
    QByteArray record(24, '\0');
    // The first record shows every row, those whose byte is 0 too: outputs 0x0100 light
    // bank 1, column "1"; inputs all off show green.
    Put(record, 6, 0x0100, 2);
    panel.ShowDataRecord(kPrefix, IoFields(), record);
    EXPECT_EQ(Row(panel.OutputRow(1)), QStringLiteral("GRRRRRRR"));
    EXPECT_EQ(Row(panel.OutputRow(0)), QStringLiteral("RRRRRRRR"));
    for (int bank = 0; bank < FormIoGroup::kBanks + FormIoGroup::kExtendedBanks; ++bank)
        EXPECT_EQ(Row(panel.InputRow(bank)), QStringLiteral("GGGGGGGG")) << bank;
    // Inputs are inverted: all set is all red, then bit 0 clear shows green under "1".
    Put(record, 4, 0xFFFF, 2);
    panel.ShowDataRecord(kPrefix, IoFields(), record);
    Put(record, 4, 0xFFFE, 2);
    panel.ShowDataRecord(kPrefix, IoFields(), record);
    EXPECT_EQ(Row(panel.InputRow(0)), QStringLiteral("GRRRRRRR"));
    EXPECT_EQ(Row(panel.InputRow(1)), QStringLiteral("RRRRRRRR"));
    // Extended banks: byte k is bank 2 + k.
    Put(record, 8, 0x0300000000000001ULL, 8);
    Put(record, 16, 0x8000000000000000ULL, 8);
    panel.ShowDataRecord(kPrefix, IoFields(), record);
    EXPECT_EQ(Row(panel.InputRow(2)), QStringLiteral("RGGGGGGG"));
    EXPECT_EQ(Row(panel.InputRow(9)), QStringLiteral("RRGGGGGG"));
    EXPECT_EQ(Row(panel.InputRow(3)), QStringLiteral("GGGGGGGG"));  // all off throughout
    EXPECT_EQ(Row(panel.OutputRow(9)), QStringLiteral("RRRRRRRG"));

    // "EI0" leaves the map: rows whose byte was not 0 are redrawn for 0, all green.
    ViewerFieldTable withoutExtendedInputs = IoFields();
    withoutExtendedInputs.remove(RecordBlock::Key(kPrefix, QStringLiteral("GeneralIo:EI0")));
    panel.ShowDataRecord(kPrefix, withoutExtendedInputs, record);
    EXPECT_EQ(Row(panel.InputRow(2)), QStringLiteral("GGGGGGGG"));
    EXPECT_EQ(Row(panel.InputRow(3)), QStringLiteral("GGGGGGGG"));
    EXPECT_EQ(Row(panel.InputRow(0)), QStringLiteral("GRRRRRRR"));  // the others still read
    // A record one byte short of "EO0" + 8 reads the extended outputs as 0.
    panel.ShowDataRecord(kPrefix, IoFields(), record.left(23));
    EXPECT_EQ(Row(panel.OutputRow(9)), QStringLiteral("RRRRRRRR"));
    EXPECT_EQ(Row(panel.OutputRow(1)), QStringLiteral("GRRRRRRR"));
}

TEST_F(IoAndStatusPanelsWidgetTest, GeneralStatusByType)
{
    struct Case {
        int type;
        const char* block;
        int recordSize;
        int errorOffset;
        int threadOffset;
        const char* error;
        const char* threads;
    };
    // The block lies at 8; the sample count (65535) at 4.
    const Case cases[] = {
        {1, "GeneralStatus", 32, 16, 17, "21", "GRGRRRRR"},
        {1, "GeneralStatus", 31, 16, 17, "0", "RRRRRRRR"},  // 23 bytes of the block
        {5, "GeneralStatus", 20, 8, 9, "21", "GRGRRRRR"},
        {3, "GeneralIo", 24, 12, 13, "21", "GRGRRRRR"},
        {3, "GeneralStatus", 24, 12, 13, "0", "RRRRRRRR"},  // type 3 reads "GeneralIo"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << ", " << c.block << ", " << c.recordSize);
        FormStatusGroup panel(c.type);
        const ViewerFieldTable table = Fields({{"Header:Sample", 4}, {c.block, 8}});
        QByteArray record(32, '\0');
        Put(record, 4, 0xFFFF, 2);
        Put(record, c.errorOffset, 21, 1);
        Put(record, c.threadOffset, 0x05, 1);
        panel.ShowDataRecord(kPrefix, table, record.left(c.recordSize));
        EXPECT_EQ(panel.SampleLabel()->text(), QStringLiteral("65535"));
        EXPECT_EQ(panel.ErrorLabel()->text(), QLatin1String(c.error));
        EXPECT_EQ(Row(panel.ThreadLeds()), QLatin1String(c.threads));
        EXPECT_EQ(panel.ThreadLeds()->Cell(3)->isVisibleTo(&panel), true);
        EXPECT_EQ(panel.ThreadLeds()->Cell(4)->isVisibleTo(&panel), c.type != 3);
    }
}

TEST_F(IoAndStatusPanelsWidgetTest, EthernetHandlesInLowerCaseHex)
{
    FormEthGroup panel;
    const ViewerFieldTable table = Fields({{"GeneralStatus", 4}});
    QByteArray record(28, '\0');
    Put(record, 4, 0x1B, 1);
    Put(record, 5, 0x80, 1);
    Put(record, 6, 0xFF, 1);
    panel.ShowDataRecord(kPrefix, table, record);
    const char* const expected[] = {"0x1b", "0x80", "0xff", "0x0", "0x0", "0x0", "0x0", "0x0"};
    for (int handle = 0; handle < FormEthGroup::kHandles; ++handle)
        EXPECT_EQ(panel.HandleLabel(handle)->text(), QLatin1String(expected[handle])) << handle;
    panel.ShowDataRecord(kPrefix, ViewerFieldTable(), record);
    EXPECT_EQ(panel.HandleLabel(0)->text(), QStringLiteral("0x0"));
}

TEST_F(IoAndStatusPanelsWidgetTest, DragKeys)
{
    FormIoGroup io;
    io.show();
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.GroupBox()), QStringLiteral("GeneralIo"));
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.InputRow(1)->Cell(4)), QStringLiteral("GeneralIo:I1"));
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.OutputRow(0)), QStringLiteral("GeneralIo:O0"));
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.InputRow(5)->Cell(0)),
              QStringLiteral("GeneralIo:EI3"));
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.OutputRow(9)->Cell(7)),
              QStringLiteral("GeneralIo:EO7"));
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.findChild<QWidget*>(QStringLiteral("LabelDIn"))),
              QString());

    FormStatusGroup status(1);
    status.show();
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.SampleLabel()),
              QStringLiteral("Header:Sample"));
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.ErrorLabel()),
              QStringLiteral("GeneralStatus:ErrorCode"));
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.ThreadLeds()->Cell(2)),
              QStringLiteral("GeneralStatus:ThreadStatus"));
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.GroupBox()),
              QStringLiteral("Header:Sample$GeneralStatus:ThreadStatus$GeneralStatus:ErrorCode"));

    FormEthGroup eth;
    eth.show();
    EXPECT_EQ(DragFrom(eth, eth.GroupBox(), eth.HandleLabel(2)),
              QStringLiteral("GeneralStatus:HandleC"));
    EXPECT_EQ(DragFrom(eth, eth.GroupBox(), eth.GroupBox()).split(QLatin1Char('$')).size(), 8);
}

}  // namespace

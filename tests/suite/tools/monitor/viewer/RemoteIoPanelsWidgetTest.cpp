// The Viewer's remote-I/O panels by variant, and the single-axis I/O panel.

#include "tools/monitor/viewer/panels/FormVXR70IO.h"
#include "tools/monitor/viewer/panels/FormZebAnalog.h"
#include "tools/monitor/viewer/panels/FormZebStatus.h"
#include "tools/monitor/viewer/panels/RemoteIoVariant.h"

#include "PanelTestKit.h"

#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

using Status = FormZebStatus;

// Sets only the flag and the third info value, the two inputs the cases below vary; the other
// fields stay as ControllerInfo's default construction leaves them.
ControllerInfo Unit(int flag, int qzThird)
{
    ControllerInfo info;
    info.flag = flag;
    info.qzInfo2 = qzThird;
    return info;
}

// Shared by the cases other than "Q", so what tells those variants apart is the qzInfo2 value
// given with it: 48 and 64 give two banks, 52 and 68 three, 60 six.
constexpr int kRioFlag = 0x41;

class RemoteIoPanelsWidgetTest : public ::testing::Test
{
protected:
    // Qt needs an application object before the first widget is constructed, and the test bodies
    // construct panels right away.
    void SetUp() override { EnsureWidgetApplication(); }
};

// Runs one description through both remote panels: FormZebAnalog decides on banks and analog
// channels, FormZebStatus on the encoder rows and their label.
TEST_F(RemoteIoPanelsWidgetTest, VariantsShowTheirBanksChannelsAndEncoders)
{
    struct Case {
        const char* name;
        ControllerInfo info;
        int inputBanks;   // visible input rows
        int outputBanks;  // visible output rows
        bool analog;
        int encoders;  // visible encoder rows
        const char* firstEncoderLabel;
    };
    // 48 and 64 agree in banks and differ only in encoders, as do 52 and 68. The last row, with 0,
    // is a panel that had no earlier description: it shows all eight banks.
    const Case cases[] = {
        {"Q", Unit(kRemoteIoQFlag, 0), 1, 8, false, 1, "Encoder Pos"},
        {"S2", Unit(kRioFlag, 48), 2, 2, true, 0, "Encoder Pos"},
        {"E2", Unit(kRioFlag, 64), 2, 2, true, 4, "Encoder Pos 0"},
        {"S3", Unit(kRioFlag, 52), 3, 3, true, 0, "Encoder Pos"},
        {"E3", Unit(kRioFlag, 68), 3, 3, true, 4, "Encoder Pos 0"},
        {"S6", Unit(kRioFlag, 60), 6, 6, true, 0, "Encoder Pos"},
        {"other", Unit(kRioFlag, 0), 8, 8, true, 0, "Encoder Pos"},
    };
    // Each case gets new panels, because visibility can carry over from an earlier description, as
    // the S6 test below shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormZebAnalog io;
        io.SetControllerInfo(c.info);
        // The visible rows are the first ones without gaps: for "Q" input row 0 and output rows 0
        // to 7. The panel itself is not shown, so isVisible() would be false throughout;
        // isVisibleTo() tells whether a row would appear along with the panel.
        for (int bank = 0; bank < DigitalBankGrid::kMaxBanks; ++bank) {
            EXPECT_EQ(io.Digital().inputs[bank]->isVisibleTo(&io), bank < c.inputBanks) << bank;
            EXPECT_EQ(io.Digital().outputs[bank]->isVisibleTo(&io), bank < c.outputBanks) << bank;
        }
        EXPECT_EQ(io.Analog().inputs[7]->isVisibleTo(&io), c.analog);
        // Type 2 is the page that can show encoders; type 4 hides them whatever the description.
        Status status(2);
        status.SetControllerInfo(c.info);
        for (int k = 0; k < Status::kEncoders; ++k)
            EXPECT_EQ(status.Value(Status::RowEncoder + k)->isVisibleTo(&status), k < c.encoders)
                << k;
        // The label is checked for the cases without encoder rows too: it is numbered only when
        // there are four encoders.
        EXPECT_EQ(status.RowLabel(Status::RowEncoder)->text(), QLatin1String(c.firstEncoderLabel));
    }
}

// Order matters here: the same qzInfo2 of 0 that gives a new panel eight banks leaves this one at
// the six set by S6.
TEST_F(RemoteIoPanelsWidgetTest, S6ThenAnUnknownUnitKeepsTheRowsAndShowsNothing)
{
    FormZebAnalog io;
    io.SetControllerInfo(Unit(kRioFlag, 60));
    io.SetControllerInfo(Unit(kRioFlag, 0));
    EXPECT_TRUE(io.Digital().inputs[5]->isVisibleTo(&io));
    EXPECT_FALSE(io.Digital().inputs[6]->isVisibleTo(&io));
    EXPECT_TRUE(io.Analog().inputs[0]->isVisibleTo(&io));
    const ViewerFieldTable table = Fields({{"GeneralIo", 12}});
    // All bits are set, so a value taken from the block could not pass as the start state: analog
    // input 0 would read 65535 and output row 0 would be all green.
    QByteArray record(52, char(0xFF));
    io.ShowDataRecord(kPrefix, table, record);
    EXPECT_EQ(io.Analog().inputs[0]->text(), QStringLiteral("0"));
    EXPECT_EQ(Row(io.Digital().outputs[0]), QStringLiteral("RRRRRRRR"));
}

TEST_F(RemoteIoPanelsWidgetTest, DigitalAndAnalogBytesByVariant)
{
    // "GeneralIo" at 12, "GeneralIo:Out3" at 52; the record is 72 bytes.
    const ViewerFieldTable table = Fields({{"GeneralIo", 12}, {"GeneralIo:Out3", 52}});
    QByteArray record(72, '\0');
    // The position of the odd LED names the byte a row was read from: block byte 34 holds 0x04, so
    // the row showing it differs from the rest in cell 2.
    for (int i = 0; i < 8; ++i)
        Put(record, 12 + 32 + i, quint64(1) << i, 1);  // block bytes 32 to 39: one bit each
    // Within the block the analog outputs start at byte 0 and the inputs at byte 16, two bytes per
    // channel, which puts output 1 at byte 2.
    Put(record, 12 + 16, 0xFFFF, 2);                   // analog input 0
    Put(record, 12 + 2, 1234, 2);                      // analog output 1
    Put(record, 52, 0x80, 1);                          // "Out3" byte 0: bank 3 output
    Put(record, 52 + 4, 0x40, 1);                      // "Out3" byte 4: bank 3 input

    // With two banks the inputs follow directly on the two output bytes, so byte 34 is input bank
    // 0 here, while S6 below reads the same byte as output bank 2.
    FormZebAnalog s2;
    s2.SetControllerInfo(Unit(kRioFlag, 48));
    s2.ShowDataRecord(kPrefix, table, record);
    EXPECT_EQ(Row(s2.Digital().outputs[0]), QStringLiteral("GRRRRRRR"));  // byte 32
    EXPECT_EQ(Row(s2.Digital().outputs[1]), QStringLiteral("RGRRRRRR"));  // byte 33
    EXPECT_EQ(Row(s2.Digital().inputs[0]), QStringLiteral("GGRGGGGG"));   // byte 34, inverted
    EXPECT_EQ(s2.Analog().inputs[0]->text(), QStringLiteral("65535"));
    EXPECT_EQ(s2.Analog().outputs[1]->text(), QStringLiteral("1234"));

    FormZebAnalog s6;
    s6.SetControllerInfo(Unit(kRioFlag, 60));
    s6.ShowDataRecord(kPrefix, table, record);
    EXPECT_EQ(Row(s6.Digital().outputs[2]), QStringLiteral("RRGRRRRR"));  // byte 34
    // Input rows are inverted: byte 36 holds 0x10, so cell 4 is red and the cleared bits are
    // green.
    EXPECT_EQ(Row(s6.Digital().inputs[0]), QStringLiteral("GGGGRGGG"));   // byte 36
    // Bank 3 ends the refresh with the bytes of "Out3".
    EXPECT_EQ(Row(s6.Digital().outputs[3]), QStringLiteral("RRRRRRRG"));
    // 0x40 from "Out3" byte 4, inverted: only cell 6 is red.
    EXPECT_EQ(Row(s6.Digital().inputs[3]), QStringLiteral("GGGGGGRG"));

    // Q: exactly 40 bytes of "GeneralIo": outputs 0 to 3 and input 0 from it, 4 to 7 zero.
    FormZebAnalog q;
    q.SetControllerInfo(Unit(kRemoteIoQFlag, 0));
    // The cut at byte 52 also removes everything "Out3" points to, so only the block itself can
    // supply values.
    q.ShowDataRecord(kPrefix, table, record.left(12 + 40));
    EXPECT_EQ(Row(q.Digital().outputs[3]), QStringLiteral("RRRGRRRR"));  // byte 35
    EXPECT_EQ(Row(q.Digital().inputs[0]), QStringLiteral("GGGGRGGG"));   // byte 36
    EXPECT_EQ(Row(q.Digital().outputs[4]), QStringLiteral("RRRRRRRR"));
    EXPECT_EQ(q.Analog().inputs[0]->text(), QStringLiteral("0"));  // not touched
}

TEST_F(RemoteIoPanelsWidgetTest, StatusCountersAndEncoders)
{
    // "Header:Sample" at 4, "GeneralStatus" at 8, "MISC" at 12; the record ends at byte 20 of
    // "MISC" (encoders 0 and 1 only).
    const ViewerFieldTable table =
        Fields({{"Header:Sample", 4}, {"GeneralStatus", 8}, {"MISC", 12}});
    // "MISC" holds five values of four bytes here: pulse count, ZC, ZD and encoders 0 and 1.
    // Encoder 2 would start at its byte 20, just past the end.
    QByteArray record(12 + 20, '\0');
    Put(record, 4, 777, 2);
    // Stored low byte first: the error code at 8 is 0 and the status byte at 9 is 0x83. Its three
    // set bits match the three LEDs expected on below.
    Put(record, 8, 0x8300, 2);
    // Pulse count and ZC get the same four bytes on purpose: the first is read unsigned as
    // 4294967295, the second signed as -1.
    Put(record, 12, 0xFFFFFFFF, 4);  // pulse count
    Put(record, 16, 0xFFFFFFFF, 4);  // ZC
    Put(record, 20, 5, 4);           // ZD
    Put(record, 24, quint32(-9), 4);
    Put(record, 28, 42, 4);
    Status status(2);
    status.SetControllerInfo(Unit(kRioFlag, 64));
    status.ShowDataRecord(kPrefix, table, record);
    EXPECT_EQ(status.Value(Status::RowSample)->text(), QStringLiteral("777"));
    EXPECT_EQ(status.Value(Status::RowError)->text(), QStringLiteral("0"));
    EXPECT_TRUE(On(status.Value(Status::RowProgram)));
    EXPECT_FALSE(On(status.Value(Status::RowWaitIn)));
    EXPECT_TRUE(On(status.Value(Status::RowTrace)));
    EXPECT_TRUE(On(status.Value(Status::RowEcho)));
    EXPECT_EQ(status.Value(Status::RowPulse)->text(), QStringLiteral("4294967295"));
    EXPECT_EQ(status.Value(Status::RowZc)->text(), QStringLiteral("-1"));
    EXPECT_EQ(status.Value(Status::RowZd)->text(), QStringLiteral("5"));
    EXPECT_EQ(status.Value(Status::RowEncoder)->text(), QStringLiteral("-9"));
    EXPECT_EQ(status.Value(Status::RowEncoder1)->text(), QStringLiteral("42"));
    // Beyond the record, so 0, although the variant shows four encoder rows.
    EXPECT_EQ(status.Value(Status::RowEncoder2)->text(), QStringLiteral("0"));

    // Type 4 shows only the first rows, whatever the description.
    Status page4(4);
    page4.SetControllerInfo(Unit(kRioFlag, 64));
    page4.ShowDataRecord(kPrefix, table, record);
    EXPECT_FALSE(page4.Value(Status::RowPulse)->isVisibleTo(&page4));
    EXPECT_FALSE(page4.Value(Status::RowEncoder)->isVisibleTo(&page4));
    EXPECT_TRUE(page4.Value(Status::RowEcho)->isVisibleTo(&page4));
    // The record holds 0xFFFFFFFF for this row, yet on this page its text stays "0".
    EXPECT_EQ(page4.Value(Status::RowPulse)->text(), QStringLiteral("0"));
}

// Channel 0's input comes from the axis block, while channel 1's input and both outputs come from
// "GeneralIo"; the two sources can therefore fail separately.
TEST_F(RemoteIoPanelsWidgetTest, SingleAxisIo)
{
    const ViewerFieldTable table = Fields({{"GeneralIo", 4}, {"Axis:AxisA", 20}});
    QByteArray record(56, '\0');
    // Only bit 0 is clear; as inputs are inverted, that one cell is green.
    Put(record, 4, 0xFE, 1);         // inputs bank 0
    Put(record, 4 + 3, 0x01, 1);     // outputs bank 1
    Put(record, 4 + 6, 0xFFFF, 2);   // channel 1 input
    Put(record, 4 + 8, 300, 2);      // channel 0 output
    Put(record, 4 + 10, 400, 2);     // channel 1 output
    // Bytes 48 and 49 of the record; the axis block starts at 20, right behind the 16 bytes of
    // "GeneralIo".
    Put(record, 20 + 28, 65535, 2);  // the axis's analog input
    FormVXR70IO panel;
    panel.ShowDataRecord(kPrefix, table, record);
    EXPECT_EQ(Row(panel.Digital().inputs[0]), QStringLiteral("GRRRRRRR"));
    EXPECT_EQ(Row(panel.Digital().outputs[1]), QStringLiteral("GRRRRRRR"));
    EXPECT_EQ(panel.Analog().inputs[0]->text(), QStringLiteral("65535"));
    EXPECT_EQ(panel.Analog().inputs[1]->text(), QStringLiteral("65535"));
    EXPECT_EQ(panel.Analog().outputs[0]->text(), QStringLiteral("300"));
    EXPECT_EQ(panel.Analog().outputs[1]->text(), QStringLiteral("400"));

    // Without "Axis:AxisA" channel 0's input is 0; the rest still follows "GeneralIo".
    panel.ShowDataRecord(kPrefix, Fields({{"GeneralIo", 4}}), record);
    EXPECT_EQ(panel.Analog().inputs[0]->text(), QStringLiteral("0"));
    EXPECT_EQ(panel.Analog().outputs[1]->text(), QStringLiteral("400"));
    // 15 bytes of "GeneralIo": every value and LED byte of the block reads 0.
    panel.ShowDataRecord(kPrefix, table, record.left(4 + 15));
    // Bytes 6 and 7 of the block are still in the record, but a block one byte short counts as
    // missing altogether.
    EXPECT_EQ(panel.Analog().inputs[1]->text(), QStringLiteral("0"));
    EXPECT_EQ(panel.Analog().outputs[0]->text(), QStringLiteral("0"));
    // A zero byte looks different by direction: green for the inverted inputs, red for the
    // outputs.
    EXPECT_EQ(Row(panel.Digital().inputs[0]), QStringLiteral("GGGGGGGG"));
    EXPECT_EQ(Row(panel.Digital().outputs[1]), QStringLiteral("RRRRRRRR"));
}

TEST_F(RemoteIoPanelsWidgetTest, DragKeys)
{
    // Showing the panel lays out its children; DragFrom turns the target's centre into a point of
    // the group box, which must hit the intended child.
    Status status(2);
    status.show();
    // The LEDs are bits of one status byte, so dragging the trace LED gives the key of the whole
    // byte.
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.Value(Status::RowTrace)),
              QStringLiteral("GeneralStatus:Status"));
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.Value(Status::RowZc)),
              QStringLiteral("MISC:ZC"));
    // Encoder rows have no key; they are absent from the group box's list below as well.
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.Value(Status::RowEncoder)), QString());
    EXPECT_EQ(DragFrom(status, status.GroupBox(), status.GroupBox()),
              QStringLiteral("Header:Sample$GeneralStatus:ErrorCode$GeneralStatus:Status$"
                             "MISC:Pulse$MISC:ZC$MISC:ZD"));

    FormZebAnalog io;
    io.show();
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.Analog().outputs[4]), QStringLiteral("GeneralIo:AO4"));
    // A channel label stands for its channel and gives the input key, then the output key.
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.Analog().channelLabels[2]),
              QStringLiteral("GeneralIo:AI2$GeneralIo:AO2"));
    // The key names the digital inputs as a whole, without the bank; the single-axis panel below
    // does put the bank number in its key.
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.Digital().inputs[1]->Cell(3)),
              QStringLiteral("GeneralIo:DIn"));
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.Digital().outputs[2]), QString());
    EXPECT_EQ(DragFrom(io, io.GroupBox(), io.Analog().inputsHeader).split(QLatin1Char('$')).size(),
              8);
    // Only the start is compared: the digital keys come first, then input and output alternate by
    // channel.
    EXPECT_TRUE(DragFrom(io, io.GroupBox(), io.GroupBox())
                    .startsWith(QStringLiteral(
                        "GeneralIo:DIn$GeneralIo:DOut$GeneralIo:AI0$GeneralIo:AO0$")));

    FormVXR70IO single;
    single.show();
    // The key follows the data source, so channel 0's input names the axis, not "GeneralIo".
    EXPECT_EQ(DragFrom(single, single.GroupBox(), single.Analog().inputs[0]),
              QStringLiteral("Axis:AxisA:Analog"));
    // Analog keys count from 1 on this panel: channel 1's input is "AI2". The header leaves out
    // channel 0, which has no input key under "GeneralIo".
    EXPECT_EQ(DragFrom(single, single.GroupBox(), single.Analog().inputsHeader),
              QStringLiteral("GeneralIo:AI2"));
    EXPECT_EQ(DragFrom(single, single.GroupBox(), single.Digital().outputs[1]->Cell(0)),
              QStringLiteral("GeneralIo:O1"));
    EXPECT_EQ(DragFrom(single, single.GroupBox(), single.GroupBox()),
              QStringLiteral("GeneralIo:I0$GeneralIo:I1$GeneralIo:O0$GeneralIo:O1$"
                             "Axis:AxisA:Analog$GeneralIo:AI2$GeneralIo:AO1$GeneralIo:AO2"));
}

}  // namespace

// The I/O modes of a device connection through the real service and the simulated controller:
// who may use the device while another client holds a mode, delay-mode upload streams with
// their end markers, and update-mode transfers paced by EVT_IO_STATUS.

#include "DeviceModesFixture.h"

using namespace devicemodes;

namespace {

// One probe of another client while the holder keeps a mode.
struct Probe {
    int Client;  // 1 or 2 (0 is the holder)
    std::uint8_t Mode;
    const char* Data;
    TervoError Expected;
    const char* Text;  // expected reply data, null: none checked
};

// One mode held by client 0. The probes run in order while it is held, and Leave must bring back
// IO_NORMAL because the next row starts on the same connections.
struct Holding {
    const char* Name;
    std::uint8_t Mode;  // the mode the holder enters...
    const char* Enter;  // ...with this request's data
    const char* Leave;  // the holder's IO_NORMAL request that gives the mode back
    std::vector<Probe> Probes;
};

TEST_F(DeviceModesTest, HeldModesTurnOtherClientsAwayUntilTheHolderGivesThemBack)
{
    REQUIRE_PRIVATE_NETWORK();
    std::unique_ptr<binclient::BinaryClient> clients[] = {Attach(), Attach(), Attach()};
    // Unbuffered mode answers all its probes with ERR_IO_LOCKED. Under update mode a request for
    // another mode gets ERR_NOT_SUPPORTED with a text, and one for update mode itself gets
    // ERR_IO_LOCKED without data.
    const Holding holdings[] = {
        {"unbuffered",
         IO_UNBUFFERED,
         "MG 1\r",
         "WH\r",
         {{1, IO_NORMAL, "WH\r", ERR_IO_LOCKED, ""},
          {2, IO_UNBUFFERED, "WH\r", ERR_IO_LOCKED, ""},
          {1, IO_BINARY_REPLY, "QR\r", ERR_IO_LOCKED, ""}}},
        {"update",
         IO_UPDATE,
         "DL\r",
         "\\",
         {{1, IO_NORMAL, "WH\r", ERR_NOT_SUPPORTED, kNotAvailable},
          {2, IO_UPDATE, "A=1\r", ERR_IO_LOCKED, ""},
          {2, IO_DELAY, "UL\r", ERR_NOT_SUPPORTED, kNotAvailable}}},
    };
    for (const Holding& holding : holdings) {
        SCOPED_TRACE(holding.Name);
        const Reply entered = clients[0]->Data(holding.Enter, holding.Mode, 10);
        ASSERT_TRUE(entered.Received);
        EXPECT_EQ(entered.Error, 0) << entered.Data;
        for (const Probe& probe : holding.Probes) {
            SCOPED_TRACE(probe.Data);
            const Reply reply = clients[probe.Client]->Data(probe.Data, probe.Mode);
            ASSERT_TRUE(reply.Received);
            EXPECT_EQ(reply.Error, probe.Expected);
            if (probe.Text != nullptr) {
                EXPECT_EQ(reply.Data, probe.Text);
            }
            // A refused switch tells the mode that stays.
            if (probe.Mode != holding.Mode) {
                EXPECT_EQ(reply.Header.IoMode, holding.Mode);
            }
        }
        const Reply left = clients[0]->Data(holding.Leave, IO_NORMAL, 2000);
        EXPECT_EQ(left.Error, 0) << left.Data;
        const Reply served = clients[1]->Data("WH\r", IO_NORMAL);
        EXPECT_EQ(served.Error, 0);
        EXPECT_EQ(served.Data.back(), ':') << served.Data;
    }
}

// The request that carries mode 0 is itself answered with ERR_CLOSED, and so are the other
// client's update and delay requests. That client's normal request then lifts the state for both.
TEST_F(DeviceModesTest, NoModeRefusesAllButTheNormalModesWhichBringItBack)
{
    REQUIRE_PRIVATE_NETWORK();
    auto first = Attach();
    auto second = Attach();
    EXPECT_EQ(first->Data("WH\r", 0).Error, ERR_CLOSED);
    EXPECT_EQ(second->Data("DL\r", IO_UPDATE).Error, ERR_CLOSED);
    EXPECT_EQ(second->Data("UL\r", IO_DELAY).Error, ERR_CLOSED);
    const Reply back = second->Data("WH\r", IO_NORMAL);
    EXPECT_EQ(back.Error, 0);
    EXPECT_EQ(first->Data("WH\r", IO_NORMAL).Error, 0);
}

TEST_F(DeviceModesTest, TheHolderOfTheUpdateModeDetachingGivesTheDeviceBack)
{
    REQUIRE_PRIVATE_NETWORK();
    auto holder = Attach();
    auto other = Attach();
    ASSERT_EQ(holder->Data("DL\r", IO_UPDATE, 10).Error, 0);
    EXPECT_EQ(other->Data("WH\r", IO_NORMAL).Error, ERR_NOT_SUPPORTED);
    EXPECT_EQ(holder->Disconnect().Error, 0);
    // The last command before the detach was DL, so the backslash that ends a download goes first,
    // as at the end of DownloadProgram. WH can then follow as an ordinary command.
    EXPECT_EQ(other->Data("\\", IO_NORMAL, 2000).Error, 0);
    EXPECT_EQ(other->Data("WH\r", IO_NORMAL).Error, 0);
}

TEST_F(DeviceModesTest, UploadStreamArrivesWholeWhileOthersAreTurnedAwayButMayDetach)
{
    REQUIRE_PRIVATE_NETWORK();
    auto holder = Attach();
    auto other = Attach();
    auto leaving = Attach();
    const std::string program = ProgramOfSize(6000);
    DownloadProgram(*holder, program);
    ASSERT_EQ(controller.Transfers().Program(), program);

    // The program is 250 lines, 6020 bytes; line feeds and the end marker make the stream 6272.
    // That is 32 pieces of up to 200 bytes, and the 31 gaps of 15 ms stretch it over about 465 ms,
    // in which the other clients' requests have to fall.
    SetBehaviour(200, 15);  // a controller that sends its listing in pieces
    holder->SendData("UL\r", IO_DELAY, 500);
    // Takes one packet only. Its MORE_DATA shows that the upload was unfinished when the packet
    // was sent, so the refusal below is tested in mid-stream.
    Reply first = holder->ReadPacket();
    ASSERT_TRUE(first.Received);
    ASSERT_EQ(first.Error, MORE_DATA);
    EXPECT_EQ(first.Header.IoMode, IO_DELAY);

    const Reply refused = other->Data("WH\r", IO_NORMAL);
    EXPECT_EQ(refused.Error, ERR_SERVER_BUSY);
    EXPECT_EQ(refused.Data.rfind("Server is currently used by ", 0), 0u) << refused.Data;
    EXPECT_NE(refused.Data.find(std::to_string(holder->Id())), std::string::npos) << refused.Data;
    EXPECT_EQ(leaving->Disconnect().Error, 0);

    int partials = 0;
    Reply rest = ReadStream(*holder, partials);
    ASSERT_TRUE(rest.Received);
    EXPECT_EQ(rest.Error, 0);
    EXPECT_GT(partials, 3);
    // ReadStream joined only what followed the first packet, so that packet goes in front. The end
    // marker, Ctrl-Z and the prompt, is passed on to the client as part of the data.
    EXPECT_EQ(first.Data + rest.Data, Listing(program) + "\x1A:");
    // The mode is back: the others are served again.
    EXPECT_EQ(other->Data("WH\r", IO_NORMAL).Error, 0);
}

TEST_F(DeviceModesTest, DelayStreamsEndAtTheirMarkersEvenWhenSplitIntoSingleBytes)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    struct Case {
        const char* Name;
        std::string Program;  // stored first
        std::string Request;
        std::uint8_t Mode;
        std::string Expected;
    };
    // The second listing holds CR LF and a colon in its middle, the same three bytes that end the
    // third stream. The upload must run past them to Ctrl-Z and the prompt.
    const Case cases[] = {
        {"Ctrl-Z and prompt", "A=1\rB=2\r", "UL\r", IO_DELAY, "A=1\r\nB=2\r\n\x1A:"},
        {"prompt after a quote does not end", "`\r:X\r", "UL\r", IO_DELAY, "`\r\n:X\r\n\x1A:"},
        {"CR LF and prompt", "", "QU A[],0,,1\r", IO_DELAY, "1.5000, 0.0000\r\n:"},
        {"check mode ends at the prompt", "", "LA\r", IO_DELAY_CHECK, " A[2]\r\n:"},
    };
    // Prepares the array for the last two cases: DM gives it two elements, QD fills the first with
    // 1.5, and the backslash ends the transfer. QU then returns 1.5000 and 0.0000, and LA lists
    // A[2].
    ASSERT_EQ(client->Data("DM A[2]\r", IO_NORMAL).Error, 0);
    ASSERT_EQ(client->Data("QD A[]\r", IO_UPDATE, 10).Error, 0);
    ASSERT_EQ(client->Data("1.5\\", IO_NORMAL, 2000).Data, ":");
    // One byte per piece spreads each end marker over several pieces, so it must be recognised
    // across them.
    SetBehaviour(1, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        controller.Transfers().SetProgram(c.Program);
        client->SendData(c.Request, c.Mode, 1000);
        int partials = 0;
        const Reply reply = ReadStream(*client, partials);
        ASSERT_TRUE(reply.Received);
        EXPECT_EQ(reply.Error, 0);
        EXPECT_EQ(reply.Data, c.Expected);
        // Nothing of the stream is left over for the next command.
        const Reply next = client->Data("WH\r", IO_NORMAL, 2000);
        EXPECT_EQ(next.Error, 0);
        EXPECT_EQ(next.Data, "IHA\r\n:");
    }
}

TEST_F(DeviceModesTest, DelayStreamThatNeverStartsEndsWithTimeout)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    client->SendData("DL\r", IO_DELAY, 200);  // the controller stays silent
    int partials = 0;
    const Reply reply = ReadStream(*client, partials);
    ASSERT_TRUE(reply.Received);
    EXPECT_EQ(reply.Error, ERR_TIMEOUT);
    EXPECT_EQ(reply.Data, "");
    // DL has opened a download on the controller; the backslash closes it, and the colon shows
    // that a normal request works after the timeout.
    EXPECT_EQ(client->Data("\\", IO_NORMAL, 2000).Data, ":");
}

TEST_F(DeviceModesTest, RefusedBlockFailsThatStepAndTheRestOfTheTransfer)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    ASSERT_EQ(client->Data("DL\r", IO_UPDATE, 10).Error, 0);
    Event status;
    // This status belongs to the DL request. It is taken here so that the wait after the refused
    // block gets that block's own status.
    ASSERT_TRUE(client->WaitEvent(EVT_IO_STATUS, status, kEventWaitMs));
    const std::string tooLong(100, 'X');
    const Reply refused = client->Data(tooLong + "\r", IO_UPDATE, 200);
    EXPECT_EQ(refused.Error, ERR_CANCELLED);
    EXPECT_EQ(refused.Data, "?");
    ASSERT_TRUE(client->WaitEvent(EVT_IO_STATUS, status, kEventWaitMs));
    IoStatusData data;
    ASSERT_TRUE(ReadIoStatusData(reinterpret_cast<const std::uint8_t*>(status.Data.data()),
                                 status.Data.size(), data));
    EXPECT_EQ(data.Result, ERR_CANCELLED);
    // Snapshot of all the controller has received. If it is unchanged after the next request, the
    // service held that block back.
    const std::string before = controller.Received().Bytes();
    const Reply next = client->Data("A=1\r", IO_UPDATE, 10);
    EXPECT_EQ(next.Error, ERR_CANCELLED);
    EXPECT_EQ(next.Data, "");
    EXPECT_EQ(controller.Received().Bytes(), before) << "a block after a failed one was written";
    // A normal request is still served after the failure and ends the transfer.
    EXPECT_EQ(client->Data("\\\r\r", IO_NORMAL, 2000).Error, 0);
}

}  // namespace

// The state machine of a device connection's I/O mode.

#include <gtest/gtest.h>

#include "common/ProtocolCodes.h"
#include "core/DeviceRecord.h"
#include "device/DeviceContext.h"
#include "device/DeviceIoMode.h"

namespace {

using namespace tervo;

// Describes one request to SwitchIoCmdType: the mode held, the mode asked for, whether the
// requester is the holder, and the expected answer and resulting mode. The table test gives each
// row a context of its own, so rows are independent and can be reordered. The state test instead
// walks one context through several modes, where each step starts from what the previous one left.
// The last test covers IsExclusiveIoMode, which looks at the mode alone.
struct Transition {
    std::uint32_t Current;
    std::uint32_t Requested;
    bool Owner;
    bool Allowed;
    std::uint32_t After;
};

TEST(DeviceIoModeTest, TransitionsFollowTheTable)
{
    const Transition cases[] = {
        // No mode: only A and B bring the connection back.
        {0, IO_UNBUFFERED, false, true, IO_UNBUFFERED},
        {0, IO_NORMAL, false, true, IO_NORMAL},
        {0, IO_BINARY_REPLY, true, false, 0},
        {0, IO_TRANSACTION, true, false, 0},
        // Unbuffered belongs to its holder, but anyone may end the connection's mode.
        {IO_UNBUFFERED, 0, false, true, 0},
        {IO_UNBUFFERED, IO_NORMAL, false, false, IO_UNBUFFERED},
        {IO_UNBUFFERED, IO_NORMAL, true, true, IO_NORMAL},
        {IO_UNBUFFERED, IO_BINARY_REPLY, true, false, IO_UNBUFFERED},
        // From normal everything the service knows is reachable.
        {IO_NORMAL, 0, false, true, 0},
        {IO_NORMAL, IO_UNBUFFERED, false, true, IO_UNBUFFERED},
        {IO_NORMAL, IO_BINARY_REPLY, false, true, IO_BINARY_REPLY},
        {IO_NORMAL, IO_TRANSACTION, false, true, IO_TRANSACTION},
        {IO_NORMAL, IO_SERVER_REQUEST, true, false, IO_NORMAL},
        {IO_NORMAL, 'Z', true, false, IO_NORMAL},
        // Held modes go back to normal only for their holder.
        {IO_BINARY_REPLY, IO_NORMAL, false, false, IO_BINARY_REPLY},
        {IO_BINARY_REPLY, IO_NORMAL, true, true, IO_NORMAL},
        {IO_TRANSACTION, IO_NORMAL, true, true, IO_NORMAL},
        {IO_TRANSACTION, IO_UNBUFFERED, true, false, IO_TRANSACTION},
        // Delay, update and firmware modes are held until their holder gives them back.
        {IO_NORMAL, IO_DELAY, false, true, IO_DELAY},
        {IO_DELAY, IO_NORMAL, false, false, IO_DELAY},
        {IO_DELAY_CHECK, IO_NORMAL, true, true, IO_NORMAL},
        {IO_UPDATE, IO_NORMAL, false, false, IO_UPDATE},
        {IO_FIRMWARE, IO_UNBUFFERED, true, false, IO_FIRMWARE},
        {IO_NORMAL, IO_RESET, false, true, IO_RESET},
        // The reset modes always end in normal.
        {IO_RESET, IO_NORMAL, false, true, IO_NORMAL},
        {IO_MASTER_RESET, IO_UNBUFFERED, true, false, IO_NORMAL},
    };
    for (const Transition& t : cases) {
        DeviceContext context;
        context.IoMode = t.Current;
        EXPECT_EQ(SwitchIoCmdType(context, t.Requested, t.Owner), t.Allowed)
            << char(t.Current) << " -> " << char(t.Requested) << " owner " << t.Owner;
        // Checked apart from the answer, because a refusal can still change the mode:
        // IO_MASTER_RESET asked for IO_UNBUFFERED returns false, yet the context ends in
        // IO_NORMAL.
        EXPECT_EQ(context.IoMode, t.After) << char(t.Current) << " -> " << char(t.Requested);
    }
}

TEST(DeviceIoModeTest, LeavingAndEnteringModesKeepsTheirState)
{
    DeviceContext context;
    context.Device.Type = CONN_ETH_TCP;  // no extra link for the transfer modes
    SelectTransport(context);
    context.IoMode = IO_NORMAL;

    ASSERT_TRUE(SwitchIoCmdType(context, IO_DELAY, false));
    // Traces of a delay in progress. Leaving the mode must wipe them, or the next delay would
    // start with an old ':' in its tail and data already marked as seen.
    context.DelayTail[3] = ':';
    context.DelayDataSeen = 1;
    ASSERT_TRUE(SwitchIoCmdType(context, IO_NORMAL, true));
    EXPECT_EQ(context.DelayTail[3], 0);
    EXPECT_EQ(context.DelayDataSeen, 0);

    // Leftovers of an earlier, failed transfer. Entering a firmware transfer resets them, so the
    // 900 bytes are not added to the new total and the old failure does not end it at once.
    context.DownloadFailed = 1;
    context.DownloadTotal = 900;
    ASSERT_TRUE(SwitchIoCmdType(context, IO_FIRMWARE, false));
    EXPECT_EQ(context.FirmwareSetupPending, 1);
    EXPECT_EQ(context.DownloadFailed, 0);
    EXPECT_EQ(context.DownloadTotal, 0u);
    // Leaving needs the holder, hence true here and false on entry. The exit leaves two notes for
    // later steps: cleanup is due, and the update link is to be used.
    ASSERT_TRUE(SwitchIoCmdType(context, IO_NORMAL, true));
    EXPECT_EQ(context.FirmwareCleanupDue, 1);
    EXPECT_EQ(context.UseUpdateLink, 1);

    // Both flags still stand at 1 from the firmware exit. Clearing them shows that leaving
    // IO_UPDATE sets UseUpdateLink alone and asks for no firmware cleanup.
    context.FirmwareCleanupDue = 0;
    context.UseUpdateLink = 0;
    ASSERT_TRUE(SwitchIoCmdType(context, IO_UPDATE, false));
    ASSERT_TRUE(SwitchIoCmdType(context, IO_NORMAL, true));
    EXPECT_EQ(context.FirmwareCleanupDue, 0);
    EXPECT_EQ(context.UseUpdateLink, 1);
}

TEST(DeviceIoModeTest, ExclusiveModes)
{
    for (std::uint32_t mode :
         {IO_UNBUFFERED, IO_TRANSACTION, IO_DELAY, IO_DELAY_CHECK, IO_UPDATE, IO_FIRMWARE})
        EXPECT_TRUE(IsExclusiveIoMode(mode)) << char(mode);
    // Being held is not the same as being exclusive: in the table only its holder can return
    // IO_BINARY_REPLY to normal, yet it counts as shared here. The explicit types give the braced
    // list the single element type that the loop needs.
    for (std::uint32_t mode :
         {0u, std::uint32_t{IO_NORMAL}, std::uint32_t{IO_BINARY_REPLY}, std::uint32_t{IO_RESET}})
        EXPECT_FALSE(IsExclusiveIoMode(mode)) << mode;
}

}  // namespace

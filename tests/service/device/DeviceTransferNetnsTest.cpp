// The block write of an update or firmware transfer against a plain TCP controller on
// 127.0.0.2:23: which transfers are paced, and that a paced block stops at its first failed
// piece, so that no byte after a hole reaches the controller and the hole is never counted as
// written.

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "device/DeviceContext.h"
#include "device/DeviceTransfer.h"
#include "helper/TervoHelper.h"
#include "support/PrivateNetwork.h"
#include "support/TcpListener.h"
#include "support/TcpPeer.h"
#include "support/WaitFor.h"
#include "transport/EthTransport.h"

namespace {

using namespace tervo;

// Sends transfer blocks through the context's own Ethernet transport to a controller thread inside
// the test, then compares the bytes that arrived with those counted as written. TcpController must
// be listening before the fixture's Open connects to it, and it can reset the link after a chosen
// number of bytes to make a later piece fail. The last test needs no network, as it only asks
// IsPacedTransfer for its decision.
constexpr const char* kController = "127.0.0.2";

// A controller that takes one TCP peer and reads from it; after cutAfter bytes it resets the
// link (cutAfter 0: never).
class TcpController
{
public:
    explicit TcpController(std::size_t cutAfter) : cutAfter_(cutAfter), listener_(kController, 23)
    {
        // Started in the body rather than the initialiser list, because Serve uses members
        // declared after thread_ that must exist first. When the port cannot be bound no thread
        // runs, and the tests stop at Bound().
        if (listener_.Listening()) thread_ = std::thread([this] { Serve(); });
    }
    ~TcpController()
    {
        // Serve looks at stop_ between polls, so the join waits for about one poll interval before
        // the members it uses are destroyed.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Bound() const { return listener_.Listening(); }
    // What the controller received, once it holds count bytes or has dropped the link. Bytes
    // beyond count would be a fault: they are given a moment to show.
    std::string Received(std::size_t count)
    {
        // The lock is taken anew for each look, which lets Serve append in between. If the wait
        // runs out, whatever has arrived is returned and the caller's comparison fails.
        testsupport::WaitFor([&] {
            std::lock_guard<std::mutex> hold(lock_);
            return bytes_.size() >= count || cut_;
        });
        std::this_thread::sleep_for(kLateBytesMs);
        std::lock_guard<std::mutex> hold(lock_);
        return bytes_;
    }

private:
    static constexpr int kPollMs = 50;
    static constexpr auto kLateBytesMs = std::chrono::milliseconds(100);

    void Serve()
    {
        testsupport::TcpPeer peer;
        while (!stop_ && !peer.Connected())
            peer = listener_.Accept(kPollMs);
        while (!stop_) {
            // No input means either that the link has ended, which finishes the thread, or that it
            // is merely quiet, in which case the loop goes round to look at stop_ again.
            if (!peer.WaitInput(kPollMs)) {
                if (peer.Ended()) return;
                continue;
            }
            std::lock_guard<std::mutex> hold(lock_);
            // Takes no more than what is left before the cut: with cutAfter_ 500 and 400 bytes
            // held, at most 100. The subtraction cannot wrap, because the thread returns as soon
            // as the limit is reached.
            const std::size_t room =
                cutAfter_ != 0 ? cutAfter_ - bytes_.size() : peer.Buffered().size();
            bytes_ += peer.Take(room);
            if (cutAfter_ != 0 && bytes_.size() >= cutAfter_) {
                // The reset and the flag are set under the same lock, so a waiter that sees cut_
                // knows that the link is already down and bytes_ is final.
                peer.Reset();
                cut_ = true;
                return;
            }
        }
    }

    std::size_t cutAfter_;
    testsupport::TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    bool cut_ = false;   // under lock_
    std::string bytes_;  // under lock_
};

// Fills the block with a run of 23 letters, 'A' to 'W', that starts over at index 23. A lost or
// repeated piece shifts the pattern and shows in the comparison unless its length is a multiple of
// 23.
std::string BlockOf(std::size_t size)
{
    std::string block;
    for (std::size_t i = 0; i < size; ++i)
        block += static_cast<char>('A' + i % 23);
    return block;
}

class DeviceTransferTest : public testing::Test
{
protected:
    void Open(std::uint8_t model, std::uint32_t mode)
    {
        context.Device.Type = CONN_ETH_TCP;
        // Comes after the type is set, since the choice of transport depends on it.
        SelectTransport(context);
        std::strcpy(context.Device.Address, kController);
        context.Device.ModelId = model;
        context.IoMode = mode;
        ASSERT_EQ(context.Eth.EthOpen(READ_MODE_DIRECT, ETH_TCP, kController), 0);
    }
    // Stores only a pointer and a size, so the string must outlive the write; a temporary would
    // leave the context pointing at freed memory.
    void Point(const std::string& block)
    {
        context.CommandData = reinterpret_cast<const std::uint8_t*>(block.data());
        context.CommandSize = static_cast<std::uint32_t>(block.size());
    }

    DeviceContext context;
};

TEST_F(DeviceTransferTest, PacedAndWholeBlocksArriveInOrder)
{
    REQUIRE_PRIVATE_NETWORK();
    struct Case {
        std::uint8_t Model;
        bool Paced;
    };
    for (const Case c : {Case{MODEL_OS, true}, Case{MODEL_VXR7040, false}}) {
        SCOPED_TRACE(static_cast<int>(c.Model));
        TcpController controller(0);
        ASSERT_TRUE(controller.Bound());
        DeviceContext fresh;
        // Gives each model a blank device record, so nothing set for the first is left for the
        // second; the rest of the context carries over.
        std::swap(context.Device, fresh.Device);
        Open(c.Model, IO_UPDATE);
        EXPECT_EQ(IsPacedTransfer(context), c.Paced);
        const std::string block = BlockOf(1000);
        Point(block);
        EXPECT_EQ(WriteTransferBlock(context), block.size());
        EXPECT_GE(context.LastResult, 0);
        EXPECT_EQ(controller.Received(block.size()), block);
        context.Eth.EthClose();
    }
}

TEST_F(DeviceTransferTest, PacedBlockStopsAtTheFirstFailedPieceAndCountsOnlyWhatWentOut)
{
    REQUIRE_PRIVATE_NETWORK();
    // The link drops after exactly one first piece, and the block of 1400 bytes is longer than
    // that, so a later piece is there to fail.
    TcpController controller(kFirstPieceSize);
    ASSERT_TRUE(controller.Bound());
    Open(MODEL_OS, IO_UPDATE);
    const std::string block = BlockOf(1400);
    Point(block);
    ProcTransferStep(context, RequesterInfo{}, DataHeader{});
    EXPECT_EQ(context.LastResult, ERR_IO);
    EXPECT_EQ(context.DownloadFailed, 1);
    EXPECT_EQ(controller.Received(kFirstPieceSize), block.substr(0, kFirstPieceSize));
    // The total must match what the controller holds: the first piece alone, not the 1400 bytes
    // offered.
    EXPECT_EQ(context.DownloadTotal, kFirstPieceSize) << "bytes after the hole were counted";

    // The transfer is over: the next block is refused without being written.
    const std::string next = BlockOf(100);
    Point(next);
    ProcTransferStep(context, RequesterInfo{}, DataHeader{});
    // A refused block still counts as a packet, making 2, while the byte total stays where the
    // failure left it.
    EXPECT_EQ(context.DownloadPackets, 2);
    EXPECT_EQ(context.DownloadTotal, kFirstPieceSize);
}

TEST(DeviceTransferPacingTest, PacedTransfersByModelAndLink)
{
    struct Case {
        std::uint32_t Type;
        std::uint8_t Model;
        std::uint32_t Mode;
        bool Paced;
    };
    // No single input decides. MODEL_VXR7040 is unpaced over TCP but paced over the serial link,
    // and MODEL_VXR1840 on PCI is paced for firmware but not for an update.
    const Case cases[] = {
        {CONN_ETH_TCP, MODEL_UNKNOWN, IO_UPDATE, true},
        {CONN_ETH_TCP, MODEL_OS, IO_FIRMWARE, true},
        {CONN_ETH_TCP, MODEL_NONE, IO_UPDATE, true},
        {CONN_ETH_TCP, MODEL_VXR7040, IO_FIRMWARE, false},
        {CONN_ETH_UDP, MODEL_VXR2040, IO_UPDATE, false},
        {CONN_SERIAL_9600, MODEL_VXR7040, IO_UPDATE, true},
        {CONN_PCI, MODEL_VXR1840, IO_UPDATE, false},
        {CONN_PCI, MODEL_VXR1840, IO_FIRMWARE, true},
    };
    for (const Case& c : cases) {
        DeviceContext context;
        context.Device.Type = c.Type;
        SelectTransport(context);
        context.Device.ModelId = c.Model;
        context.IoMode = c.Mode;
        EXPECT_EQ(IsPacedTransfer(context), c.Paced)
            << c.Type << " model " << int(c.Model) << " mode " << char(c.Mode);
    }
}

}  // namespace

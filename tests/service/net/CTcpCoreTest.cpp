// A session socket against a plain peer socket over loopback (ephemeral ports).

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/CTcpCore.h"
#include "net/CTcpSrvCore.h"
#include "net/SocketHandle.h"
#include "platform/Clock.h"
#include "support/TcpPeer.h"

namespace {

using sockets::SocketHandle;
using testsupport::TcpPeer;
using namespace std::chrono_literals;

// The fixture listens on a loopback port chosen by the system, connects a plain peer to it and
// accepts that connection into the session under test. The tests then write, close or reset on the
// peer's side and check what the session's reads, buffer and sends return. Bytes pass from the
// socket into the session's buffer, and reads take from there, so a surplus from one read serves
// the next. Where a read or send depends on the other side acting meanwhile, a second thread plays
// the peer.
constexpr int kGenerousWaitMs = 5000;

void Write(TcpPeer& peer, const std::string& bytes)
{
    ASSERT_TRUE(peer.Send(bytes));
}

class TcpCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
        // The system completes the connection while it waits in the listener's queue, so one
        // thread can connect first and accept afterwards.
        peer = TcpPeer(kLoopbackAddress, static_cast<std::uint16_t>(listener.Port()));
        ASSERT_TRUE(peer.Connected());
        ASSERT_EQ(listener.Accept(&session), tervo::RESULT_OK);
    }

    // The string has n characters even when the read fails, so callers look at result before they
    // rely on the bytes.
    std::string ReadExact(int n, int timeoutMs, TervoError& result)
    {
        std::string out(static_cast<std::size_t>(n), '\0');
        result = session.ReadExact(&out[0], n, timeoutMs);
        return out;
    }

    CTcpSrvCore listener;
    CTcpCore session;
    TcpPeer peer;
};

TEST_F(TcpCoreTest, AcceptedSessionKnowsItsPeer)
{
    EXPECT_TRUE(session.IsAttached());
    EXPECT_STREQ(session.PeerAddress(), "127.0.0.1");
    EXPECT_EQ(session.PeerPort(), peer.LocalPort());
}

TEST_F(TcpCoreTest, ReadExactGathersDelayedArrivals)
{
    Write(peer, "0123");  // buffered before the read starts
    // Moves the first four bytes into the session's buffer, so the read below must join buffered
    // bytes with later arrivals.
    ASSERT_EQ(session.FillBuffer(kGenerousWaitMs), 4);
    std::thread writer([this] {
        std::this_thread::sleep_for(50ms);
        Write(peer, "45678");
        std::this_thread::sleep_for(100ms);
        // 4 buffered bytes, then 5, then these 8 make 17, while the read asks for 16.
        Write(peer, "9ABCDEFG");  // one byte more than the read wants
    });
    TervoError result = 0;
    const std::string bytes = ReadExact(16, kGenerousWaitMs, result);
    // Nothing between the start of the thread and this join may leave the test early, as a failed
    // ASSERT would: destroying a thread that is still joinable ends the process.
    writer.join();
    EXPECT_EQ(result, 16);
    EXPECT_EQ(bytes, "0123456789ABCDEF");

    // The surplus stays buffered for the next read.
    const std::string rest = ReadExact(1, 0, result);
    // The read had no time to wait, so the byte must have been there already.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rest, "G");
}

TEST_F(TcpCoreTest, EachFillWaitsAfreshSoASteadyPeerMayTakeLongerThanTheTimeOut)
{
    // Ten pieces at least 150 ms apart take 1500 ms or more, which is beyond the time-out of 1000
    // ms, yet each single gap stays well below it.
    constexpr int kTimeoutMs = 1000;
    constexpr int kPieces = 10;
    std::thread writer([this] {
        for (int i = 0; i < kPieces; ++i) {
            std::this_thread::sleep_for(150ms);
            Write(peer, std::string(1, static_cast<char>('a' + i)));
        }
    });
    const std::uint32_t start = platform::TickCount();
    TervoError result = 0;
    const std::string bytes = ReadExact(kPieces, kTimeoutMs, result);
    // Unsigned subtraction gives the right span even if the tick count wraps round between the two
    // calls.
    const std::uint32_t elapsed = platform::TickCount() - start;
    writer.join();
    EXPECT_EQ(result, kPieces);
    EXPECT_EQ(bytes, "abcdefghij");
    EXPECT_GT(elapsed, static_cast<std::uint32_t>(kTimeoutMs));
}

TEST_F(TcpCoreTest, QuietGapEndsTheReadAfterOneTimeOut)
{
    constexpr int kTimeoutMs = 200;
    Write(peer, "0123");
    const std::uint32_t start = platform::TickCount();
    TervoError result = 0;
    ReadExact(16, kTimeoutMs, result);
    EXPECT_EQ(result, tervo::ERR_TIMEOUT);
    EXPECT_GE(platform::TickCount() - start, static_cast<std::uint32_t>(kTimeoutMs));
    // The failed read has already taken the four bytes off the socket, so a fill that does not
    // wait finds nothing new.
    EXPECT_EQ(session.FillBuffer(0), tervo::ERR_TIMEOUT);
}

TEST_F(TcpCoreTest, ClosedPeerIsMinus14)
{
    Write(peer, "xy");
    peer.Close();
    char out[8] = {};
    // What arrived before the close is still delivered.
    EXPECT_EQ(session.Recv(out, sizeof out, kGenerousWaitMs, nullptr, 0, nullptr), 2);
    EXPECT_EQ(session.Recv(out, sizeof out, kGenerousWaitMs, nullptr, 0, nullptr),
              tervo::ERR_CLOSED);
    // The closed state lasts: a later read of another kind gets the same code at once instead of
    // waiting.
    EXPECT_EQ(session.ReadExact(out, 4, kGenerousWaitMs), tervo::ERR_CLOSED);
}

TEST_F(TcpCoreTest, ResetPeerIsMinus14)
{
    peer.Reset();
    // An abrupt reset gives the same code as an orderly close, so callers handle both in one way.
    EXPECT_EQ(session.FillBuffer(kGenerousWaitMs), tervo::ERR_CLOSED);
}

TEST_F(TcpCoreTest, WritingToAClosedPeerReturnsMinus14WithoutSigpipe)
{
    // The default action of SIGPIPE ends the process, so surviving is the test.
    struct sigaction previous {};
    struct sigaction byDefault {};
    // The test may have been started with SIGPIPE ignored, which would hide a signal raised by the
    // send. The earlier setting is put back after the loop so that other tests keep it.
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, &previous);

    peer.Close();
    const std::string block(4096, 'z');
    TervoError result = tervo::RESULT_OK;
    // The first sends may still be taken by the system; the peer's reset ends them.
    const std::uint32_t start = platform::TickCount();
    while (result == tervo::RESULT_OK && platform::TickCount() - start < kGenerousWaitMs) {
        result = session.SendAll(block.data(), static_cast<int>(block.size()));
        // The pause gives the peer's reset time to arrive before the next send, and the limit in
        // the loop condition keeps a send that goes on succeeding from hanging the test.
        if (result == tervo::RESULT_OK) std::this_thread::sleep_for(10ms);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(result, tervo::ERR_CLOSED);
}

TEST_F(TcpCoreTest, SendAllDeliversEveryByte)
{
    // More than any socket buffer takes at once, so the send loop must go round.
    std::string block(1 << 20, '\0');
    // 7 shares no factor with 256, so the low byte runs through all 256 values before it repeats;
    // for example i = 37 gives 259, stored as 3. Swapped or shifted pieces therefore show up in
    // the comparison.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    std::string received;
    // The reader needs its own thread. Once the socket buffers on both sides are full, SendAll can
    // go on only if somebody reads, so reading after it on the same thread would deadlock.
    std::thread reader([&] {
        char chunk[65536];
        while (received.size() < block.size()) {
            const ssize_t n = ::recv(peer.Fd(), chunk, sizeof chunk, 0);
            // Leaves the loop on a close or an error, so the join below does not wait for bytes
            // that will not come.
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
    });
    EXPECT_EQ(session.SendAll(block.data(), static_cast<int>(block.size())), tervo::RESULT_OK);
    reader.join();
    EXPECT_TRUE(received == block);
}

TEST_F(TcpCoreTest, TakeBufferedKeepsTheRestAtTheFront)
{
    Write(peer, "ABCDEFGH");
    char out[16] = {};
    int filled = 0;
    while (filled < 8) {  // the bytes may come in more than one piece
        const TervoError got = session.FillBuffer(kGenerousWaitMs);
        // A time-out or error code ends the test here, before it could be added to the count as if
        // it were a length.
        ASSERT_GT(got, 0);
        filled += got;
    }
    EXPECT_EQ(session.TakeBuffered(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "ABC");
    // 8 bytes less the 3 taken leave 5, and the next take must start with D.
    EXPECT_EQ(session.BufferedCount(), 5);
    EXPECT_EQ(session.TakeBuffered(out, sizeof out), 5);
    EXPECT_EQ(std::string(out, 5), "DEFGH");
    EXPECT_EQ(session.TakeBuffered(out, sizeof out), 0);
}

TEST_F(TcpCoreTest, RecvReportsThePeerAndCutsItsAddressToTheRoomGiven)
{
    Write(peer, "hello");
    char out[16] = {};
    char address[6];
    // The filler is not zero, so the comparison below holds only if Recv itself ends the cut text:
    // six bytes have room for the five characters of 127.0 and the closing zero.
    std::memset(address, '#', sizeof address);
    int port = 0;
    // Only two bytes are asked for; the other three of hello stay for the second Recv.
    EXPECT_EQ(session.Recv(out, 2, kGenerousWaitMs, address, sizeof address, &port), 2);
    EXPECT_EQ(std::string(out, 2), "he");
    EXPECT_STREQ(address, "127.0");
    EXPECT_EQ(port, peer.LocalPort());
    // Buffered bytes are returned without waiting.
    EXPECT_EQ(session.Recv(out, sizeof out, 0, nullptr, 0, nullptr), 3);
    EXPECT_EQ(std::string(out, 3), "llo");
}

TEST_F(TcpCoreTest, AttachRefusesASecondSocket)
{
    SocketHandle other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int descriptor = other.Get();
    // std::move transfers nothing by itself. Ownership would pass only if Attach took the socket,
    // which it must not do when it refuses.
    EXPECT_EQ(session.Attach(std::move(other), nullptr), tervo::ERR_NOT_AVAILABLE);
    // The refused socket stays with the caller.
    EXPECT_EQ(other.Get(), descriptor);
}

TEST(TcpCore, OperationsBeforeAttachAndBadArguments)
{
    CTcpCore core;
    char out[4];
    EXPECT_EQ(core.SendAll("x", 1), tervo::ERR_CLOSED);
    EXPECT_EQ(core.FillBuffer(0), tervo::ERR_CLOSED);
    EXPECT_EQ(core.ReadExact(out, 4, 0), tervo::ERR_CLOSED);
    EXPECT_EQ(core.Recv(out, 4, 0, nullptr, 0, nullptr), tervo::ERR_CLOSED);
    EXPECT_EQ(core.TakeBuffered(out, 4), 0);

    // An unconnected socket has no peer to ask for.
    SocketHandle unconnected(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(core.Attach(std::move(unconnected), nullptr), tervo::ERR_INVALID_SOURCE);
    EXPECT_FALSE(core.IsAttached());
}

TEST_F(TcpCoreTest, SendAllRefusesNoData)
{
    // A null pointer is refused even with a size, and a size of zero even with a valid pointer.
    EXPECT_EQ(session.SendAll(nullptr, 4), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(session.SendAll("x", 0), tervo::ERR_INVALID_ARGUMENT);
}

TEST_F(TcpCoreTest, DestructionClosesTheSocket)
{
    {
        CTcpCore second;
        TcpPeer client(kLoopbackAddress, static_cast<std::uint16_t>(listener.Port()));
        ASSERT_EQ(listener.Accept(&second), tervo::RESULT_OK);
        // The client moves to the fixture so that it outlives this block. Only the session is
        // destroyed at the closing brace, and the client stays open to notice it.
        peer = std::move(client);
    }
    char byte;
    EXPECT_EQ(::recv(peer.Fd(), &byte, 1, 0), 0);  // the peer sees the close
}

}  // namespace

// The reads that every transport shares, over a transport whose reader files scripted pieces:
// how ReadResponse joins a response filed in pieces, what the direct mode does when the queue
// is empty, and what a status poll reports.

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "transport/CTransport.h"

namespace {

// One item for a queue. The kind selects the queue. For a response, the status says whether the
// piece ends it: 0 completes it, ERR_NO_TERMINATOR leaves it open for more.
struct Piece {
    std::uint16_t kind;
    std::string text;
    TervoError status;
};

// What one reader call files, and what it returns.
struct ReaderRound {
    std::vector<Piece> pieces;
    TervoError result;
};

class ScriptedTransport : public CTransport
{
public:
    // The first trait, 500, is the time-out in milliseconds that a status poll hands to the
    // reader. The test of repeating transports turns both flags on.
    explicit ScriptedTransport(const Traits& traits = Traits{500, false, false})
        : CTransport(traits)
    {}

    void Open(std::uint16_t mode)
    {
        SetReadMode(mode);
        InitQueues();
    }
    void Close() { CloseQueues(); }

    // Text goes in by pointer and length, so zero bytes inside it survive, as the interrupt tests
    // need. The length is cut to 16 bits, so a piece must stay below 65536 bytes.
    TervoError File(const Piece& piece)
    {
        return FileItem(piece.kind, piece.text.data(),
                        static_cast<std::uint16_t>(piece.text.size()), piece.status);
    }

    // Plays back one round of the script. The call is recorded first, even when no round is left.
    // Pieces are filed whatever kind was asked for, as a real link may deliver other kinds first,
    // and the round's result is independent of the status of its pieces.
    TervoError Reader(std::uint16_t kind, std::uint16_t timeoutMs) override
    {
        calls.push_back({kind, timeoutMs});
        if (rounds.empty()) return tervo::ERR_TIMEOUT;
        ReaderRound round = rounds.front();
        rounds.pop_front();
        for (const Piece& piece : round.pieces)
            File(piece);
        return round.result;
    }

    // The link itself is not what these tests are about.
    TervoError OpenDevice(const DeviceRecord&) override { return tervo::ERR_NOT_SUPPORTED; }
    void CloseDevice() override { Close(); }
    int WriteDevice(const void*, std::uint32_t) override { return tervo::ERR_NOT_SUPPORTED; }
    int DirectRead(void*, std::uint16_t, std::uint16_t) override
    {
        return tervo::ERR_NOT_SUPPORTED;
    }

    struct Call {
        std::uint16_t kind;
        std::uint16_t timeoutMs;
    };
    std::deque<ReaderRound> rounds;  // one per reader call; none left: -201
    std::vector<Call> calls;         // every reader call
};

constexpr std::uint16_t kRoom = 64;

struct Read {
    TervoError result;
    std::string text;
};

// The text is built from the received count even after a failure, so the transport has to set that
// count to 0 when it returns nothing.
Read ReadResponse(CTransport& transport, std::uint16_t size = kRoom, std::uint16_t timeoutMs = 0)
{
    std::vector<char> buffer(size, 'x');
    std::uint16_t received = 0xFFFF;
    const TervoError result = transport.ReadResponse(buffer.data(), size, &received, timeoutMs);
    return {result, std::string(buffer.data(), received)};
}

class BackgroundTransport : public testing::Test
{
protected:
    // In background mode the reads take only what is already queued. Tests put it there with File
    // or by running a status poll over a scripted round.
    void SetUp() override { transport_.Open(READ_MODE_BACKGROUND); }
    ScriptedTransport transport_;
};

}  // namespace

TEST_F(BackgroundTransport, ResponseInThreePiecesIsReturnedWholeWhenAllAreQueued)
{
    transport_.File({READ_RESPONSE, "12", tervo::ERR_NO_TERMINATOR});
    transport_.File({READ_RESPONSE, "34\r\n", tervo::ERR_NO_TERMINATOR});
    transport_.File({READ_RESPONSE, ":", 0});
    // The first two pieces are open and the third is complete, so one call joins 2 + 4 + 1
    // characters and empties the queue.
    const Read read = ReadResponse(transport_);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.text, "1234\r\n:");
    EXPECT_EQ(transport_.Queue(kQueueResponse).Count(), 0);
    EXPECT_TRUE(transport_.calls.empty()) << "in background mode only the poll runs the reader";
}

TEST_F(BackgroundTransport, OpenResponseIsReturnedSoFarAndTheRestLater)
{
    transport_.File({READ_RESPONSE, "12", tervo::ERR_NO_TERMINATOR});
    transport_.File({READ_RESPONSE, "34", tervo::ERR_NO_TERMINATOR});
    // The queue runs dry after "34" while the response is still open. The read hands over the four
    // characters it has, and ERR_NO_TERMINATOR tells the caller to read again for the rest.
    Read read = ReadResponse(transport_);
    EXPECT_EQ(read.result, tervo::ERR_NO_TERMINATOR);
    EXPECT_EQ(read.text, "1234");

    transport_.File({READ_RESPONSE, "\r\n:", 0});
    read = ReadResponse(transport_);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.text, "\r\n:");
}

TEST_F(BackgroundTransport, ResponseStopsAtACompletePieceAndLeavesTheNext)
{
    transport_.File({READ_RESPONSE, "a:", 0});
    transport_.File({READ_RESPONSE, "b:", 0});
    // A status of 0 ends the response, so the join stops there even though another piece is
    // waiting.
    EXPECT_EQ(ReadResponse(transport_).text, "a:");
    EXPECT_EQ(ReadResponse(transport_).text, "b:");
}

TEST_F(BackgroundTransport, PieceLargerThanTheRoomLeftStaysQueued)
{
    transport_.File({READ_RESPONSE, "1234", tervo::ERR_NO_TERMINATOR});
    transport_.File({READ_RESPONSE, "56789:", 0});
    // With room for 8, "1234" leaves 4 free and the next piece needs 6. Pieces are not split, so
    // it stays queued and the result remains open. The second call has all 8 free and takes it.
    Read read = ReadResponse(transport_, 8);
    EXPECT_EQ(read.result, tervo::ERR_NO_TERMINATOR);
    EXPECT_EQ(read.text, "1234");
    read = ReadResponse(transport_, 8);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.text, "56789:");
}

TEST_F(BackgroundTransport, EmptyQueueTimesOutWithNoData)
{
    // An empty queue in background mode gives ERR_NO_DATA once the 20 ms are over, not the
    // reader's ERR_TIMEOUT, because the reader is not run.
    const Read read = ReadResponse(transport_, kRoom, 20);
    EXPECT_EQ(read.result, tervo::ERR_NO_DATA);
    EXPECT_EQ(read.text, "");
}

TEST_F(BackgroundTransport, MessagesThatFitAreJoinedAndTheRestWaits)
{
    const std::string long1(300, 'a');
    const std::string long2(200, 'b');
    transport_.File({READ_MESSAGE, long1, 0});
    transport_.File({READ_MESSAGE, "\r\n", 0});
    transport_.File({READ_MESSAGE, long2, 0});
    char buffer[kTransportPacketSize];
    std::uint16_t size = 0;
    // 300 + 2 characters fit into one packet, but another 200 would make 502, so the third message
    // waits for the next call. The lengths work only while kTransportPacketSize is at least 302
    // and less than 502.
    EXPECT_EQ(transport_.ReadMessage(buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(std::string(buffer, size), long1 + "\r\n");
    EXPECT_EQ(transport_.ReadMessage(buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(std::string(buffer, size), long2);
    EXPECT_EQ(transport_.ReadMessage(buffer, sizeof buffer, &size), tervo::ERR_NO_DATA);
    EXPECT_EQ(size, 0);
}

TEST_F(BackgroundTransport, InterruptValueAndStatus)
{
    const std::uint32_t value = 0x42;
    // An interrupt travels as the four raw bytes of the value in the machine's own byte order.
    std::string bytes(reinterpret_cast<const char*>(&value), sizeof value);
    transport_.File({READ_INTERRUPT, bytes, 0});
    std::uint32_t read = 0;
    EXPECT_EQ(transport_.ReadInterrupt(&read), 0);
    EXPECT_EQ(read, 0x42u);
    EXPECT_EQ(transport_.ReadInterrupt(&read), tervo::ERR_NO_DATA);
}

TEST_F(BackgroundTransport, StatusPollReportsAndClearsTheLastErrorOfAFullQueue)
{
    for (int i = 0; i < ResponseQueue::kCapacity; ++i)
        ASSERT_EQ(transport_.File({READ_MESSAGE, "m", 0}), 0);
    // The queue is full, so this message is refused and lost. The error and the drop are kept for
    // the next status poll.
    EXPECT_EQ(transport_.File({READ_MESSAGE, "lost", 0}), tervo::ERR_BUFFER_TOO_SMALL);
    // Each kind has its own queue, so a full message queue does not keep an interrupt out.
    transport_.File({READ_INTERRUPT, std::string(4, '\0'), 0});

    TransportStatus status;
    // No round is scripted, so the reader times out. The status must be filled in all the same,
    // since the checks below read it.
    EXPECT_EQ(transport_.ReadStatus(&status), tervo::ERR_TIMEOUT);
    ASSERT_EQ(transport_.calls.size(), 1u);
    EXPECT_EQ(transport_.calls[0].kind, READ_ANY);
    EXPECT_EQ(transport_.calls[0].timeoutMs, 500);
    EXPECT_EQ(status.LastError[kQueueMessage], tervo::ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(status.Dropped[kQueueMessage], 1u);
    EXPECT_EQ(status.Pending[kQueueMessage], ResponseQueue::kCapacity);
    EXPECT_EQ(status.Pending[kQueueInterrupt], 1);
    EXPECT_EQ(status.Pending[kQueueResponse], 0);

    // Reporting an error clears it, so the second poll shows 0. The drop count is a running total
    // and stays at 1.
    transport_.ReadStatus(&status);
    EXPECT_EQ(status.LastError[kQueueMessage], 0);
    EXPECT_EQ(status.Dropped[kQueueMessage], 1u);
}

TEST_F(BackgroundTransport, StatusPollMapsUnfinishedReadsToTimeout)
{
    // Results that only mean nothing complete has arrived yet are reported as a plain time-out.
    // Success, ERR_NOT_FOUND and ERR_CLOSED pass through unchanged, so a caller can still see that
    // the device has gone.
    const struct {
        TervoError reader;
        TervoError reported;
    } cases[] = {
        {0, 0},
        {tervo::ERR_NO_TERMINATOR, tervo::ERR_TIMEOUT},
        {tervo::ERR_NO_DATA, tervo::ERR_TIMEOUT},
        {tervo::ERR_CANCELLED, tervo::ERR_TIMEOUT},
        {tervo::ERR_PENDING, tervo::ERR_TIMEOUT},
        {tervo::ERR_TIMEOUT, tervo::ERR_TIMEOUT},
        {tervo::ERR_NOT_FOUND, tervo::ERR_NOT_FOUND},
        {tervo::ERR_CLOSED, tervo::ERR_CLOSED},
    };
    for (const auto& c : cases) {
        // The round files nothing, so the reported value can come only from the reader's result.
        transport_.rounds.push_back({{}, c.reader});
        TransportStatus status;
        EXPECT_EQ(transport_.ReadStatus(&status), c.reported) << "reader result " << c.reader;
    }
}

TEST_F(BackgroundTransport, PartOfAResponseReadByThePollIsReturnedOpenThenCompleted)
{
    // The piece is open although the reader itself reports success. ReadResponse must go by the
    // status stored with the piece, not by the result of the poll.
    transport_.rounds.push_back({{{READ_RESPONSE, "12", tervo::ERR_NO_TERMINATOR}}, 0});
    TransportStatus status;
    transport_.ReadStatus(&status);
    EXPECT_EQ(status.Pending[kQueueResponse], 1);
    Read read = ReadResponse(transport_);
    EXPECT_EQ(read.result, tervo::ERR_NO_TERMINATOR);
    EXPECT_EQ(read.text, "12");

    transport_.rounds.push_back({{{READ_RESPONSE, "34:", 0}}, 0});
    // The second poll files the closing piece, which the next read returns alone because "12" has
    // already been handed over.
    transport_.ReadStatus(&status);
    read = ReadResponse(transport_);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.text, "34:");
}

TEST_F(BackgroundTransport, WaitForResponseDataWakesOnTheRestOfAnOpenResponse)
{
    transport_.File({READ_RESPONSE, "12", tervo::ERR_NO_TERMINATOR});
    EXPECT_EQ(ReadResponse(transport_).result, tervo::ERR_NO_TERMINATOR);
    // The response is still open, but its first piece has been taken and the queue is empty. The
    // wait looks for queued data and not for an unfinished response.
    EXPECT_EQ(transport_.WaitForResponseData(20), tervo::ERR_NO_DATA);
    transport_.File({READ_MESSAGE, "note\r", 0});
    EXPECT_EQ(transport_.WaitForResponseData(0), tervo::ERR_NO_DATA) << "other kinds do not count";
    // Stands in for the background poll. The filing comes about 30 ms later, when the wait is most
    // likely already blocked. If it came first, the queued piece would end the wait just the same.
    std::thread poll([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        transport_.File({READ_RESPONSE, "3:", 0});
    });
    // Nothing but the filed piece can end this wait, so a lost wake-up would hang the test instead
    // of failing a check.
    EXPECT_EQ(transport_.WaitForResponseData(kTransportWaitForever), 0);
    poll.join();
    const Read rest = ReadResponse(transport_);
    EXPECT_EQ(rest.result, 0);
    EXPECT_EQ(rest.text, "3:") << "the wait leaves the data for the read";
    EXPECT_TRUE(transport_.calls.empty()) << "in background mode only the poll runs the reader";
}

TEST_F(BackgroundTransport, CloseEmptiesEveryQueue)
{
    transport_.File({READ_RESPONSE, "r", 0});
    transport_.File({READ_MESSAGE, "m", 0});
    transport_.File({READ_DATA_RECORD, "record", 0});
    transport_.Close();
    EXPECT_FALSE(transport_.IsInitialised());
    for (int i = 0; i < kResponseQueueCount; ++i) {
        EXPECT_EQ(transport_.Queue(i).Count(), 0);
        ResponseItemPtr item;
        // A queue keeps its items and a semaphore count side by side. If Close emptied only the
        // items, a leftover count would let this Pop past the wait with nothing to take.
        EXPECT_EQ(transport_.Queue(i).Pop(item, nullptr, 0), tervo::ERR_NO_DATA)
            << "queue " << i << " kept a semaphore count";
    }
}

TEST(DirectTransport, EmptyQueueRunsTheReaderWithTheCallersTimeout)
{
    ScriptedTransport transport;
    transport.Open(READ_MODE_DIRECT);
    // One reader call files two kinds. The response is returned at once, while the message goes to
    // its own queue for a later ReadMessage.
    transport.rounds.push_back({{{READ_MESSAGE, "note\r", 0}, {READ_RESPONSE, "7:", 0}}, 0});
    const Read read = ReadResponse(transport, kRoom, 300);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.text, "7:");
    ASSERT_EQ(transport.calls.size(), 1u);
    EXPECT_EQ(transport.calls[0].kind, READ_RESPONSE);
    EXPECT_EQ(transport.calls[0].timeoutMs, 300);
    EXPECT_EQ(transport.Queue(kQueueMessage).Count(), 1) << "the other kind is filed for later";
}

TEST(DirectTransport, WaitForResponseDataRunsTheReaderAndLeavesWhatItFiled)
{
    ScriptedTransport transport;
    transport.Open(READ_MODE_DIRECT);
    // With no round left the reader returns ERR_TIMEOUT, which the wait turns into ERR_NO_DATA.
    // This is the first recorded call, so the scripted one below is calls[1].
    EXPECT_EQ(transport.WaitForResponseData(10), tervo::ERR_NO_DATA);
    transport.rounds.push_back({{{READ_RESPONSE, "4:", 0}}, 0});
    EXPECT_EQ(transport.WaitForResponseData(10), 0);
    ASSERT_EQ(transport.calls.size(), 2u);
    EXPECT_EQ(transport.calls[1].kind, READ_RESPONSE);
    EXPECT_EQ(transport.calls[1].timeoutMs, 10);
    // The piece filed by the previous wait is still queued, so the reader is not run and the call
    // count stays at 2.
    EXPECT_EQ(transport.WaitForResponseData(10), 0) << "queued data is there without a read";
    EXPECT_EQ(transport.calls.size(), 2u);
    const Read read = ReadResponse(transport);
    EXPECT_EQ(read.text, "4:");
    // Unlike a time-out, a device error is passed on as it is.
    transport.rounds.push_back({{}, tervo::ERR_IO});
    EXPECT_EQ(transport.WaitForResponseData(10), tervo::ERR_IO) << "a failing device says so";
}

TEST(DirectTransport, ReaderFailureIsReturned)
{
    ScriptedTransport transport;
    transport.Open(READ_MODE_DIRECT);
    // In direct mode ReadResponse hands back the reader's own ERR_TIMEOUT, where
    // WaitForResponseData would say ERR_NO_DATA.
    EXPECT_EQ(ReadResponse(transport).result, tervo::ERR_TIMEOUT);
}

TEST(DirectTransport, RepeatingTransportsRunTheReaderAgainWhileItReportsAnOpenResponse)
{
    ScriptedTransport transport(CTransport::Traits{10, true, true});
    transport.Open(READ_MODE_DIRECT);
    // Both the piece and the round say that the response is open, and the round's result is what
    // makes the transport run the reader again. The second round files "c:", so one ReadResponse
    // takes two reader calls and returns "abc:".
    transport.rounds.push_back(
        {{{READ_RESPONSE, "ab", tervo::ERR_NO_TERMINATOR}}, tervo::ERR_NO_TERMINATOR});
    transport.rounds.push_back({{{READ_RESPONSE, "c:", 0}}, 0});
    const Read read = ReadResponse(transport);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.text, "abc:");
    EXPECT_EQ(transport.calls.size(), 2u);
}

TEST(DirectTransport, MessageAndInterruptRunTheReaderOnceWithoutWaiting)
{
    ScriptedTransport transport;
    transport.Open(READ_MODE_DIRECT);
    char buffer[kTransportPacketSize];
    std::uint16_t size = 0;
    // An empty queue runs the reader once with a time-out of 0, so a caller that only looks for
    // messages is not held up. The reader's ERR_TIMEOUT is reported as ERR_NO_DATA.
    EXPECT_EQ(transport.ReadMessage(buffer, sizeof buffer, &size), tervo::ERR_NO_DATA);
    std::uint32_t value = 0;
    EXPECT_EQ(transport.ReadInterrupt(&value), tervo::ERR_NO_DATA);
    ASSERT_EQ(transport.calls.size(), 2u);
    EXPECT_EQ(transport.calls[0].kind, READ_MESSAGE);
    EXPECT_EQ(transport.calls[0].timeoutMs, 0);
    EXPECT_EQ(transport.calls[1].kind, READ_INTERRUPT);
    EXPECT_EQ(transport.calls[1].timeoutMs, 0);
}

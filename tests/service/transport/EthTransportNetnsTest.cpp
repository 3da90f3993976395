// The Ethernet transport against a scripted controller made of plain sockets on 127.0.0.2:
// which output it files as a response, interrupt, data record or message, how it completes
// replies split on the TCP stream, and what it refuses. Port 23 needs a namespace of its own.

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/ArpService.h"
#include "net/SocketOps.h"
#include "net/SocketWait.h"
#include "support/PrivateNetwork.h"
#include "support/service/ArpResolverScripted.h"
#include "support/TcpListener.h"
#include "support/TcpPeer.h"
#include "transport/CommLog.h"
#include "transport/EthTransport.h"

namespace fs = std::filesystem;

namespace {

// Plays the controller on plain sockets while the test thread drives the transport's reader by
// hand. A typical test opens the transport, sends bytes from a chosen source port, runs the reader
// once for each piece, and then takes the filed items from the queues without waiting. The tests
// with a second thread cover what one thread cannot: a reader that is already waiting when bytes
// arrive, or a status poll that runs beside an awaited response. Two tests at the end do without
// the fixture and check opens that fail.
constexpr const char* kController = "127.0.0.2";
constexpr const char* kStranger = "127.0.0.3";
constexpr std::uint16_t kOutputPort = 5000;  // the controller's port for its own output
// A ceiling for waits that are expected to end early, so a passing test does not spend it. Waits
// that must run out use a short time of their own.
constexpr std::uint16_t kGenerousMs = 5000;

sockaddr_in Address(const char* text, std::uint16_t port)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return sockets::MakeIpv4Address(address, port);
}

sockets::SocketHandle BoundUdp(const char* address, std::uint16_t port)
{
    sockets::SocketHandle socket = sockets::OpenSocket(SOCK_DGRAM);
    // A failed bind is only recorded, not fatal, because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(sockets::BindIpv4(socket.Get(), Address(address, port))) << address << ":" << port;
    return socket;
}

// Takes ints so that values above 127 and zeros can be written as they are. The string keeps its
// own length, so a zero does not end it: Bytes({'a', ':', 0, '?', 'b'}) has 5 bytes.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// The controller side: UDP from its command port and from an output port, a TCP listener
// on the command port, and a stranger that sends from the command port of another address.
class FakeController
{
public:
    // The UDP socket command_ and the TCP listener can hold the same address and port because the
    // two protocols number their ports separately. The stranger has the same port on another
    // address.
    FakeController()
        : command_(BoundUdp(kController, EthTransport::kControllerPort)),
          output_(BoundUdp(kController, kOutputPort)),
          stranger_(BoundUdp(kStranger, EthTransport::kControllerPort)),
          listener_(kController, EthTransport::kControllerPort)
    {
        EXPECT_TRUE(listener_.Listening());
    }

    // Datagram to the transport's port, from the command port, the output port or the stranger.
    void FromCommandPort(const std::string& bytes, std::uint16_t to) { Send(command_, bytes, to); }
    void FromOutputPort(const std::string& bytes, std::uint16_t to) { Send(output_, bytes, to); }
    void FromStranger(const std::string& bytes, std::uint16_t to) { Send(stranger_, bytes, to); }

    // Takes the transport's TCP connection.
    void Accept()
    {
        stream_ = listener_.Accept(kGenerousMs);
        ASSERT_TRUE(stream_.Connected());
        // Without this, TCP could hold back a small second piece until the first is acknowledged,
        // which would spoil the timing of the tests that split a reply.
        stream_.SetNoDelay();
    }
    void OnStream(const std::string& bytes) { ASSERT_TRUE(stream_.Send(bytes)); }
    void CloseStream() { stream_.Close(); }

    // What arrived on the command port (UDP), or "" after a generous wait.
    std::string ReceiveCommand() { return Receive(command_.Get()); }
    // What arrived on the TCP stream, or "" after a generous wait.
    std::string ReceiveStream()
    {
        // Takes everything buffered at that moment, so two writes that arrived together come back
        // as one string.
        return stream_.WaitInput(kGenerousMs) ? stream_.Take(stream_.Buffered().size())
                                              : std::string();
    }

    // Reads one datagram of at most 512 bytes. A timeout, a failed read and an empty datagram all
    // come back as "". The sender goes into from, so that the caller can answer it.
    static std::string Receive(int socket, sockaddr_in* from = nullptr)
    {
        if (sockets::WaitForReadableDescriptors(&socket, 1, kGenerousMs) != tervo::RESULT_OK)
            return "";
        char buffer[512];
        const int got = sockets::ReceiveDatagram(socket, buffer, sizeof buffer, from);
        return got > 0 ? std::string(buffer, got) : std::string();
    }

private:
    static void Send(const sockets::SocketHandle& from, const std::string& bytes, std::uint16_t to)
    {
        // SendDatagram reports success as 0, not as the number of bytes sent.
        ASSERT_EQ(
            sockets::SendDatagram(from.Get(), bytes.data(), bytes.size(), Address("127.0.0.1", to)),
            0);
    }

    sockets::SocketHandle command_;
    sockets::SocketHandle output_;
    sockets::SocketHandle stranger_;
    testsupport::TcpListener listener_;
    testsupport::TcpPeer stream_;
};

std::string Text(const ResponseItemPtr& item)
{
    return std::string(reinterpret_cast<const char*>(item->Data.get()), item->Size);
}

class EthTransportNetns : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // Created here and not as a plain member, so that the check for a private network comes
        // before the bind to the controller's port. The pointer also lets a test take the
        // controller away.
        controller_ = std::make_unique<FakeController>();
    }

    void OpenUdp() { ASSERT_EQ(transport_.EthOpen(READ_MODE_BACKGROUND, ETH_UDP, kController), 0); }
    void OpenTcp(std::uint16_t mode = READ_MODE_BACKGROUND)
    {
        // The kernel completes the connect against the listener's backlog, so the same thread can
        // open first and accept afterwards.
        ASSERT_EQ(transport_.EthOpen(mode, ETH_TCP, kController), 0);
        controller_->Accept();
    }

    // Runs the reader until one piece of kind was filed.
    void ReadOne(std::uint16_t kind) { ASSERT_EQ(transport_.EthReader(kind, kGenerousMs), 0); }

    ResponseItemPtr Take(int queue)
    {
        ResponseItemPtr item;
        // Pops with a wait of 0: the item must have been filed before, by ReadOne or by a status
        // poll.
        EXPECT_EQ(transport_.Queue(queue).Pop(item, nullptr, 0), 0) << "queue " << queue;
        return item;
    }

    std::unique_ptr<FakeController> controller_;
    EthTransport transport_;
};

}  // namespace

TEST_F(EthTransportNetns, UdpOutputIsSortedBySourcePortAndFirstByte)
{
    OpenUdp();
    const std::uint16_t port = transport_.LocalCommandPort();
    // On UDP one socket receives both command replies and unsolicited output, which leaves the
    // sender's port to tell them apart.
    EXPECT_EQ(transport_.LocalUnsolicitedPort(), port);
    controller_->FromCommandPort("1234", port);
    controller_->FromCommandPort("\r\n:", port);
    // From the output port the first byte decides: 0x82 makes a data record and 0x01 an interrupt,
    // and the rest is message text. 'H' | 0x80 is 0xC8, which also has its top bit set but matches
    // neither tag, so it is filed as text.
    controller_->FromOutputPort(Bytes({0x82, 0, 7, 0, 1, 2, 3}), port);
    controller_->FromOutputPort(Bytes({0x01, 0x05}), port);
    controller_->FromOutputPort("hello\r\n", port);
    controller_->FromOutputPort(Bytes({'H' | 0x80, 'i' | 0x80, '\r' | 0x80}), port);
    // Six datagrams were sent and each reader call files one piece, so six calls empty the socket.
    for (int i = 0; i < 6; ++i)
        ReadOne(READ_ANY);

    char buffer[64] = {};
    std::uint16_t received = 0;
    EXPECT_EQ(transport_.EthReadResponse(buffer, sizeof buffer, &received, 0), 0);
    // The two command port datagrams are filed as separate items, and one read joins them up to
    // the prompt: 4 + 3 = 7 bytes.
    EXPECT_EQ(std::string(buffer, received), "1234\r\n:");
    EXPECT_EQ(Text(Take(kQueueDataRecord)), Bytes({0x82, 0, 7, 0, 1, 2, 3}));
    std::uint32_t value = 0;
    EXPECT_EQ(transport_.EthReadInterrupt(&value), 0);
    // The value is the second byte of the datagram; the leading 0x01 is only the tag.
    EXPECT_EQ(value, 5u);
    char message[kTransportPacketSize];
    std::uint16_t size = 0;
    EXPECT_EQ(transport_.EthReadMessage(message, &size), 0);
    EXPECT_EQ(std::string(message, size), "hello\r\nHi\r") << "top bits cleared";
}

TEST_F(EthTransportNetns, DatagramsFromAnotherAddressAreDropped)
{
    OpenUdp();
    controller_->FromStranger("evil:", transport_.LocalCommandPort());
    // The dropped datagram must not end the wait, so the full 300 ms pass here.
    EXPECT_EQ(transport_.EthReader(READ_RESPONSE, 300), tervo::ERR_TIMEOUT);
    for (int i = 0; i < kResponseQueueCount; ++i)
        EXPECT_EQ(transport_.Queue(i).Count(), 0);
}

TEST_F(EthTransportNetns, OverLongDatagramIsRefusedAndCountedNotCut)
{
    OpenUdp();
    const std::uint16_t port = transport_.LocalCommandPort();
    // The ':' makes this two bytes more than a packet. The single reader call below passes over it
    // and goes on to "ok:".
    controller_->FromCommandPort(std::string(kTransportPacketSize + 1, 'x') + ":", port);
    controller_->FromCommandPort("ok:", port);
    ReadOne(READ_RESPONSE);
    EXPECT_EQ(Text(Take(kQueueResponse)), "ok:");
    EXPECT_EQ(transport_.Queue(kQueueResponse).Count(), 0);

    TransportStatus status;
    // Nothing new arrives, so the poll times out, but it still fills in the status with the drop
    // and its error.
    EXPECT_EQ(transport_.EthReadStatus(&status), tervo::ERR_TIMEOUT) << "the connection goes on";
    EXPECT_EQ(status.Dropped[kQueueResponse], 1u);
    EXPECT_EQ(status.LastError[kQueueResponse], tervo::ERR_LENGTH);
}

TEST_F(EthTransportNetns, DatagramOfExactlyThePacketSizeIsTaken)
{
    OpenUdp();
    // One byte less than a packet, so that the added ':' brings it to exactly the limit.
    const std::string full(kTransportPacketSize - 1, 'y');
    controller_->FromCommandPort(full + ":", transport_.LocalCommandPort());
    ReadOne(READ_RESPONSE);
    EXPECT_EQ(Text(Take(kQueueResponse)), full + ":");
}

TEST_F(EthTransportNetns, StatusPollTimesOutAfterItsPollTimeAndEndsOnAnyDatagram)
{
    OpenUdp();
    TransportStatus status;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport_.EthReadStatus(&status), tervo::ERR_TIMEOUT);
    // The one millisecond taken off allows for a wait that ends slightly early by this clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(EthTransport::kStatusPollMs - 1));

    controller_->FromOutputPort(Bytes({0x01, 0x09}), transport_.LocalCommandPort());
    EXPECT_EQ(transport_.EthReadStatus(&status), 0);
    EXPECT_EQ(status.Pending[kQueueInterrupt], 1);
}

TEST_F(EthTransportNetns, WriteSendsOneDatagramToTheCommandPort)
{
    OpenUdp();
    EXPECT_EQ(transport_.EthWrite("TP;TD\r", 6), 6);
    EXPECT_EQ(controller_->ReceiveCommand(), "TP;TD\r");
}

TEST_F(EthTransportNetns, TransactKeepsItsRandomPort)
{
    OpenUdp();
    // Port 0 lets the transport choose. With no reply buffer the call only sends and returns 0
    // without waiting for an answer.
    EXPECT_EQ(transport_.EthTransact(0, "\n", 1, nullptr, 0, nullptr, 0), 0);
    const std::uint16_t chosen = transport_.TransactPort();
    EXPECT_GE(chosen, EthTransport::kTransactPortBase);
    EXPECT_LT(chosen, EthTransport::kTransactPortBase + EthTransport::kTransactPortSpan);

    // This port is bound only after the first "\n" was sent to it, so the first datagram the
    // answering thread sees is "WH\r".
    sockets::SocketHandle transactSocket = BoundUdp(kController, chosen);
    // Answers from a second thread because EthTransact blocks this one until the reply comes. The
    // reply goes back to the address the command came from.
    std::thread answer([&] {
        sockaddr_in from{};
        if (FakeController::Receive(transactSocket.Get(), &from) == "WH\r")
            sockets::SendDatagram(transactSocket.Get(), "IHB\r\n:", 6, from);
    });
    char reply[128] = {};
    std::uint16_t length = 0;
    // Asks for port 4000, but the port chosen by the first transact stays in force. Had 4000 been
    // used, the answering thread would have received nothing.
    EXPECT_EQ(transport_.EthTransact(4000, "WH\r", 3, reply, sizeof reply, &length, kGenerousMs),
              6);
    answer.join();
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::string(reply, length), "IHB\r\n:");
    EXPECT_EQ(transport_.TransactPort(), chosen);
}

TEST_F(EthTransportNetns, TransactWithoutAnswerTimesOut)
{
    OpenUdp();
    char reply[16];
    std::uint16_t length = 0;
    // No socket of this test is bound to port 4000, so nothing answers and the 50 ms run out.
    EXPECT_EQ(transport_.EthTransact(4000, "WH\r", 3, reply, sizeof reply, &length, 50),
              tervo::ERR_TIMEOUT);
}

TEST_F(EthTransportNetns, TcpPiecesArrivingCloseTogetherAreOneResponse)
{
    OpenTcp();
    // The reader is already waiting when the first piece comes, so it reads it alone.
    TervoError read = tervo::ERR_SYSTEM;
    std::thread reader([&] { read = transport_.EthReader(READ_RESPONSE, kGenerousMs); });
    // Gives the reader time to start its wait before the first piece is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto firstSent = std::chrono::steady_clock::now();
    controller_->OnStream("1234");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    controller_->OnStream("\r\n:");
    const auto gap = std::chrono::steady_clock::now() - firstSent;
    reader.join();
    ASSERT_EQ(read, 0);
    ResponseItemPtr item = Take(kQueueResponse);
    // A late second piece is excused only if the item is marked incomplete and the measured gap is
    // above 8 ms, against the 2 ms intended. An incomplete item after a shorter gap still fails
    // below.
    if (item->Status != 0 && gap > std::chrono::milliseconds(8))
        GTEST_SKIP() << "the machine delayed the second piece past the completion window";
    EXPECT_EQ(Text(item), "1234\r\n:");
    EXPECT_EQ(item->Status, 0);
}

TEST_F(EthTransportNetns, TcpResponseWithoutTerminatorStaysOpenAfterSilence)
{
    OpenTcp(READ_MODE_DIRECT);
    controller_->OnStream("1234");
    char buffer[64];
    std::uint16_t received = 0;
    // In direct mode this call reads the stream itself, so no reader has to run first. The bytes
    // are handed over together with the error code, and the caller has to keep them.
    EXPECT_EQ(transport_.EthReadResponse(buffer, sizeof buffer, &received, kGenerousMs),
              tervo::ERR_NO_TERMINATOR);
    EXPECT_EQ(std::string(buffer, received), "1234");

    controller_->OnStream(":");
    EXPECT_EQ(transport_.EthReadResponse(buffer, sizeof buffer, &received, kGenerousMs), 0);
    // The second call returns only what came since, 1 byte and not 5. Joining the pieces is left
    // to the caller.
    EXPECT_EQ(std::string(buffer, received), ":");
}

TEST_F(EthTransportNetns, TcpUnsolicitedOutputArrivesOnTheUdpSocket)
{
    OpenTcp();
    // With TCP the commands use the stream and unsolicited output has a UDP socket of its own, so
    // the ports differ, unlike on a UDP connection.
    EXPECT_NE(transport_.LocalUnsolicitedPort(), transport_.LocalCommandPort());
    controller_->FromOutputPort(Bytes({0x01, 0x21}), transport_.LocalUnsolicitedPort());
    ReadOne(READ_INTERRUPT);
    std::uint32_t value = 0;
    EXPECT_EQ(transport_.EthReadInterrupt(&value), 0);
    EXPECT_EQ(value, 0x21u);
}

TEST_F(EthTransportNetns, TcpBinaryReplyIsReadByLengthWhateverItHolds)
{
    OpenTcp();
    // The length must be set before the reader runs. The second byte is already a ':', which would
    // pass for a prompt in a text reply. The setting covers one reply and is cleared once that has
    // been read.
    transport_.SetBinaryReply(5);
    controller_->OnStream(Bytes({'a', ':', 0, '?', 'b'}));
    ReadOne(READ_RESPONSE);
    EXPECT_EQ(Text(Take(kQueueResponse)), Bytes({'a', ':', 0, '?', 'b'}));
    EXPECT_FALSE(transport_.BinaryReply());
}

TEST_F(EthTransportNetns, TcpBinaryReplyLongerThanAPacketIsRefusedAndTakenOffTheStream)
{
    OpenTcp();
    transport_.SetBinaryReply(kTransportPacketSize + 10);
    controller_->OnStream(std::string(kTransportPacketSize + 10, 'z'));
    // A refused reply files nothing and does not end the wait, hence the timeout.
    EXPECT_EQ(transport_.EthReader(READ_RESPONSE, 300), tervo::ERR_TIMEOUT);
    EXPECT_EQ(transport_.Queue(kQueueResponse).Count(), 0);
    EXPECT_EQ(transport_.Queue(kQueueResponse).Dropped(), 1u);
    EXPECT_FALSE(transport_.BinaryReply());

    // Had any of the refused bytes stayed on the stream, they would now stand in front of "next:".
    controller_->OnStream("next:");
    ReadOne(READ_RESPONSE);
    EXPECT_EQ(Text(Take(kQueueResponse)), "next:");
}

TEST_F(EthTransportNetns, ClosedStreamEndsTheStatusPoll)
{
    OpenTcp();
    controller_->CloseStream();
    TransportStatus status;
    // A closed stream has its own result, so the polling thread can tell it from a quiet
    // controller, which gives ERR_TIMEOUT.
    EXPECT_EQ(transport_.EthReadStatus(&status), tervo::ERR_CLOSED);
}

TEST_F(EthTransportNetns, DirectReadOfTheConnectSequence)
{
    OpenTcp();
    EXPECT_EQ(transport_.EthWrite("\r\r", 2), 2);
    EXPECT_EQ(controller_->ReceiveStream(), "\r\r");
    controller_->OnStream("::");
    char buffer[16];
    EXPECT_EQ(transport_.EthRead(buffer, sizeof buffer, kGenerousMs), 2);
    // The first read emptied the stream, so a short wait on the open connection times out. After
    // the close the same call reports ERR_CLOSED instead.
    EXPECT_EQ(transport_.EthRead(buffer, sizeof buffer, 20), tervo::ERR_TIMEOUT);
    controller_->CloseStream();
    EXPECT_EQ(transport_.EthRead(buffer, sizeof buffer, kGenerousMs), tervo::ERR_CLOSED);
}

TEST_F(EthTransportNetns, RefusedConnectIsNotFound)
{
    // Destroying the controller closes its listener, so the connect finds nothing on the port. The
    // failed open must leave both sockets invalid.
    controller_.reset();
    EXPECT_EQ(transport_.EthOpen(READ_MODE_BACKGROUND, ETH_TCP, kController), tervo::ERR_NOT_FOUND);
    EXPECT_EQ(transport_.CommandSocket(), sockets::kInvalidSocket);
    EXPECT_EQ(transport_.UnsolicitedSocket(), sockets::kInvalidSocket);
}

TEST_F(EthTransportNetns, CommLogOfAnExchangeMatchesTheGoldenFile)
{
    // The process id keeps test runs at the same time apart. The folder has to hold nothing but
    // this log, because the file is found by listing the folder.
    const fs::path folder =
        fs::temp_directory_path() / ("EthTransportCommLog" + std::to_string(::getpid()));
    fs::create_directories(folder);
    OpenTcp();
    MakeCommLogName(transport_.CommLog(), folder.c_str(), kController);
    ASSERT_TRUE(transport_.CommLog().IsOpen());

    EXPECT_EQ(transport_.EthWrite("MG_BN\r", 6), 6);
    controller_->OnStream(" 12345\r\n:");
    ReadOne(READ_RESPONSE);
    controller_->FromOutputPort("unsolicited\r\n", transport_.LocalUnsolicitedPort());
    ReadOne(READ_MESSAGE);
    // Closed before the comparison so that a finished file is read.
    CommLogClose(&transport_.CommLog());

    std::vector<fs::path> files(fs::directory_iterator(folder), fs::directory_iterator{});
    ASSERT_EQ(files.size(), 1u);
    std::ifstream logFile(files[0]);
    std::stringstream log;
    log << logFile.rdbuf();
    // Only the time stamps vary between runs. They are replaced by a fixed text of the same shape,
    // and the rest has to match the golden file exactly.
    const std::string masked = std::regex_replace(
        log.str(), std::regex(R"(\d{4}\.\d{2}\.\d{2}\.\d{2}:\d{2}:\d{2}\.\d{3})"),
        "YYYY.MM.DD.hh:mm:ss.mmm");

    const char* source = std::getenv("TERVO_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TERVO_SOURCE_DIR names the source tree";
    const fs::path golden =
        fs::path(source) / "tests/service/transport/data/EthTransportCommLog.log";
    std::ifstream goldenFile(golden);
    ASSERT_TRUE(goldenFile.is_open()) << golden;
    std::stringstream expected;
    expected << goldenFile.rdbuf();
    EXPECT_EQ(masked, expected.str());
    // Reached also when the comparison fails, but not after a failed ASSERT, which leaves the
    // folder in place.
    fs::remove_all(folder);
}

// The background reader's status poll, run as the device thread's reader runs it, until the
// test ends.
class StatusPollThread
{
public:
    explicit StatusPollThread(EthTransport& transport)
        : thread_([this, &transport] {
              while (!stop_.load()) {
                  TransportStatus status;
                  transport.EthReadStatus(&status);
              }
          })
    {}
    ~StatusPollThread()
    {
        // The flag is looked at only between polls, so the join can last until the current poll
        // ends. It has to come before thread_ is destroyed, since destroying a joinable thread
        // ends the program.
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ because members are initialised in this order and the thread reads
    // the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Whatever the awaiting thread reads inline and whatever the status poll reads, responses
// come once each and in the order they were sent: the controller answers after a varying
// pause (caught inline or left to the reader) and sometimes in two pieces.
TEST_F(EthTransportNetns, TcpResponsesAwaitedBesideTheStatusPollComeOnceAndInOrder)
{
    OpenTcp();
    StatusPollThread poll(transport_);
    constexpr int kRounds = 300;
    std::thread controller([&] {
        for (int round = 0; round < kRounds; ++round) {
            if (controller_->ReceiveStream().empty()) return;
            // The pause runs from 0 to 240 microseconds and starts over every seven rounds: round
            // 6 waits 240, round 7 waits 0.
            std::this_thread::sleep_for(std::chrono::microseconds((round % 7) * 40));
            const std::string answer = "r" + std::to_string(round);
            // Every third round, 100 of the 300, sends the prompt as a separate piece.
            if (round % 3 == 0) {
                controller_->OnStream(answer);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                controller_->OnStream(":");
            } else {
                controller_->OnStream(answer + ":");
            }
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(transport_.WriteDevice("q", 1), 1);
        std::string response;
        TervoError read = tervo::ERR_NO_TERMINATOR;
        // Collects pieces until one ends the response. In round 3 the first read may give "r3"
        // with ERR_NO_TERMINATOR and the next ":" with 0, which together make "r3:".
        while (read == tervo::ERR_NO_TERMINATOR) {
            char buffer[64];
            std::uint16_t received = 0;
            read = transport_.ReadResponse(buffer, sizeof buffer, &received, kGenerousMs);
            response.append(buffer, received);
        }
        const bool whole = read == 0 && response == "r" + std::to_string(round) + ":";
        EXPECT_TRUE(whole) << "round " << round << ": " << read << " [" << response << "]";
        if (!whole) break;  // the controller gives up once no command comes
    }
    controller.join();
    // A response filed twice, or one read inline and also queued, would be left over here.
    EXPECT_EQ(transport_.Queue(kQueueResponse).Count(), 0);
}

// After a response was awaited, the status poll sees the stream again: output that nobody
// awaits ends its wait as it comes, not at its poll time.
TEST_F(EthTransportNetns, TcpOutputNobodyAwaitsEndsTheStatusPollAfterAnAwaitedResponse)
{
    OpenTcp();
    controller_->OnStream("first:");
    char buffer[64];
    std::uint16_t received = 0;
    ASSERT_EQ(transport_.ReadResponse(buffer, sizeof buffer, &received, kGenerousMs), 0);
    ASSERT_EQ(std::string(buffer, received), "first:");

    TransportStatus status;
    // Starts as an error so that the check for 0 can pass only on the poll's own result.
    TervoError polled = tervo::ERR_SYSTEM;
    std::thread reader([&] { polled = transport_.EthReadStatus(&status); });
    // Lets the poll begin its wait first. The poll has to be still waiting when "later:" is sent,
    // so its poll time must be longer than this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    controller_->OnStream("later:");
    reader.join();
    EXPECT_EQ(polled, 0);
    EXPECT_EQ(status.Pending[kQueueResponse], 1);
}

TEST(EthTransportArp, AddressThatDoesNotAnswerIsNotFound)
{
    platform::ArpResolverScripted silent;
    // The resolver is shared by the whole process and silent lives on this stack, so the previous
    // one is put back before the test returns. The checks in between are EXPECTs, which do not
    // return early, and the ASSERT comes after the restore.
    platform::ArpResolver* previous = SetArpResolver(&silent);
    EthTransport transport;
    EXPECT_EQ(transport.EthOpen(READ_MODE_BACKGROUND, ETH_UDP, "10.9.8.7"), tervo::ERR_NOT_FOUND);
    EXPECT_EQ(transport.CommandSocket(), sockets::kInvalidSocket);
    SetArpResolver(previous);
    ASSERT_EQ(silent.Probed().size(), 1u);
}

TEST(EthTransportOpen, BadArgumentsAreRefused)
{
    EthTransport transport;
    EXPECT_EQ(transport.EthOpen(READ_MODE_BACKGROUND, ETH_UDP, nullptr),
              tervo::ERR_INVALID_ARGUMENT);
    // The value 3 is refused both as a read mode and as a protocol.
    EXPECT_EQ(transport.EthOpen(3, ETH_UDP, "127.0.0.1"), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(transport.EthOpen(READ_MODE_DIRECT, 3, "127.0.0.1"), tervo::ERR_INVALID_ARGUMENT);
    // A host name is refused, not looked up: the address has to be numeric. The broadcast address
    // below is numeric but names no single controller.
    EXPECT_EQ(transport.EthOpen(READ_MODE_DIRECT, ETH_UDP, "controller"),
              tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(transport.EthOpen(READ_MODE_DIRECT, ETH_UDP, "255.255.255.255"),
              tervo::ERR_INVALID_ARGUMENT);
}

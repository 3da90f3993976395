// A local client that stops reading must cost the service nothing but its own session: the
// device output it does not take is never waited for without bound, other sessions and other
// devices are served meanwhile, the session ends after a bound, and Stop ends in time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/service/ServiceFixture.h"
#include "support/TcpPeer.h"
#include "support/TextSession.h"

using simservice::kAnswerWaitMs;

namespace {

constexpr const char* kOtherAddress = "127.0.0.3";
constexpr const char* kOtherDevice = "eth:tcp:127.0.0.3:23";
// What the stalled client asks of its receive buffer: small, so its backlog fills at once.
constexpr int kStalledReceiveBuffer = 1024;
// One typed line whose answer is as long again.
const std::string kLongLine = "MG \"" + std::string(400, 'A') + "\"\r";
// The stalled client types a line about this often: fast enough to fill every buffer, slow
// enough that nothing but the service's own bounds matters.
constexpr auto kTypingPause = std::chrono::milliseconds(1);
// Rounds of checking the others while the stalled session is still there, one second each. The
// service's send buffer on loopback grows to megabytes before a write blocks, and on a busy
// machine the typist and the controller fill it slowly: the rounds end as soon as the session
// does, so only a slow machine uses them all.
constexpr int kCheckRounds = 90;
constexpr int kRoundMs = 1000;
constexpr auto kStopBound = std::chrono::seconds(10);
// How long the service waits for the other controller's answer.
constexpr std::uint16_t kReplyWait = 2000;

// A person in TEXT mode who keeps typing and never reads what comes back.
class StalledClient
{
public:
    StalledClient() : peer_("127.0.0.1", tervo::CLIENT_TCP_PORT, kStalledReceiveBuffer) {}
    ~StalledClient() { StopTyping(); }

    // Attaches the session to the device and switches it to TEXT, reading the answers.
    bool EnterTextMode(const std::string& device)
    {
        if (!peer_.Connected()) return false;
        Type("CONNECT " + device + "\r");
        if (peer_.ReadUntil(testsupport::kAnswerPrompt, kAnswerWaitMs).find("Connected to") ==
            std::string::npos)
            return false;
        Type("TEXT\r");
        return peer_.ReadUntil("Server Mode\r\n", kAnswerWaitMs).find("Switched to Text Mode") !=
               std::string::npos;
    }

    // From here on the client types and never reads.
    void StartTyping()
    {
        typist_ = std::thread([this] {
            while (!stop_) {
                const ssize_t sent = ::send(peer_.Fd(), kLongLine.data(), kLongLine.size(),
                                            MSG_DONTWAIT | MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
                std::this_thread::sleep_for(kTypingPause);
            }
        });
    }
    void StopTyping()
    {
        stop_ = true;
        if (typist_.joinable()) typist_.join();
    }

    // True once the service has closed its end (without reading what it sent).
    bool EndedByService(int timeoutMs)
    {
        pollfd entry{peer_.Fd(), POLLRDHUP, 0};
        return ::poll(&entry, 1, timeoutMs) > 0 &&
               (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

private:
    void Type(const std::string& text) { peer_.Send(text); }

    testsupport::TcpPeer peer_;
    std::atomic<bool> stop_{false};
    std::thread typist_;
};

class StalledClientTest : public simservice::EthernetServiceTest
{
protected:
    void SetUp() override
    {
        if (!testsupport::InPrivateNetwork()) return;
        ctlsim::EthernetConfig config;
        config.Address = kOtherAddress;
        otherEthernet = std::make_unique<ctlsim::EthernetFrontEnd>(otherController, config);
        std::string error;
        ASSERT_TRUE(otherEthernet->Start(error)) << error;
        EthernetServiceTest::SetUp();
    }
    void TearDown() override
    {
        if (!ethernet) return;
        if (!stopped) simservice::StopService();
        ethernet->Stop();
        otherEthernet->Stop();
    }

    // Stop must come back within its bound whatever the clients do; a stop that hangs would
    // hang the test program too, so it ends here.
    void StopWithinBound()
    {
        auto stop = std::async(std::launch::async, [] { StopTervoService(); });
        if (stop.wait_for(kStopBound) != std::future_status::ready) {
            ADD_FAILURE() << "StopTervoService did not return within 10 s";
            std::_Exit(EXIT_FAILURE);
        }
        stopped = true;
        EXPECT_TRUE(WaitForDeviceThreads(simservice::kDeviceThreadsEndMs));
    }

    ctlsim::Controller otherController;
    std::unique_ptr<ctlsim::EthernetFrontEnd> otherEthernet;
    bool stopped = false;
};

TEST_F(StalledClientTest, ClientThatStopsReadingIsEndedWhileOthersAreServed)
{
    REQUIRE_PRIVATE_NETWORK();
    std::unique_ptr<binclient::BinaryClient> other = simservice::OpenClient(kOtherDevice);
    StalledClient stalled;
    ASSERT_TRUE(stalled.EnterTextMode(simservice::kTcpDevice));
    stalled.StartTyping();

    bool ended = false;
    for (int round = 0; round < kCheckRounds && !ended; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Another client of another controller gets its answers,
        const binclient::Reply reply = other->Command("MG \"STILL HERE\"\r", kReplyWait);
        ASSERT_TRUE(reply.Received);
        EXPECT_NE(reply.Data.find("STILL HERE"), std::string::npos);
        // and a new session is accepted and served.
        binclient::BinaryClient newcomer;
        ASSERT_TRUE(newcomer.Open());
        ended = stalled.EndedByService(kRoundMs);
    }
    EXPECT_TRUE(ended) << "the session of the client that does not read was never ended";
    stalled.StopTyping();
    StopWithinBound();
}

}  // namespace

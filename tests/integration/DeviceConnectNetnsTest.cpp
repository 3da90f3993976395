// The connect and disconnect sequences end to end: the real service, a person's text session on
// port 8000, and the simulated controller on 127.0.0.2, whose transcript shows every byte the
// service sent it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "common/TervoProtocol.h"
#include "device/CConnection.h"
#include "device/CDBConnection.h"
#include "net/ArpService.h"
#include "support/service/ServiceFixture.h"
#include "support/service/ArpResolverScripted.h"
#include "support/StreamInput.h"
#include "support/TextSession.h"

using namespace ctlsim;
using simservice::kAnswerWaitMs;
using testsupport::TextSession;

namespace {

constexpr const char* kServiceAddress = "127.0.0.1";
constexpr std::uint16_t kServicePort = tervo::CLIENT_TCP_PORT;
constexpr char kPrompt[] = "] ";

// The same person with a real terminal program: socat between pipes and port 8000.
class SocatSession
{
public:
    SocatSession()
    {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const std::string target =
            std::string("TCP:") + kServiceAddress + ":" + std::to_string(kServicePort);
        char* arguments[] = {const_cast<char*>("socat"), const_cast<char*>("-"),
                             const_cast<char*>(target.c_str()), nullptr};
        started_ = posix_spawnp(&pid_, "socat", &actions, nullptr, arguments, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        toSocat_ = input[1];
        fromSocat_ = output[0];
        fromTerminal_.SetDescriptor(fromSocat_);
    }
    ~SocatSession()
    {
        close(toSocat_);
        if (started_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(fromSocat_);
    }
    bool Started() const { return started_; }
    void Type(const std::string& text)
    {
        if (write(toSocat_, text.data(), text.size()) < 0) ADD_FAILURE() << "socat is gone";
    }
    std::string ReadUntil(const std::string& text, int timeoutMs = kAnswerWaitMs)
    {
        return fromTerminal_.ReadUntil(text, timeoutMs);
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
    int toSocat_ = -1;
    int fromSocat_ = -1;
    testsupport::StreamInput fromTerminal_;
};

class DeviceConnectTest : public simservice::EthernetServiceTest
{
protected:
    // CONNECT from a text session: the answers, up to the prompt after "Connected to".
    std::string Connect(TextSession& session, const std::string& connection)
    {
        session.Type("CONNECT " + connection + "\r");
        return session.ReadUntil(kPrompt);
    }

    // The bytes the controller received, each piece with the handle it came on.
    std::vector<TranscriptEntry> Received() { return controller.Received().Entries(); }
    std::string ReceivedBytes() { return controller.Received().Bytes(); }
    // The bytes received once they hold `expected`: the last ones written before an answer may
    // still be on their way when the answer arrives.
    std::string ReceivedOnce(const std::string& expected)
    {
        controller.Received().WaitUntil(
            [&](const std::vector<TranscriptEntry>& entries) {
                std::string bytes;
                for (const TranscriptEntry& entry : entries)
                    bytes += entry.Bytes;
                return bytes == expected;
            },
            kAnswerWaitMs);
        return ReceivedBytes();
    }
    // The handle on which the controller was asked "WH" over an event port.
    char EventHandle()
    {
        for (const TranscriptEntry& entry : Received())
            if (entry.Bytes == "WH\r" && entry.Via != kViaCommandPort) return entry.Handle;
        return 0;
    }
};

std::string SetupCommands(char eventHandle)
{
    const int number = eventHandle - 'A';
    return std::string("CF") + eventHandle + "\r" + "EI ,0," + std::to_string(number) + "\r" +
           "DR," + std::to_string(number) + "\r";
}

TEST_F(DeviceConnectTest, TcpConnectSendsTheSequenceAndAnswersAsSpecified)
{
    REQUIRE_PRIVATE_NETWORK();
    TextSession session;
    ASSERT_TRUE(session.Connected());
    EXPECT_EQ(Connect(session, "eth:tcp:127.0.0.2:23"),
              "Connecting to eth:tcp:127.0.0.2:23 ...\r\nConnected to eth:tcp:127.0.0.2:23\r\n] ");

    const char handle = EventHandle();
    ASSERT_GE(handle, 'A');
    ASSERT_LE(handle, 'H');
    const std::string expected =
        std::string("\r\rEO0\rWH\r\r\x12\x16\rMG_BN\rWH\r") + SetupCommands(handle) + "QZ\r";
    EXPECT_EQ(EscapeBytes(ReceivedBytes()), EscapeBytes(expected));

    // The model is the simulator's, read from its identity reply and serial number.
    session.Type("DEVICE INFO\r");
    const std::string info = session.ReadUntil("\r\n] ");
    EXPECT_NE(
        info.find(
            ":Dev[eth:tcp:127.0.0.2:23]\r\n  TCP 127.0.0.2 VXR7040[0x24] 12345\r\n  VXR7040 Rev 2.1.0\r\n"),
        std::string::npos)
        << info;

    controller.Received().Clear();
    session.Type("DISCONNECT\r");
    EXPECT_EQ(session.ReadUntil(kPrompt), "Disconnected with info[Success(0)]\r\n] ");
    const std::string disable = std::string("DR 0\rEI 0,0,-1\rCFS\rIH") + handle + "=>-1\r";
    EXPECT_EQ(EscapeBytes(ReceivedOnce(disable)), EscapeBytes(disable));
}

TEST_F(DeviceConnectTest, UdpConnectLetsGoOfItsHandlesAtDisconnect)
{
    REQUIRE_PRIVATE_NETWORK();
    TextSession session;
    ASSERT_TRUE(session.Connected());
    EXPECT_EQ(Connect(session, "eth:udp:127.0.0.2:23"),
              "Connecting to eth:udp:127.0.0.2:23 ...\r\nConnected to eth:udp:127.0.0.2:23\r\n] ");
    const char handle = EventHandle();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(EscapeBytes(ReceivedBytes()),
              EscapeBytes(std::string("\r\rEO0\rWH\r\r\x12\x16\rMG_BN\rWH\r") +
                          SetupCommands(handle) + "QZ\r"));

    // The command handle is the one the UDP commands came on.
    char commandHandle = 0;
    for (const TranscriptEntry& entry : Received())
        if (entry.Bytes == "QZ\r") commandHandle = entry.Handle;
    ASSERT_NE(commandHandle, 0);

    controller.Received().Clear();
    session.Type("DISCONNECT\r");
    EXPECT_EQ(session.ReadUntil(kPrompt), "Disconnected with info[Success(0)]\r\n] ");
    const std::string disable =
        std::string("DR 0\rEI 0,0,-1\rCFS\rIH") + handle + "=>-1\rIH" + commandHandle + "=>-1\r";
    EXPECT_EQ(EscapeBytes(ReceivedOnce(disable)), EscapeBytes(disable));
}

// Each option removes exactly its own part of the set-up; "-s" sends nothing at all.
TEST_F(DeviceConnectTest, OptionsShapeTheSetUp)
{
    REQUIRE_PRIVATE_NETWORK();
    struct Case {
        const char* Options;
        const char* Described;
        bool Silent;
        bool Message, Interrupt, DataRecord;
    };
    const Case cases[] = {
        {"-s", nullptr, true, false, false, false},
        {"-droff -eioff", nullptr, false, true, false, false},
        {"-cfoff", nullptr, false, false, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Options);
        controller.Received().Clear();
        TextSession session;
        ASSERT_TRUE(session.Connected());
        const std::string connection = std::string("eth:tcp:127.0.0.2:23 ") + test.Options;
        const std::string answer = Connect(session, connection);
        ASSERT_NE(answer.find("Connected to " + connection + "\r\n] "), std::string::npos)
            << answer;

        const std::string bytes = ReceivedBytes();
        if (test.Silent) {
            EXPECT_EQ(EscapeBytes(bytes), "");
        } else {
            const char handle = EventHandle();
            ASSERT_NE(handle, 0);
            EXPECT_EQ(bytes.find(std::string("CF") + handle + "\r") != std::string::npos,
                      test.Message);
            EXPECT_EQ(bytes.find("EI ,0,") != std::string::npos, test.Interrupt);
            EXPECT_EQ(bytes.find("DR,") != std::string::npos, test.DataRecord);
            EXPECT_NE(bytes.find("QZ\r"), std::string::npos);
        }
        session.Type("DISCONNECT\r");
        EXPECT_NE(session.ReadUntil(kPrompt).find("Disconnected with info"), std::string::npos);
    }
}

TEST_F(DeviceConnectTest, RefusedConnectionStringsCreateNoConnection)
{
    REQUIRE_PRIVATE_NETWORK();
    TextSession session;
    ASSERT_TRUE(session.Connected());
    session.Type("CONNECT nowhere:at:all\r");
    const std::string answer = session.ReadUntil("\r\n] ");
    EXPECT_NE(answer.find("failed to connect to device InvalidID:Dev[nowhere:at:all] due to "),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("(-100)\r\n] "), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Connecting to"), std::string::npos) << answer;
    EXPECT_EQ(Globals()->ConnectionRegistry().GetConnectionCount(), 0);

    session.Type("CONNECT\r");
    EXPECT_EQ(session.ReadUntil(kPrompt), "Empty connection string or device index] ");
    session.Type("CONNECT 3\r");
    EXPECT_NE(session.ReadUntil("\r\n] ").find("Failed to obtain Connection ID due to "),
              std::string::npos);
    session.Type("DISCONNECT\r");
    EXPECT_NE(session.ReadUntil("\r\n] ").find(" is not connected\r\n] "), std::string::npos);
}

// A session that connects elsewhere leaves its old connection, which then ends.
TEST_F(DeviceConnectTest, ConnectWhileAttachedLeavesTheOldConnection)
{
    REQUIRE_PRIVATE_NETWORK();
    Controller second;
    EthernetConfig config;
    config.Address = "127.0.0.3";
    config.FirstEventPort = 0;
    EthernetFrontEnd other(second, config);
    std::string error;
    ASSERT_TRUE(other.Start(error)) << error;

    TextSession session;
    ASSERT_TRUE(session.Connected());
    ASSERT_NE(Connect(session, "eth:tcp:127.0.0.2:23").find("Connected to"), std::string::npos);
    const std::string answer = Connect(session, "eth:tcp:127.0.0.3:23 -s");
    ASSERT_NE(answer.find("Connected to eth:tcp:127.0.0.3:23 -s"), std::string::npos) << answer;

    // The first controller is told to stop its output and is let go.
    EXPECT_TRUE(controller.Received().WaitForBytes("CFS\r", kAnswerWaitMs));
    EXPECT_TRUE(testsupport::WaitFor(
        [] { return Globals()->ConnectionRegistry().GetConnectionCount() == 1; }, kAnswerWaitMs));
    session.Type("DISCONNECT\r");
    EXPECT_NE(session.ReadUntil(kPrompt).find("Disconnected with info"), std::string::npos);
    other.Stop();
}

// The warnings of a connection's first connect reach the client whose CONNECT made it.
TEST_F(DeviceConnectTest, FirstConnectWarningsReachTheConnectingClient)
{
    REQUIRE_PRIVATE_NETWORK();
    SimBehaviour behaviour;
    behaviour.HandleAnswer = "?";
    controller.SetBehaviour(behaviour);
    binclient::BinaryClient client;
    ASSERT_TRUE(client.Open());
    const binclient::Reply reply = client.Connect("eth:tcp:127.0.0.2:23");
    ASSERT_TRUE(reply.Received);
    EXPECT_EQ(reply.Error, 0);

    binclient::Event warning;
    ASSERT_TRUE(client.WaitEvent(tervo::EVT_CONNECT_WARNING, warning));
    EXPECT_EQ(warning.Data.find("Unable to identify event handle for device "), 0u) << warning.Data;
    EXPECT_GE(warning.Packet.SenderId, ID_DEVICE_FIRST);
    EXPECT_LE(warning.Packet.SenderId, ID_DEVICE_LAST);
}

// INFO DEVICE in binary form: the record of the identified controller, by the session's own
// connection, by id, and an unknown name.
TEST_F(DeviceConnectTest, DeviceInfoRecords)
{
    REQUIRE_PRIVATE_NETWORK();
    binclient::BinaryClient client;
    ASSERT_TRUE(client.Open());
    ASSERT_EQ(client.Connect("eth:tcp:127.0.0.2:23").Error, 0);

    const binclient::Reply own =
        client.Request(tervo::CMD_INFO, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0, "");
    ASSERT_TRUE(own.Received);
    ASSERT_EQ(own.Error, 0);
    tervo::DeviceInfoFields device;
    ASSERT_TRUE(simservice::DecodeDevice(own.Data, device));
    EXPECT_STREQ(device.Connection, "eth:tcp:127.0.0.2:23");
    EXPECT_EQ(device.ModelId, MODEL_VXR7040);
    EXPECT_STREQ(device.Model, "VXR7040");
    EXPECT_STREQ(device.Revision, "VXR7040 Rev 2.1.0");
    EXPECT_EQ(device.Serial, 12345u);
    EXPECT_GE(device.CommandHandle, 'A');
    EXPECT_LE(device.EventHandle, 'H');
    EXPECT_NE(device.CommandHandle, device.EventHandle);

    const binclient::Reply byId =
        client.Request(tervo::CMD_INFO, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0,
                       std::to_string(device.Id));
    EXPECT_EQ(byId.Error, 0);
    EXPECT_EQ(byId.Data, own.Data);

    const binclient::Reply unknown =
        client.Request(tervo::CMD_INFO, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0, "999");
    EXPECT_EQ(unknown.Error, tervo::ERR_NOT_FOUND);
    EXPECT_EQ(unknown.Data, std::string("Device 999 not found\r\n") + '\0');
}

// A controller whose serial-number answer holds no digit is recorded with serial number 0.
TEST_F(DeviceConnectTest, SerialNumberWithoutDigitsIsZero)
{
    REQUIRE_PRIVATE_NETWORK();
    SimBehaviour behaviour;
    behaviour.RefusedCommands.insert("MG");
    controller.SetBehaviour(behaviour);
    binclient::BinaryClient client;
    ASSERT_TRUE(client.Open());
    ASSERT_EQ(client.Connect("eth:tcp:127.0.0.2:23").Error, 0);
    tervo::DeviceInfoFields device;
    ASSERT_TRUE(simservice::DeviceInfo(client, device));
    EXPECT_EQ(device.Serial, 0u);
    EXPECT_EQ(device.ModelId, MODEL_VXR7040);
}

// An Ethernet controller that never answers fails the connect; nothing is left registered.
TEST_F(DeviceConnectTest, MuteControllerFailsTheConnect)
{
    REQUIRE_PRIVATE_NETWORK();
    SimBehaviour behaviour;
    behaviour.Mute = true;
    controller.SetBehaviour(behaviour);
    binclient::BinaryClient client;
    ASSERT_TRUE(client.Open());
    const binclient::Reply reply = client.Connect("eth:tcp:127.0.0.2:23");
    ASSERT_TRUE(reply.Received);
    EXPECT_EQ(reply.Error, tervo::ERR_TIMEOUT);
    EXPECT_TRUE(simservice::NoConnectionLeft());
}

// An address probe that answers "nobody there" only when the test lets it: the connect that
// waits for it is under way for as long as the test needs.
class GatedArpResolver : public platform::ArpResolverScripted
{
public:
    platform::ArpProbeResult Probe(platform::Ipv4Address address) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        probing_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return ArpResolverScripted::Probe(address);
    }
    bool WaitProbing(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return probing_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool probing_ = false;
    bool open_ = false;
};

// CONNECTs of other sessions that queue behind a connect whose open fails are each answered
// with the failure; none is left waiting for ever, and their sessions go on.
TEST_F(DeviceConnectTest, ConnectsQueuedBehindAFailingOpenAreAllAnswered)
{
    REQUIRE_PRIVATE_NETWORK();
    constexpr const char* kAbsentDevice = "eth:tcp:198.18.0.77:23";
    constexpr int kLateClients = 3;
    GatedArpResolver arp;
    // The probe is let go and the resolver put back however the test ends.
    struct Restore {
        GatedArpResolver& arp;
        platform::ArpResolver* before;
        ~Restore()
        {
            arp.Open();
            simservice::NoConnectionLeft();
            SetArpResolver(before);
        }
    } restore{arp, SetArpResolver(&arp)};
    binclient::BinaryClient first;
    ASSERT_TRUE(first.Open());
    first.Send(tervo::CMD_CONNECT, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0, kAbsentDevice);
    ASSERT_TRUE(arp.WaitProbing(kAnswerWaitMs));
    std::vector<std::unique_ptr<binclient::BinaryClient>> late;
    for (int i = 0; i < kLateClients; ++i) {
        late.push_back(std::make_unique<binclient::BinaryClient>());
        ASSERT_TRUE(late.back()->Open());
        late.back()->Send(tervo::CMD_CONNECT, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0,
                          kAbsentDevice);
    }
    // Every CONNECT is queued on the one connection before its open fails.
    ASSERT_TRUE(testsupport::WaitFor(
        [] {
            int queued = 0;
            Globals()->ConnectionRegistry().UseConnection(
                kAbsentDevice, [&](CConnection& connection) {
                    platform::CriticalSectionLock hold(connection.Requests.Lock());
                    queued = ListCount(connection.Requests.Items());
                });
            return queued == kLateClients + 1;
        },
        kAnswerWaitMs));
    arp.Open();

    const binclient::Reply answer = first.ReadReply();
    ASSERT_TRUE(answer.Received);
    EXPECT_EQ(answer.Error, tervo::ERR_NOT_FOUND);
    for (auto& client : late) {
        const binclient::Reply reply = client->ReadReply();
        EXPECT_TRUE(reply.Received) << "a queued CONNECT was never answered";
        EXPECT_EQ(reply.Error, tervo::ERR_NOT_FOUND);
        EXPECT_TRUE(
            client->Request(tervo::CMD_INFO, tervo::TYPE_ID, tervo::IO_SERVER_REQUEST, 0, "")
                .Received);
    }
    EXPECT_TRUE(simservice::NoConnectionLeft());
}

// A new user types the next command right after "+++", without the Enter the escape asks
// for: the command gets its own answer, not the reply of the empty request that the escape
// queued.
TEST_F(DeviceConnectTest, CommandTypedRightAfterTheEscapeGetsItsOwnAnswer)
{
    REQUIRE_PRIVATE_NETWORK();
    TextSession person;
    ASSERT_TRUE(person.Connected());
    ASSERT_NE(person.Ask("CONNECT eth:tcp:127.0.0.2:23\r").find("Connected to"), std::string::npos);
    person.Type("TEXT\r");
    ASSERT_NE(person.ReadUntil("Server Mode\r\n").find("Switched to Text Mode"), std::string::npos);
    person.Type("MG \"HELLO\"\r");
    ASSERT_NE(person.ReadUntil("HELLO").find("HELLO"), std::string::npos);
    person.Type("TP\r");
    // The controller now takes its time, so that the escape's request is still unanswered
    // when the next command is typed.
    SimBehaviour slow;
    slow.ReplyDelayMs = 300;
    controller.SetBehaviour(slow);
    person.Type("+++");
    ASSERT_NE(person.ReadUntil("Hit Enter to continue...").find("switch to Server Mode"),
              std::string::npos);
    person.Type("DISCONNECT\r");
    const std::string answer = person.ReadUntil("Disconnected with info[Success(0)]\r\n] ");
    EXPECT_NE(answer.find("Disconnected with info[Success(0)]"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("mismatch"), std::string::npos) << answer;
    controller.SetBehaviour(SimBehaviour{});
    // The session is in step: the next command is answered as its own too.
    EXPECT_NE(person.Ask("CONNECT eth:tcp:127.0.0.2:23\r").find("Connected to"), std::string::npos);
}

TEST_F(DeviceConnectTest, TerminalSessionThroughSocat)
{
    REQUIRE_PRIVATE_NETWORK();
    SocatSession terminal;
    ASSERT_TRUE(terminal.Started());
    terminal.Type("CONNECT eth:tcp:127.0.0.2:23\r");
    EXPECT_EQ(terminal.ReadUntil(kPrompt),
              "Connecting to eth:tcp:127.0.0.2:23 ...\r\nConnected to eth:tcp:127.0.0.2:23\r\n] ");

    terminal.Type("TEXT\r");
    EXPECT_EQ(terminal.ReadUntil("Server Mode\r\n"),
              "Switched to Text Mode... Type \"+++\" to switch to Server Mode\r\n");
    // Typed text goes to the controller as it is, and its answer comes back as it is.
    terminal.Type("MG \"HELLO THERE\"\r");
    EXPECT_NE(terminal.ReadUntil("HELLO THERE").find("HELLO THERE"), std::string::npos);
    EXPECT_TRUE(controller.Received().WaitForBytes("MG \"HELLO THERE\"\r", kAnswerWaitMs));

    terminal.Type("+++");
    EXPECT_NE(terminal.ReadUntil("Hit Enter to continue...").find("switch to Server Mode"),
              std::string::npos);
    terminal.Type("\r");
    terminal.ReadUntil(kPrompt);
    terminal.Type("DISCONNECT\r");
    EXPECT_EQ(terminal.ReadUntil(kPrompt), "Disconnected with info[Success(0)]\r\n] ");
    EXPECT_TRUE(controller.Received().WaitForBytes("CFS\r", kAnswerWaitMs));
}

}  // namespace

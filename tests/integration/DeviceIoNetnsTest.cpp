// Commands and events through the real service to the simulated controller on 127.0.0.2:
// binary clients on port 8000 send DATA requests and receive the controller's replies, its
// unsolicited output as event datagrams, and the end of the connection.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "support/service/ServiceFixture.h"

using namespace ctlsim;
using binclient::BinaryClient;
using binclient::Event;
using binclient::Reply;

namespace {

constexpr const char* kDevice = simservice::kTcpDevice;
constexpr int kEventWaitMs = 5000;
// Long enough to be sure that nothing more is coming.
constexpr int kQuietMs = 600;

int Terminators(const std::string& text)
{
    int count = 0;
    for (char c : text)
        count += c == ':' || c == '?' || c == '>';
    return count;
}

class DeviceIoTest : public simservice::EthernetServiceTest
{
protected:
    // The controller's handle of the service's command link.
    char CommandHandle()
    {
        for (const TranscriptEntry& entry : controller.Received().Entries())
            if (entry.Bytes == "QZ\r") return entry.Handle;
        return 0;
    }

    void SetReplyDelay(std::uint32_t ms)
    {
        SimBehaviour behaviour = controller.GetBehaviour();
        behaviour.ReplyDelayMs = ms;
        controller.SetBehaviour(behaviour);
    }
};

TEST_F(DeviceIoTest, ReplyHoldsOneTerminatorPerCommand)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    struct Case {
        const char* Line;
        int Terminators;
    };
    const Case cases[] = {
        {"MG 5\r", 1},       {"MG 1;MG 2\r", 2}, {"MG 1;MG 2;MG 3\r", 3},
        {"MG 1\rMG 2\r", 2}, {"XYZ\r", 1},  // refused with '?'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const Reply reply = client->Command(c.Line, 2000);
        ASSERT_TRUE(reply.Received);
        EXPECT_EQ(reply.Error, 0);
        EXPECT_EQ(Terminators(reply.Data), c.Terminators) << reply.Data;
        EXPECT_EQ(reply.Header.IoMode, tervo::IO_NORMAL);
    }
    // Split replies are joined until every command has its terminator.
    SimBehaviour split = controller.GetBehaviour();
    split.SplitReplyBytes = 2;
    controller.SetBehaviour(split);
    const Reply reply = client->Command("MG 123;MG 456\r", 2000);
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data, " 123\r\n: 456\r\n:");
}

TEST_F(DeviceIoTest, WaitZeroTakesWhatHasComeAndTheLateReplyArrivesAsAnEvent)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    SetReplyDelay(300);
    const Reply reply = client->Command("MG 7\r", 0);
    EXPECT_EQ(reply.Error, tervo::ERR_TIMEOUT);
    EXPECT_TRUE(reply.Data.empty());
    Event event;
    ASSERT_TRUE(client->WaitEvent(tervo::EVT_UNEXPECTED_REPLY, event, kEventWaitMs));
    EXPECT_EQ(event.Data, " 7\r\n:");
}

TEST_F(DeviceIoTest, BudgetWaitsForALateReplyButNotPastIt)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    SetReplyDelay(300);
    Reply reply = client->Command("MG 8\r", 3000);
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data, " 8\r\n:");

    reply = client->Command("MG 9\r", 50);
    EXPECT_EQ(reply.Error, tervo::ERR_TIMEOUT);
    EXPECT_TRUE(reply.Data.empty());
}

TEST_F(DeviceIoTest, NoLimitWaitsAcrossSeveralSingleReads)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    SetReplyDelay(2500);
    const Reply reply = client->Command("MG 10\r", 0xFFFF);
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data, " 10\r\n:");
}

TEST_F(DeviceIoTest, TwoClientsShareTheDeviceAndStrayOutputGoesToTheLastRequester)
{
    REQUIRE_PRIVATE_NETWORK();
    auto first = Attach();
    auto second = Attach();
    EXPECT_EQ(first->Command("MG 1\r").Data, " 1\r\n:");
    EXPECT_EQ(second->Command("MG 2\r").Data, " 2\r\n:");

    const char handle = CommandHandle();
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(controller.SendStrayResponse(handle, "stray:"));
    Event event;
    ASSERT_TRUE(second->WaitEvent(tervo::EVT_UNEXPECTED_REPLY, event, kEventWaitMs));
    EXPECT_EQ(event.Data, "stray:");
    EXPECT_FALSE(first->WaitEvent(tervo::EVT_UNEXPECTED_REPLY, event, kQuietMs));

    // The first one to leave does not end the connection for the other.
    EXPECT_EQ(first->Disconnect().Error, 0);
    EXPECT_EQ(second->Command("MG 3\r").Data, " 3\r\n:");
}

TEST_F(DeviceIoTest, UnbufferedCommandIsAnsweredEmptyAndItsReplyComesAsAnEvent)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    Reply reply = client->Command("MG 4\r", 500, tervo::IO_UNBUFFERED);
    EXPECT_EQ(reply.Error, 0);
    EXPECT_TRUE(reply.Data.empty());
    Event event;
    ASSERT_TRUE(client->WaitEvent(tervo::EVT_UNEXPECTED_REPLY, event, kEventWaitMs));
    EXPECT_EQ(event.Data, " 4\r\n:");

    // Meanwhile the mode belongs to this client: another one is turned away.
    auto other = Attach();
    reply = other->Command("MG 5\r");
    EXPECT_EQ(reply.Error, tervo::ERR_IO_LOCKED);
    EXPECT_EQ(reply.Header.IoMode, tervo::IO_UNBUFFERED);
    // The holder gives it back.
    EXPECT_EQ(client->Command("MG 6\r").Data, " 6\r\n:");
    EXPECT_EQ(other->Command("MG 7\r").Data, " 7\r\n:");
}

TEST_F(DeviceIoTest, BinaryReplyModeReadsOneRecordOfTheLayoutsLength)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    const std::size_t expected = controller.GetLayout().BodySize() + 5;
    const Reply reply = client->Command("QR\r", 1000, tervo::IO_BINARY_REPLY);
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data.size(), expected);
    EXPECT_EQ(reply.Header.IoMode, tervo::IO_NORMAL);
    // The mode went back by itself: text replies are read as text again.
    EXPECT_EQ(client->Command("MG 1;MG 2\r").Data, " 1\r\n: 2\r\n:");
}

TEST_F(DeviceIoTest, ControllerDescriptionComesFromTheCatalogue)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    // What a connection page asks: the axis count, the record layout and, in the delay check
    // mode, the program limits; the default model's entry of our controller.xml answers.
    EXPECT_EQ(client->Command("MG_BV\r").Data, " 4.0000\r\n:");
    EXPECT_EQ(client->Command("QZ\r").Data, " " + controller.GetLayout().QzText() + "\r\n:");
    const Reply limits = client->Command("QP\r", 500, tervo::IO_DELAY_CHECK);
    EXPECT_EQ(limits.Error, 0);
    EXPECT_NE(limits.Data.find("PR,80,2000,0\r\n"), std::string::npos) << limits.Data;
    // The layout the service read at connect is the one the records have: "QR" gets all of one.
    const Reply record = client->Command("QR\r", 1000, tervo::IO_BINARY_REPLY);
    EXPECT_EQ(record.Error, 0);
    EXPECT_EQ(record.Data.size(), controller.GetModel().RecordLength + 1);
}

TEST_F(DeviceIoTest, NoModeRefusesEverythingButTheWayBack)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    auto other = Attach();
    // Any client may take the connection out of its mode; the connection stays.
    Reply reply = client->Command("MG 1\r", 500, 0);
    EXPECT_EQ(reply.Error, tervo::ERR_CLOSED);
    EXPECT_TRUE(reply.Data.empty());
    reply = other->Command("QR\r", 500, tervo::IO_BINARY_REPLY);
    EXPECT_EQ(reply.Error, tervo::ERR_CLOSED);
    EXPECT_EQ(reply.Header.IoMode, 0);
    // A request for the normal mode brings it back, for anyone.
    reply = other->Command("MG 2\r");
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data, " 2\r\n:");
    EXPECT_EQ(client->Command("MG 3\r").Data, " 3\r\n:");
}

TEST_F(DeviceIoTest, MessagesInterruptsAndDataRecordsReachEveryAttachedClient)
{
    REQUIRE_PRIVATE_NETWORK();
    auto first = Attach();
    auto second = Attach();
    ASSERT_TRUE(controller.SendMessage("hello\r\n"));
    ASSERT_TRUE(controller.RaiseInterrupt(0xD5));
    EXPECT_EQ(first->Command("DR 256\r").Error, 0);  // a record every 256 samples, 250 ms

    for (BinaryClient* client : {first.get(), second.get()}) {
        Event event;
        ASSERT_TRUE(client->WaitEvent(tervo::EVT_MESSAGE, event, kEventWaitMs));
        EXPECT_NE(event.Data.find("hello"), std::string::npos) << event.Data;
        ASSERT_TRUE(client->WaitEvent(tervo::EVT_DATA_RECORD, event, kEventWaitMs));
        EXPECT_GT(event.Data.size(), 4u);
        const std::size_t own = static_cast<std::uint8_t>(event.Data[2]) |
                                (static_cast<std::uint8_t>(event.Data[3]) << 8);
        EXPECT_EQ(event.Data.size(), own);
        EXPECT_NE(event.Packet.SenderId, 0);
    }
    // The interrupt came before the records; look for it from the start on a fresh client.
    auto third = Attach();
    ASSERT_TRUE(controller.RaiseInterrupt(0xD6));
    Event event;
    ASSERT_TRUE(third->WaitEvent(tervo::EVT_INTERRUPT, event, kEventWaitMs));
    std::uint32_t status = 0;
    ASSERT_TRUE(tervo::ReadInterruptData(reinterpret_cast<const std::uint8_t*>(event.Data.data()),
                                         event.Data.size(), status));
    EXPECT_EQ(status & 0xFF, 0xD6u);
}

TEST_F(DeviceIoTest, EachKindStaysAwayWhenItsOptionIsOff)
{
    REQUIRE_PRIVATE_NETWORK();
    Event event;
    {
        auto client = Attach(std::string(kDevice) + " -cfoff");
        controller.SendMessage("nobody\r\n");
        EXPECT_FALSE(client->WaitEvent(tervo::EVT_MESSAGE, event, kQuietMs));
        EXPECT_EQ(client->Command("DR 256\r").Error, 0);
        EXPECT_TRUE(client->WaitEvent(tervo::EVT_DATA_RECORD, event, kEventWaitMs));
        EXPECT_EQ(client->Command("DR 0\r").Error, 0);
        EXPECT_TRUE(client->Disconnect().Received);
    }
    simservice::NoConnectionLeft();
    auto client = Attach(std::string(kDevice) + " -droff -eioff");
    EXPECT_EQ(client->Command("DR 256\r").Error, 0);
    controller.RaiseInterrupt(0xD7);
    ASSERT_TRUE(controller.SendMessage("still here\r\n"));
    ASSERT_TRUE(client->WaitEvent(tervo::EVT_MESSAGE, event, kEventWaitMs));
    // Anything else that came meanwhile is neither a record nor an interrupt.
    while (client->NextEvent(event, kQuietMs)) {
        EXPECT_NE(event.Packet.Event, tervo::EVT_DATA_RECORD);
        EXPECT_NE(event.Packet.Event, tervo::EVT_INTERRUPT);
    }
}

TEST_F(DeviceIoTest, DroppedLinkEndsTheConnectionWithDeviceDisconnected)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Attach();
    controller.DropLink();
    Event event;
    ASSERT_TRUE(client->WaitEvent(tervo::EVT_DEVICE_DISCONNECTED, event, kEventWaitMs));
    EXPECT_LT(event.Packet.Error, 0);
    const std::string expected = "Device communication terminated unexpectly with error " +
                                 std::to_string(event.Packet.Error);
    EXPECT_EQ(event.Data, expected + std::string(1, '\0'));
    // A binary session ends with its device connection.
    EXPECT_TRUE(client->ClosedByService(kEventWaitMs));
    // The connection leaves the registry and is deleted.
    EXPECT_TRUE(simservice::NoConnectionLeft());
}

}  // namespace

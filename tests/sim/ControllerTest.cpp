// The controller in-process, on a fake clock: command replies, terminators, refusals and
// error texts, handles, routing of unsolicited output, data-record layout and rate, and the
// behaviour switches.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/TervoHelper.h"
#include "sim/Controller.h"
#include "sim/DataRecord.h"
#include "sim/StandardCommands.h"

using namespace ctlsim;

namespace {

// One call made on the output. Via is meaningful only for a Reply and Type only for an Unsolicited
// entry; the other kinds carry fillers there.
struct Sent {
    enum Kind {
        Reply,
        Unsolicited,
        Close
    } What;
    ChannelId Channel;
    ViaTag Via;
    UnsolicitedKind Type;
    std::string Bytes;
};

// Records the calls instead of sending anything. Replies, unsolicited output and closes share one
// list, so a test can also check their order.
class CapturingOutput : public SimOutput
{
public:
    void SendReply(ChannelId channel, ViaTag via, const std::string& bytes) override
    {
        sent.push_back({Sent::Reply, channel, via, UnsolicitedKind::Message, bytes});
    }
    void SendUnsolicited(ChannelId channel, UnsolicitedKind kind, const std::string& bytes) override
    {
        sent.push_back({Sent::Unsolicited, channel, 0, kind, bytes});
    }
    void CloseChannel(ChannelId channel) override
    {
        sent.push_back({Sent::Close, channel, 0, {}, {}});
    }
    // Only counted: no thread is woken, and the tests call Poll themselves.
    void Wake() override { ++wakes; }

    std::vector<Sent> sent;
    int wakes = 0;
};

// Begins with the default identity, because the result of the lookup is not checked and an unknown
// name leaves the identity as it was. Variant 0 keeps the one from the model table.
ControllerIdentity IdentityOf(const char* model, int variant = 0)
{
    ControllerIdentity identity = ControllerIdentity::Default();
    ControllerIdentity::FromModelName(model, kDefaultSerialNumber, identity);
    if (variant != 0) identity.SetVariant(variant);
    return identity;
}

// The sample count a record carries ("Header:Sample", bytes 4 and 5).
unsigned RecordSample(const std::string& record)
{
    // Low byte first: 0x34 0x12 gives 0x1234. The casts keep bytes from 0x80 up from turning
    // negative where char is signed. The value wraps after 65535, so differences must be masked
    // with 0xFFFF.
    return static_cast<unsigned char>(record[4]) | (static_cast<unsigned char>(record[5]) << 8);
}

// Runs the controller in one thread on a clock that is just the member now. Time stands still
// unless a test moves it, so delays and record counts come out the same on any host.
class ControllerTest : public testing::Test
{
protected:
    explicit ControllerTest(const ControllerIdentity& identity = ControllerIdentity::Default())
        : controller(identity, [this] { return now; })
    {
        controller.SetOutput(&output);
        // The first channel opened, so it holds handle A; channels that tests open later follow
        // from B.
        a = controller.OpenChannel(ChannelKind::Stream);
    }

    // Everything sent to a channel as replies, joined.
    std::string Replies(ChannelId channel) const
    {
        std::string all;
        for (const Sent& sent : output.sent)
            if (sent.What == Sent::Reply && sent.Channel == channel) all += sent.Bytes;
        return all;
    }
    std::vector<Sent> Unsolicited(ChannelId channel, UnsolicitedKind kind) const
    {
        std::vector<Sent> found;
        for (const Sent& sent : output.sent)
            if (sent.What == Sent::Unsolicited && sent.Channel == channel && sent.Type == kind)
                found.push_back(sent);
        return found;
    }
    // Sends a line and returns only what is answered during Receive itself. It neither polls nor
    // moves the clock, so a delayed reply is missing here and has to be fetched with Advance and
    // Replies. Earlier output is thrown away first, unsolicited entries included. Channel 0 stands
    // for a.
    std::string Ask(const std::string& line, ChannelId channel = 0)
    {
        channel = channel ? channel : a;
        output.sent.clear();
        controller.Receive(channel, kViaCommandPort, line);
        return Replies(channel);
    }
    // Polls after every single millisecond, so timed output appears in its own millisecond. Tests
    // that want a late poll change now directly instead.
    void Advance(std::uint64_t ms)
    {
        for (std::uint64_t i = 0; i < ms; ++i) {
            ++now;
            controller.Poll();
        }
    }

    // Declared ahead of controller, as is output, so both exist before the controller is built,
    // when it may already read the clock, and outlive it on destruction.
    std::uint64_t now = 1000;
    CapturingOutput output;
    Controller controller;
    ChannelId a = kNoChannel;
};

TEST_F(ControllerTest, AnswersTheServiceCommandsWithOneTerminatorEach)
{
    struct Case {
        const char* Sent;
        const char* Expected;
    };
    // Each command gets its own terminator, an empty one too: "WH;WH;" followed by the carriage
    // return holds three commands, the last of them empty, and so ends in "::".
    const Case cases[] = {
        {"\r\r", "::"},
        {"\r", ":"},
        {"EO0\r", ":"},
        {"\x12\x16\r", "VXR7040 Rev 2.1.0\r\n:"},
        {"MG_BN\r", " 12345\r\n:"},
        {"WH\r", "IHA\r\n:"},
        {"QZ\r", " 4, 40, 20, 36\r\n:"},
        {"QP\r", "PR,80,2000,0\r\n:"},
        {"MG_BV\r", " 4.0000\r\n:"},
        {"MG_TM\r", " 1000.0000\r\n:"},
        {"EO0;WH\r", ":IHA\r\n:"},
        {"WH;WH;\r", "IHA\r\n:IHA\r\n::"},
        {"BN\r", ":"},
        {"DH0\r", ":"},
        {"MG \"hello\"\r", "hello\r\n:"},
    };
    // A burn that takes no time: its delayed answer is the burn tests' business.
    SimBehaviour instantBurn;
    instantBurn.BurnTimeMs = 0;
    controller.SetBehaviour(instantBurn);
    for (const Case& test : cases)
        EXPECT_EQ(Ask(test.Sent), test.Expected) << EscapeBytes(test.Sent);
}

// Feeds the simulator's own revision text to the helper's parser, so a change to that text that
// would hide the model from the helper shows up here.
TEST_F(ControllerTest, RevisionTextNamesTheModelForTheHelper)
{
    std::string reply = Ask("\x12\x16\r");
    char model[kModelNameSize];
    ASSERT_NE(TervoParseModelStrFromCtrlRV(reply.c_str(), model, sizeof model), 0);
    EXPECT_EQ(TervoGetModelIdFromStr(model), MODEL_VXR7040);
}

TEST_F(ControllerTest, RefusedCommandsAnswerQuestionMarkAndTc1TellsWhy)
{
    EXPECT_EQ(Ask("XX\r"), "?");
    EXPECT_EQ(Ask("TC1\r"), " 1 Unrecognized command\r\n:");
    // The code is still 1 after TC1 has read it, so asking does not clear it. TC0 gives the number
    // without the text.
    EXPECT_EQ(Ask("TC0\r"), " 1\r\n:");
    // A refused command in a line still ends with its own terminator.
    EXPECT_EQ(Ask("WH;XX;WH\r"), "IHA\r\n:?IHA\r\n:");
    EXPECT_EQ(Ask("CFZ\r"), "?");
    EXPECT_EQ(Ask("TC1\r"), " 2 Invalid argument\r\n:");
    // Handles are numbered from 0 here, so 5 means F, while only A is open.
    EXPECT_EQ(Ask("EI ,0,5\r"), "?");
    EXPECT_EQ(Ask("TC1\r"), " 3 Handle not in use\r\n:");

    SimBehaviour behaviour;
    behaviour.RefusedCommands = {"EI"};
    controller.SetBehaviour(behaviour);
    // Handle 0 is A and in use, so nothing but the behaviour switch can refuse this. The state
    // must then stay unchanged, with no interrupt handle set.
    EXPECT_EQ(Ask("EI ,0,0\r"), "?");
    EXPECT_EQ(Ask("TC1\r"), " 4 Command refused\r\n:");
    EXPECT_EQ(controller.GetState().InterruptHandle, kNoHandle);
}

// The ten bytes over the limit must not be run as a command of their own: one "?" answers the
// whole command, and the WH after it is read normally.
TEST_F(ControllerTest, OverlongCommandIsRefusedWhole)
{
    EXPECT_EQ(Ask(std::string(kMaxCommandLength + 10, 'A') + "\rWH\r"), "?IHA\r\n:");
}

TEST_F(ControllerTest, KeepAliveLineFeedIsNeverAnswered)
{
    EXPECT_EQ(Ask("\n"), "");
    EXPECT_EQ(Ask("\n\n"), "");
    // One line feed from the first call and two from the second.
    EXPECT_EQ(controller.KeepAlivesSeen(), 3u);
    // A line feed inside a line neither ends nor spoils a command.
    EXPECT_EQ(Ask("W\nH\r\n"), "IHA\r\n:");
}

// The echo follows the setting in force when the command arrives: EO1 itself is not echoed, but
// EO0 still is. The echo includes the carriage return.
TEST_F(ControllerTest, EchoOnEchoesEachCommandBeforeItsReply)
{
    EXPECT_EQ(Ask("EO1\r"), ":");
    EXPECT_EQ(Ask("WH\r"), "WH\rIHA\r\n:");
    EXPECT_EQ(Ask("EO0\r"), "EO0\r:");
    EXPECT_EQ(Ask("WH\r"), "IHA\r\n:");
}

TEST_F(ControllerTest, HandlesAreLettersAToHOnePerChannel)
{
    // Channel a already holds A, so the loop opens one channel fewer than there are handles.
    std::vector<ChannelId> channels{a};
    for (int i = 1; i < kHandleCount; ++i)
        channels.push_back(controller.OpenChannel(ChannelKind::Datagram));
    for (int i = 0; i < kHandleCount; ++i)
        EXPECT_EQ(controller.HandleOf(channels[i]), 'A' + i);
    // With all handles taken, a new channel is refused instead of displacing an old one.
    EXPECT_EQ(controller.OpenChannel(ChannelKind::Stream), kNoChannel);

    EXPECT_EQ(Ask("WH\r", channels[3]), "IHD\r\n:");
    // "IHD=>-1" is answered first, then the handle is let go of.
    EXPECT_EQ(Ask("IHD=>-1\r", a), ":");
    ASSERT_EQ(output.sent.size(), 2u);
    EXPECT_EQ(output.sent[1].What, Sent::Close);
    EXPECT_EQ(output.sent[1].Channel, channels[3]);
    EXPECT_EQ(controller.HandleOf(channels[3]), 0);
    // The freed letter is given to the next channel, since D is the only one free.
    EXPECT_EQ(controller.HandleOf(controller.OpenChannel(ChannelKind::Datagram)), 'D');

    // "IHS=>-1" closes the handle the command came on.
    EXPECT_EQ(Ask("IHS=>-1\r", channels[5]), ":");
    EXPECT_EQ(controller.HandleOf(channels[5]), 0);
}

TEST_F(ControllerTest, UnsolicitedOutputFollowsItsRouting)
{
    ChannelId b = controller.OpenChannel(ChannelKind::Datagram);
    // No route has been set yet, so both calls report false and send nothing.
    EXPECT_FALSE(controller.SendMessage("lost\r\n"));
    EXPECT_FALSE(controller.RaiseInterrupt(7));

    // CF names the handle by letter, while EI names it by number, so B is 1 in the next line.
    EXPECT_EQ(Ask("CFB\r"), ":");
    EXPECT_EQ(Ask("EI ,0,1\r"), ":");
    output.sent.clear();
    EXPECT_TRUE(controller.SendMessage("hello\r\n"));
    // The second argument asks for the high bit on each byte: "AB", 0x41 0x42, arrives as 0xC1
    // 0xC2.
    EXPECT_TRUE(controller.SendMessage("AB", true));
    EXPECT_TRUE(controller.RaiseInterrupt(0xF3));
    EXPECT_GT(output.wakes, 0);
    controller.Poll();
    auto messages = Unsolicited(b, UnsolicitedKind::Message);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Bytes, "hello\r\n");
    EXPECT_EQ(messages[1].Bytes, "\xC1\xC2");
    auto interrupts = Unsolicited(b, UnsolicitedKind::Interrupt);
    ASSERT_EQ(interrupts.size(), 1u);
    EXPECT_EQ(interrupts[0].Bytes, std::string("\x01\xF3", 2));
    // Output routed to B must not show up among the replies on A, the channel that set the routes.
    EXPECT_TRUE(Replies(a).empty());

    // The service's shut-down sequence.
    EXPECT_EQ(Ask("DR 0\r"), ":");
    // Handle -1 takes the interrupt route away, as CFS does for messages; both calls below then
    // report false again.
    EXPECT_EQ(Ask("EI 0,0,-1\r"), ":");
    EXPECT_EQ(Ask("CFS\r"), ":");
    EXPECT_FALSE(controller.SendMessage("x"));
    EXPECT_FALSE(controller.RaiseInterrupt(1));

    // Closing a handle also ends the routes to it.
    EXPECT_EQ(Ask("CFB;EI ,0,1;DR,1\r"), ":::");
    controller.CloseChannel(b);
    ControllerState state = controller.GetState();
    // No message handle is 0, because that field holds a letter; the two others use kNoHandle.
    EXPECT_EQ(state.MessageHandle, 0);
    EXPECT_EQ(state.InterruptHandle, kNoHandle);
    EXPECT_EQ(state.RecordHandle, kNoHandle);
}

// The size is the first figure times the fourth, plus the second and third: 4 * 36 + 40 + 20 = 204
// bytes. QR puts 4 header bytes before them and a colon after, 209 in all.
TEST_F(ControllerTest, DataRecordSizeFollowsQzAndQrAddsFive)
{
    std::string qz = Ask("QZ\r");
    int qz1 = 0, qz2 = 0, qz3 = 0, qz4 = 0;
    ASSERT_EQ(std::sscanf(qz.c_str(), "%d,%d,%d,%d", &qz1, &qz2, &qz3, &qz4), 4);
    std::size_t expected = std::size_t(qz1) * qz4 + qz2 + qz3;
    EXPECT_EQ(qz1, 4);

    std::string qr = Ask("QR\r");
    ASSERT_EQ(qr.size(), expected + 5);
    EXPECT_EQ(qr.back(), ':');
    EXPECT_EQ(static_cast<unsigned char>(qr[0]) & 0xF0, 0x80);
    // Bytes 2 and 3 hold the length, low byte first. It counts the header but not the colon, so
    // 208 here.
    EXPECT_EQ(static_cast<unsigned char>(qr[2]) | (static_cast<unsigned char>(qr[3]) << 8),
              int(expected + 4));

    ChannelId b = controller.OpenChannel(ChannelKind::Datagram);
    EXPECT_EQ(Ask("DR 10,1\r"), ":");
    // At 1024 samples a second, 10 ms are 10.24 samples, just enough for one record with a period
    // of 10.
    Advance(10);
    auto records = Unsolicited(b, UnsolicitedKind::DataRecord);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Bytes.substr(0, 4), qr.substr(0, 4));
    // A record sent on its own has the same header as the QR answer but no colon at the end.
    EXPECT_EQ(records[0].Bytes.size(), expected + 4);
}

// A PCI card: its smallest record period is 5 samples.
class RecordRateTest : public ControllerTest
{
protected:
    RecordRateTest() : ControllerTest(IdentityOf("VXR1840"))
    {
        // The second channel, so "DR n,1" names it.
        b = controller.OpenChannel(ChannelKind::Datagram);
    }

    // The records that one simulated second brings.
    std::vector<Sent> OneSecondOfRecords()
    {
        // Clears the list so that only the records of this second are counted.
        output.sent.clear();
        Advance(1000);
        return Unsolicited(b, UnsolicitedKind::DataRecord);
    }
    // The mask carries the steps over the wrap of the 16-bit counter: from 65530 to 4 is a step of
    // 10. Fewer than two records pass without any check, so callers test the count separately.
    static void ExpectSampleSteps(const std::vector<Sent>& records, unsigned step)
    {
        for (std::size_t i = 1; i < records.size(); ++i)
            EXPECT_EQ((RecordSample(records[i].Bytes) - RecordSample(records[i - 1].Bytes)) &
                          0xFFFF,
                      step)
                << i;
    }

    ChannelId b = kNoChannel;
};

TEST_F(RecordRateTest, DrSendsARecordEveryNSamplesOfTm)
{
    // Handle first (as at connect), rate later (as the suite asks): nothing before both.
    EXPECT_EQ(Ask("DR,1\r"), ":");
    Advance(100);
    EXPECT_TRUE(Unsolicited(b, UnsolicitedKind::DataRecord).empty());

    // At TM 1000 a second holds 1024 samples: "DR 10" sends 102.4 records a second.
    EXPECT_EQ(Ask("DR 10\r"), ":");
    std::vector<Sent> records = OneSecondOfRecords();
    // One either way, because the second may begin anywhere within a period.
    EXPECT_NEAR(double(records.size()), 1024.0 * 1000 / (1000 * 10), 1.0);
    ExpectSampleSteps(records, 10);

    // Half the sample time: twice the records, at once, and "MG_TM" tells the new time.
    EXPECT_EQ(Ask("TM 500.000\r"), ":");
    records = OneSecondOfRecords();
    EXPECT_NEAR(double(records.size()), 1024.0 * 1000 / (500 * 10), 1.0);
    ExpectSampleSteps(records, 10);
    EXPECT_EQ(Ask("MG_TM\r"), " 500.0000\r\n:");

    EXPECT_EQ(Ask("TM1000\r"), ":");
    EXPECT_EQ(Ask("DR 25\r"), ":");
    records = OneSecondOfRecords();
    EXPECT_NEAR(double(records.size()), 1024.0 / 25, 1.0);
    ExpectSampleSteps(records, 25);

    EXPECT_EQ(Ask("DR 0\r"), ":");
    EXPECT_TRUE(OneSecondOfRecords().empty());
}

// The order of choice is the handle named by DR, then the route set with SetRecordRoute, then
// nothing.
TEST_F(RecordRateTest, ACardsRouteTakesTheRecordsWhileNoHandleIsNamed)
{
    // A PCI card has no handles: "DR n" alone sends its records over the card.
    ChannelId card = controller.OpenChannel(ChannelKind::Stream);
    controller.SetRecordRoute(card);
    EXPECT_EQ(Ask("DR 10\r"), ":");
    output.sent.clear();
    Advance(1000);
    EXPECT_NEAR(double(Unsolicited(card, UnsolicitedKind::DataRecord).size()), 102.4, 1.0);
    EXPECT_TRUE(Unsolicited(b, UnsolicitedKind::DataRecord).empty());

    // A handle named by "DR" takes them instead.
    EXPECT_EQ(Ask("DR,1\r"), ":");
    output.sent.clear();
    Advance(1000);
    EXPECT_TRUE(Unsolicited(card, UnsolicitedKind::DataRecord).empty());
    EXPECT_FALSE(Unsolicited(b, UnsolicitedKind::DataRecord).empty());

    // Without a route or a handle nothing is sent.
    EXPECT_EQ(Ask("DR 0\r"), ":");
    // Closing b also takes away its record handle, so only the card's route is left, and that is
    // removed next.
    controller.CloseChannel(b);
    EXPECT_EQ(Ask("DR 10\r"), ":");
    controller.SetRecordRoute(kNoChannel);
    EXPECT_TRUE(OneSecondOfRecords().empty());
}

TEST_F(RecordRateTest, FixedRepliesAndDroppedRecordsForTheScope)
{
    SimBehaviour behaviour;
    // The key is a command without its carriage return. An ordinary text gets the line end and
    // colon added, while "?" goes out bare, like a refusal.
    behaviour.FixedReplies = {{"MG_TM", " 0.0000"}, {"MG_TIME", "?"}};
    behaviour.DropRecordsEvery = 10;
    controller.SetBehaviour(behaviour);
    // Only that very line: other "MG" commands still run.
    EXPECT_EQ(Ask("MG_TM\r"), " 0.0000\r\n:");
    EXPECT_EQ(Ask("MG_TIME\r"), "?");
    EXPECT_EQ(Ask("MG 2\r"), " 2\r\n:");

    // Every tenth record is left out; the counter of the next one tells the gap.
    EXPECT_EQ(Ask("DR 10,1\r"), ":");
    const std::vector<Sent> records = OneSecondOfRecords();
    // Of 102.4 records nine in ten remain, about 92.
    EXPECT_NEAR(double(records.size()), 102.4 * 9 / 10, 2.0);
    int gaps = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const unsigned step =
            (RecordSample(records[i].Bytes) - RecordSample(records[i - 1].Bytes)) & 0xFFFF;
        // A left-out record still uses up its slot, so the counter steps by 20 across the gap
        // instead of 10.
        EXPECT_TRUE(step == 10 || step == 20) << i << ": " << step;
        if (step == 20) ++gaps;
    }
    // Nine records come between two gaps, so about 92 records give 10, with one either way for
    // where the second begins.
    EXPECT_NEAR(gaps, int(records.size()) / 9, 1);
}

TEST_F(RecordRateTest, DrAcceptsItsFormsAndRefusesPeriodsBelowTheModels)
{
    for (const char* accepted :
         {"DR 5\r", "DR 25\r", "DR8\r", "DR 7\r", "DR 0\r", "DR,1\r", "DR 10,1\r", "DR 65535\r"})
        EXPECT_EQ(Ask(accepted), ":") << EscapeBytes(accepted);
    // Two are below this model's minimum of 5, and 65536 is one above the maximum. In "DR 10,9"
    // the period alone would be fine, but 9 lies beyond the eight handles, so the whole command is
    // refused.
    for (const char* refused : {"DR 4\r", "DR 1\r", "DR 65536\r", "DR x\r", "DR 10,9\r", "DR -5\r"})
        EXPECT_EQ(Ask(refused), "?") << EscapeBytes(refused);
    EXPECT_EQ(controller.GetState().RecordPeriod, 65535) << "a refused DR changes nothing";
}

// A busy host may poll late: the slots that came meanwhile all go out, each with its own sample,
// and the one after them keeps the period. Only a backlog beyond the bound is lost.
TEST_F(RecordRateTest, ALatePollSendsTheSlotsItMissed)
{
    const std::uint64_t start = controller.SampleCount();
    EXPECT_EQ(Ask("DR 10,1\r"), ":");
    output.sent.clear();
    // 100 ms are 102.4 samples, which is ten slots at a period of 10.
    now += 100;  // about ten slots pass without a poll
    controller.Poll();
    std::vector<Sent> records = Unsolicited(b, UnsolicitedKind::DataRecord);
    ASSERT_GE(records.size(), 9u);
    EXPECT_EQ((RecordSample(records[0].Bytes) - start) & 0xFFFF, 10u) << "the first slot";
    ExpectSampleSteps(records, 10);
    const unsigned late = RecordSample(records.back().Bytes);
    // If the newest record were ten or more samples old, another slot would already have been due.
    EXPECT_LE((controller.SampleCount() - late) & 0xFFFF, 9u) << "up to the newest slot";
    output.sent.clear();
    Advance(10);
    records = Unsolicited(b, UnsolicitedKind::DataRecord);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RecordSample(records[0].Bytes), (late + 10) & 0xFFFF);

    // A clock that jumps a minute sends the newest slots of the bound, not a minute of records.
    output.sent.clear();
    // A minute is 61440 samples, or 6144 slots, of which only the newest kMaxRecordBacklog are
    // sent. The span stays below 65536, so the masked differences remain unambiguous.
    now += 60000;
    controller.Poll();
    records = Unsolicited(b, UnsolicitedKind::DataRecord);
    ASSERT_EQ(records.size(), kMaxRecordBacklog);
    ExpectSampleSteps(records, 10);
    EXPECT_LE((controller.SampleCount() - RecordSample(records.back().Bytes)) & 0xFFFF, 9u);
}

// Both ends of the range are allowed, 31.25 and 10000. A refused value leaves the time alone, so
// MG_TM still tells the last accepted 2000.
TEST_F(RecordRateTest, TmTakesItsRangeAndAResetRestoresThePowerUpValue)
{
    for (const char* accepted : {"TM 31.25\r", "TM10000\r", "TM 2000.000\r"})
        EXPECT_EQ(Ask(accepted), ":") << accepted;
    for (const char* refused : {"TM 31.2\r", "TM 10000.5\r", "TM\r", "TM x\r", "TM 0\r"})
        EXPECT_EQ(Ask(refused), "?") << refused;
    EXPECT_EQ(Ask("MG_TM\r"), " 2000.0000\r\n:");
    Ask("RS\r");
    controller.Poll();
    EXPECT_EQ(Ask("MG_TM\r"), " 1000.0000\r\n:");

    // Given in nanoseconds but reported in microseconds, so 250000 reads as 250.0000. The new
    // value takes effect at once and is also what a later reset returns to.
    controller.SetPowerUpSampleTimeNs(250000);
    EXPECT_EQ(Ask("MG_TM\r"), " 250.0000\r\n:");
    Ask("TM 800\r");
    Ask("RS\r");
    controller.Poll();
    EXPECT_EQ(Ask("MG_TM\r"), " 250.0000\r\n:");
}

TEST_F(RecordRateTest, CatalogueFiguresAnswerTheQueries)
{
    // VXR1840 in our controller.xml: 80 columns, 1000 lines, 4 axes.
    EXPECT_EQ(Ask("QP\r"), "PR,80,1000,0\r\n:");
    EXPECT_EQ(Ask("MG_BV\r"), " 4.0000\r\n:");
    EXPECT_EQ(Ask("QZ\r"), " 4, 40, 20, 36\r\n:");
}

TEST_F(ControllerTest, ReplyDelayAndSplitPiecesComeOnTime)
{
    SimBehaviour behaviour;
    behaviour.ReplyDelayMs = 50;
    behaviour.SplitReplyBytes = 4;
    behaviour.SplitGapMs = 10;
    controller.SetBehaviour(behaviour);

    EXPECT_EQ(Ask("\x12\x16\r"), "");
    Advance(49);
    EXPECT_TRUE(output.sent.empty());
    Advance(1);
    ASSERT_EQ(output.sent.size(), 1u);
    EXPECT_EQ(output.sent[0].Bytes, "VXR7");
    // The 20 bytes make five pieces of 4, due 50, 60, 70, 80 and 90 ms after the command. The
    // first is already out, so 50 ms more cover the rest.
    Advance(10 * 5);
    EXPECT_EQ(Replies(a), "VXR7040 Rev 2.1.0\r\n:");
    for (const Sent& sent : output.sent)
        EXPECT_LE(sent.Bytes.size(), 4u);
}

// CFA still sets the message handle, and the transcript keeps the bytes as received, so a test can
// see what was sent to a controller that never answers.
TEST_F(ControllerTest, MuteAnswersNothingButStillActs)
{
    SimBehaviour behaviour;
    behaviour.Mute = true;
    controller.SetBehaviour(behaviour);
    EXPECT_EQ(Ask("CFA;\r\r\x12\x16\r"), "");
    EXPECT_EQ(controller.GetState().MessageHandle, 'A');
    EXPECT_EQ(controller.Received().Bytes(a), "CFA;\r\r\x12\x16\r");
}

TEST_F(ControllerTest, MalformedHandleAnswer)
{
    SimBehaviour behaviour;
    // One letter past H, the last real handle. Only the text is replaced; the line end and the
    // colon still follow.
    behaviour.HandleAnswer = "IHI";
    controller.SetBehaviour(behaviour);
    EXPECT_EQ(Ask("WH\r"), "IHI\r\n:");
}

TEST_F(ControllerTest, GarbageKeepsComingOnEveryCommandChannel)
{
    ChannelId b = controller.OpenChannel(ChannelKind::Datagram);
    SimBehaviour behaviour;
    behaviour.GarbageIntervalMs = 20;
    controller.SetBehaviour(behaviour);
    Advance(100);
    // 100 ms at an interval of 20 make five rounds.
    EXPECT_GE(Replies(a).size(), 5 * std::string(kGarbageText).size());
    EXPECT_EQ(Replies(a), Replies(b));
    // The text must hold no character that a reader could take for the end of a reply.
    EXPECT_EQ(Replies(a).find_first_of(":?>"), std::string::npos);
}

// The count runs across calls: the WH of the first line is one, the first WH of the second line is
// two. The last WH comes after the drop and gets no answer.
TEST_F(ControllerTest, DroppedLinkClosesEverythingAndTakesNothing)
{
    SimBehaviour behaviour;
    behaviour.DropLinkAfterCommands = 2;
    controller.SetBehaviour(behaviour);
    EXPECT_EQ(Ask("WH\r"), "IHA\r\n:");
    EXPECT_EQ(Ask("WH\rWH\r"), "IHA\r\n:");
    EXPECT_EQ(output.sent.back().What, Sent::Close);
    EXPECT_FALSE(controller.LinkUp());
    EXPECT_EQ(controller.OpenChannel(ChannelKind::Stream), kNoChannel);

    controller.RestoreLink();
    // Default behaviour removes the drop switch, so the restored link stays up. The new channel
    // gets A again, as the drop freed the handles.
    controller.SetBehaviour(SimBehaviour());
    ChannelId again = controller.OpenChannel(ChannelKind::Stream);
    EXPECT_EQ(Ask("WH\r", again), "IHA\r\n:");
}

TEST_F(ControllerTest, ResetRestoresSettingsAndRebootKeepsTheControllerAway)
{
    SimBehaviour behaviour;
    behaviour.RebootMs = 300;
    controller.SetBehaviour(behaviour);
    EXPECT_EQ(Ask("CFA;EO1\r"), "::");
    // The echo is still on when RS arrives, so the command is echoed and answered before the
    // settings go back. The settings are restored at once, while the link returns only after
    // RebootMs.
    EXPECT_EQ(Ask("RS\r"), "RS\r:");
    EXPECT_EQ(controller.GetState().MessageHandle, 0);
    EXPECT_FALSE(controller.GetState().Echo);
    EXPECT_FALSE(controller.LinkUp());
    EXPECT_EQ(controller.OpenChannel(ChannelKind::Stream), kNoChannel);
    Advance(300);
    EXPECT_TRUE(controller.LinkUp());
    EXPECT_NE(controller.OpenChannel(ChannelKind::Stream), kNoChannel);
}

TEST_F(ControllerTest, TranscriptKeepsEveryByteWithTimeAndHandle)
{
    ChannelId b = controller.OpenChannel(ChannelKind::Datagram);
    controller.Receive(a, kViaCommandPort, "\r\r");
    now += 7;
    controller.Receive(b, 4321, "WH\r");
    // Bytes that belong to no channel are recorded as well.
    controller.Receive(kNoChannel, 4321, "\n");
    auto entries = controller.Received().Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Bytes, "\r\r");
    EXPECT_EQ(entries[0].Handle, 'A');
    EXPECT_EQ(entries[1].TimeMs, entries[0].TimeMs + 7);
    EXPECT_EQ(entries[1].Handle, 'B');
    EXPECT_EQ(entries[1].Via, 4321);
    EXPECT_EQ(entries[2].Channel, kNoChannel);
    // The clock started at 1000 ms and moved by 7, shown as seconds with three decimals. Control
    // characters are written as escapes, so an entry stays on one line.
    EXPECT_EQ(Transcript::FormatEntry(entries[1]), "1.007 ch2 B via 4321: WH\\r");
}

TEST_F(ControllerTest, NewCommandsJoinThroughTheTable)
{
    // The handler supplies only the text; the controller adds the line end and the colon.
    controller.Commands().Register("TP", [](CommandCall& call) { call.Response = " 0, 0"; });
    EXPECT_EQ(Ask("TP;TP\r"), " 0, 0\r\n: 0, 0\r\n:");
    controller.Commands().Remove("TP");
    EXPECT_EQ(Ask("TP\r"), "?");
}

TEST(ControllerIdentity, ComesFromTheModelTable)
{
    ControllerIdentity identity;
    ASSERT_TRUE(ControllerIdentity::FromModelName("VXR4080", 777, identity));
    EXPECT_EQ(identity.ModelId, MODEL_VXR4080);
    EXPECT_EQ(identity.Axes, 8);
    // The address carries both the model and the serial number, and the helper must read the same
    // two values back.
    EXPECT_EQ(TervoGetModelIdFromMac(identity.Mac.data(), 6), MODEL_VXR4080);
    EXPECT_EQ(TervoGetSerialFromMac(identity.Mac.data(), 6), 777u);
    EXPECT_FALSE(ControllerIdentity::FromModelName("NOPE", 1, identity));
    // A failed lookup leaves the identity as it was, which IdentityOf relies on.
    EXPECT_EQ(identity.ModelId, MODEL_VXR4080);

    ASSERT_TRUE(ControllerIdentity::FromModelName(MODEL_OS_NAME, 1, identity));
    EXPECT_EQ(identity.RevisionText(), MODEL_OS_NAME);
}

}  // namespace

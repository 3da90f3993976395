// The simulator as a user's Terminal meets it, in-process on a fake clock: "TP" and "LS"
// answers, one command made slow ("--slow") without slowing the others, and the unsolicited
// chatter ("--chatter") of messages and interrupts.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Controller.h"
#include "sim/SimOptions.h"
#include "sim/TerminalChatter.h"

using namespace ctlsim;

namespace {

// Drives a Controller directly, with a clock held by the test and an output that records what is
// sent. Ask clears the record, hands a line to channel a and returns the replies sent by then.
// Advance moves the clock and polls, so that delayed replies and chatter fall due. Replies and
// unsolicited bytes share one list, and the tests pick from it by channel and kind.
struct Output {
    ChannelId Channel;
    bool Unsolicited;
    UnsolicitedKind Kind;
    std::string Bytes;
};

class RecordingOutput : public SimOutput
{
public:
    void SendReply(ChannelId channel, ViaTag, const std::string& bytes) override
    {
        // The kind is only a filler for a reply; readers look at Unsolicited first.
        sent.push_back({channel, false, UnsolicitedKind::Message, bytes});
    }
    void SendUnsolicited(ChannelId channel, UnsolicitedKind kind, const std::string& bytes) override
    {
        sent.push_back({channel, true, kind, bytes});
    }
    void CloseChannel(ChannelId) override {}
    // Nothing to wake: the tests call Poll themselves.
    void Wake() override {}

    std::vector<Output> sent;
};

class TerminalCommandsTest : public testing::Test
{
protected:
    // The lambda reads `now` at each call, so changing the member moves the controller's time.
    TerminalCommandsTest() : controller(ControllerIdentity::Default(), [this] { return now; })
    {
        controller.SetOutput(&output);
        a = controller.OpenChannel(ChannelKind::Stream);
    }

    std::string Replies() const
    {
        std::string all;
        for (const Output& sent : output.sent)
            if (!sent.Unsolicited && sent.Channel == a) all += sent.Bytes;
        return all;
    }
    std::string Ask(const std::string& line)
    {
        output.sent.clear();
        controller.Receive(a, kViaCommandPort, line);
        return Replies();
    }
    void Advance(std::uint64_t ms)
    {
        // One poll for each millisecond, so a test can tell 1999 ms from 2000 ms and no due time
        // is jumped over.
        for (std::uint64_t i = 0; i < ms; ++i) {
            ++now;
            controller.Poll();
        }
    }

    // The clock and the output are declared before the controller, which uses both: they exist
    // before it is built and are destroyed after it.
    std::uint64_t now = 1000;
    RecordingOutput output;
    Controller controller;
    ChannelId a = kNoChannel;
};

TEST_F(TerminalCommandsTest, TellPositionAnswersTheAxesInThePositionFormat)
{
    ASSERT_EQ(Ask("DP 1200,-35\r"), ":");
    const std::string all = Ask("TP\r");
    EXPECT_EQ(all.rfind(" 1200,-35,", 0), 0u) << all;
    EXPECT_EQ(all.substr(all.size() - 3), "\r\n:") << all;
    const int axes = controller.GetModel().MaxAxis;
    // One value for each axis, so there is one comma fewer than axes.
    EXPECT_EQ(std::count(all.begin(), all.end(), ','), axes - 1) << all;

    // A positive value has a space where a negative one has its minus sign. "BA" answers in the
    // order asked, not in axis order.
    EXPECT_EQ(Ask("TP B\r"), "-35\r\n:");
    EXPECT_EQ(Ask("TP BA\r"), "-35, 1200\r\n:");
    EXPECT_EQ(Ask("TP Z\r"), "?");
}

TEST_F(TerminalCommandsTest, ListingStartsAtTheLineAskedFor)
{
    controller.Transfers().SetProgram("#A\rMG 1\rEN\r");
    // Lines are numbered from 0, and the stored CR goes out as CR LF. An empty program lists
    // nothing but the prompt.
    EXPECT_EQ(Ask("LS\r"), "0 #A\r\n1 MG 1\r\n2 EN\r\n:");
    EXPECT_EQ(Ask("LS 2\r"), "2 EN\r\n:");
    EXPECT_EQ(Ask("LS x\r"), "?");
    controller.Transfers().SetProgram("");
    EXPECT_EQ(Ask("LS\r"), ":");
}

TEST_F(TerminalCommandsTest, OnlyTheSlowCommandWaits)
{
    SimBehaviour behaviour;
    behaviour.SlowCommands["BX"] = 2000;
    controller.SetBehaviour(behaviour);

    EXPECT_EQ(Ask("MG 5\r"), " 5\r\n:");  // other commands keep answering at once
    EXPECT_EQ(Ask("BX\r"), "");
    Advance(1999);
    // The delay runs from the command's arrival: silent at 1999 ms, answered at 2000 ms.
    EXPECT_EQ(Replies(), "");
    Advance(1);
    EXPECT_EQ(Replies(), ":");

    // A command sent behind the slow one is answered after it, as the controller works in turn.
    EXPECT_EQ(Ask("BX\r"), "");
    controller.Receive(a, kViaCommandPort, "MG 7\r");
    EXPECT_EQ(Replies(), "");
    Advance(2000);
    // The first colon is the answer to BX; the rest belongs to MG 7, which waited behind it.
    EXPECT_EQ(Replies(), ": 7\r\n:");
}

TEST_F(TerminalCommandsTest, ChatterSendsAMessageAndTheNextInterruptEachInterval)
{
    const ChannelId b = controller.OpenChannel(ChannelKind::Datagram);  // the service's handle B
    // CFB and EI are sent on channel a, yet the chatter is looked for on b, the handle they name.
    ASSERT_EQ(Ask("CFB\r"), ":");
    ASSERT_EQ(Ask("EI ,0,1\r"), ":");
    SimBehaviour behaviour;
    behaviour.ChatterIntervalMs = 100;
    controller.SetBehaviour(behaviour);
    output.sent.clear();
    // 250 ms hold the turns at about 0, 100 and 200 ms, and end before a fourth.
    Advance(250);
    std::vector<std::string> messages;
    std::vector<std::string> interrupts;
    for (const Output& sent : output.sent) {
        if (!sent.Unsolicited || sent.Channel != b) continue;
        if (sent.Kind == UnsolicitedKind::Message) messages.push_back(sent.Bytes);
        if (sent.Kind == UnsolicitedKind::Interrupt) interrupts.push_back(sent.Bytes);
    }
    ASSERT_EQ(messages.size(), 3u);  // at the start, 100 ms and 200 ms later
    EXPECT_EQ(messages[0], "chatter 0\r\n");
    EXPECT_EQ(messages[2], "chatter 2\r\n");
    ASSERT_EQ(interrupts.size(), 3u);
    for (std::size_t turn = 0; turn < interrupts.size(); ++turn)
        EXPECT_EQ(interrupts[turn], std::string("\x01", 1) + char(ChatterInterrupt(turn)));
    EXPECT_NE(ChatterInterrupt(0), ChatterInterrupt(1));
}

TEST(TerminalSwitches, SlowAndChatterAreParsedAndBadValuesRefused)
{
    SimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(
        {"--eth", "127.0.0.2", "--slow", "BX=2000", "--slow", "LS=5", "--chatter", "250"}, options,
        error))
        << error;
    // A repeated --slow adds an entry and keeps the earlier one.
    EXPECT_EQ(options.Behaviour.SlowCommands,
              (std::map<std::string, std::uint32_t>{{"BX", 2000}, {"LS", 5}}));
    EXPECT_EQ(options.Behaviour.ChatterIntervalMs, 250u);

    // The type is spelled out in the first row so that the list's element type can be deduced; the
    // rows below follow it.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--slow", "BX"},
                                                {"--slow", "=5"},
                                                {"--slow", "BX=x"},
                                                {"--chatter", "0"},
                                                {"--chatter", "-4"}}) {
        SimOptions refused;
        std::vector<std::string> args = {"--eth", "127.0.0.2"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_FALSE(ParseSimOptions(args, refused, error)) << bad[1];
    }
}

}  // namespace

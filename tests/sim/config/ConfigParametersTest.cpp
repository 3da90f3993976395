// The simulator's configuration parameters, identification and burns, as the Configuration tool
// meets them: each item's get and set forms from our utility.xml, per axis, plane, channel and
// system-wide; items the model's table leaves out; the commands other families keep.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "sim/Controller.h"

using namespace ctlsim;

namespace {

class Replies : public SimOutput
{
public:
    void SendReply(ChannelId, ViaTag, const std::string& bytes) override { text += bytes; }
    void SendUnsolicited(ChannelId, UnsolicitedKind, const std::string&) override {}
    void CloseChannel(ChannelId) override {}
    void Wake() override {}
    std::string text;
};

ControllerIdentity IdentityOf(const std::string& model, const std::string& version = {})
{
    ControllerIdentity identity = ControllerIdentity::Default();
    if (!version.empty()) identity.Version = version;
    ControllerIdentity::FromModelName(model, kDefaultSerialNumber, identity);
    return identity;
}

// One controller on a clock the test moves, one peer.
class Session
{
public:
    explicit Session(const ControllerIdentity& identity = ControllerIdentity::Default(),
                     const SimBehaviour& behaviour = SimBehaviour())
        : controller(identity, [this] { return now; })
    {
        controller.SetBehaviour(behaviour);
        controller.SetOutput(&output);
        peer = controller.OpenChannel(ChannelKind::Stream);
    }
    // The reply within the same tick.
    std::string Send(const std::string& command)
    {
        output.text.clear();
        controller.Receive(peer, kViaCommandPort, command + "\r");
        return output.text;
    }
    void Advance(std::uint64_t ms)
    {
        for (std::uint64_t i = 0; i < ms; ++i) {
            ++now;
            controller.Poll();
        }
    }

    std::uint64_t now = 1000;
    Replies output;
    Controller controller;
    ChannelId peer = kNoChannel;
};

struct RoundTrip {
    const char* Set;
    const char* Get;
    const char* Answer;
};

TEST(ConfigParametersTest, WhatAnItemsSetFormStoresItsGetFormAnswers)
{
    const RoundTrip cases[] = {
        {"ERB=250", "ERB=?", " 250.0000\r\n:"},  // axis, kept by the store
        {"KPB=12.5", "KPB=?", " 12.5000\r\n:"},  // axis, kept by the servo model
        {"MTC=-2", "MTC=?", "-2.0000\r\n:"},     // another axis than the first
        {"GAA=B", "GAA=?", "B\r\n:"},            // a letter value
        {"OED=1", "OED=?", " 1.0000\r\n:"},
        {"VST=40000", "VST=?", " 40000.0000\r\n:"},  // the second plane
        {"IA 10,1,2,3", "MG_IA", "10,1,2,3\r\n:"},   // system-wide, text
        {"DH 1", "MG_DH", " 1.0000\r\n:"},           // accepted before, now kept
        {"SS 1,2,3,4,5", "MG_SS", "1,2,3,4,5\r\n:"},
        {"OP ,,1", "MG_OP2", " 1.0000\r\n:"},  // channel 2 as two commas
        {"HT3=7", "MG_HT3", " 7.0000\r\n:"},   // channel in the form
        {"AQ ,5", "MG_AQ1", " 5.0000\r\n:"},
        {"VF 8.2", "MG_VF", " 8.20\r\n:"},  // the number formats as numbers
    };
    for (const RoundTrip& trip : cases) {
        Session session;
        EXPECT_EQ(session.Send(trip.Set), ":") << trip.Set;
        EXPECT_EQ(session.Send(trip.Get), trip.Answer) << trip.Get;
    }
}

TEST(ConfigParametersTest, ChannelsAndAxesKeepTheirOwnValues)
{
    Session session;
    session.Send("ERA=1");
    session.Send("OP 4");
    EXPECT_EQ(session.Send("ERB=?"), " 0.0000\r\n:");
    EXPECT_EQ(session.Send("MG_OP1"), " 0.0000\r\n:");
    EXPECT_EQ(session.Send("MG_OP0"), " 4.0000\r\n:");
    // The "?" array's query names its last channel.
    EXPECT_EQ(session.Send("MG_HN"), " 3.0000\r\n:");
    // A set form with '?' or nothing to write is refused and changes nothing.
    EXPECT_EQ(session.Send("ERA=?1"), "?");
    EXPECT_EQ(session.Send("ERA=?"), " 1.0000\r\n:");
}

TEST(ConfigParametersTest, ThePlanesFirstLetterIsTheVectorMotionsOwn)
{
    Session session;
    EXPECT_EQ(session.Send("VSS=20000"), ":");
    EXPECT_EQ(session.controller.GetState().Plane.Speed, 20000);
    EXPECT_EQ(session.Send("VS 30000"), ":");
    EXPECT_EQ(session.Send("VSS=?"), " 30000.0000\r\n:");
}

TEST(ConfigParametersTest, BrushlessAxesAreExactlyTheLettersGiven)
{
    Session session;
    EXPECT_EQ(session.Send("BA AC"), ":");
    EXPECT_EQ(session.Send("MG_BAA") + session.Send("MG_BAB") + session.Send("MG_BAC"),
              " 1.0000\r\n: 0.0000\r\n: 1.0000\r\n:");
    EXPECT_EQ(session.Send("BA "), ":");  // nothing given: as they were
    EXPECT_EQ(session.Send("MG_BAC"), " 1.0000\r\n:");
    EXPECT_EQ(session.Send("BA N"), ":");
    EXPECT_EQ(session.Send("MG_BAA") + session.Send("MG_BAC"), " 0.0000\r\n: 0.0000\r\n:");
    EXPECT_EQ(session.Send("BA AZ"), "?");
}

TEST(ConfigParametersTest, ItemsTheModelsTableLeavesOutAreRefused)
{
    struct Case {
        const char* Model;
        const char* Version;
        const char* Command;
        bool Answered;
    };
    const Case cases[] = {
        {"VXR7040", "", "AFA=?", false},  // analog feedback: remote I/O only
        {"ZEB-R100", "", "AFA=?", true},
        {"ZEB-R100", "", "ERA=?", false},  // no servo rows there
        {"VXR7040", "", "KSA=?", false},   // a row that needs "cer" in the revision
        {"VXR7040", "1.0c cer", "KSA=?", true},
        {"VXR7040", "", "SIB=?", false},  // and one that needs a 'C'
        {"VXR7040", "1.0c", "SIB=1,2,3,4,5,6", true},
        {"VXR4080", "", "CEN=?", true},  // the imaginary axis
        {"VXR7040", "", "CEN=?", false},
    };
    for (const Case& c : cases) {
        Session session(IdentityOf(c.Model, c.Version));
        const std::string reply = session.Send(c.Command);
        EXPECT_EQ(reply != "?", c.Answered) << c.Model << " " << c.Command << ": " << reply;
    }
}

TEST(ConfigParametersTest, VariablesStillTakeNamesTheItemsDoNotUse)
{
    Session session;
    EXPECT_EQ(session.Send("speed= 5"), ":");
    EXPECT_EQ(session.Send("MG speed"), " 5.0000\r\n:");
    EXPECT_EQ(session.Send("MG_TM"), " 1000.0000\r\n:");
    EXPECT_EQ(session.Send("MG_BN"), " 12345\r\n:");
}

TEST(ConfigParametersTest, IdentificationLines)
{
    Session general;
    const std::string lines = general.Send("ID");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.substr(lines.size() - 3), "\r\n:");
    const std::string body = lines.substr(0, lines.size() - 3);
    EXPECT_GE(std::count(body.begin(), body.end(), '\n'), 3);
    EXPECT_EQ(body.find_first_of(":?>"), std::string::npos) << body;
    EXPECT_EQ(body.find("analog inputs"), std::string::npos);

    Session remote(IdentityOf("ZEB-Q400"));
    EXPECT_NE(remote.Send("ID").find("analog inputs = 12 bits range 0 to 5\r\n:"),
              std::string::npos);
}

TEST(ConfigParametersTest, BurnsAnswerAfterTheirTimeUnlessRefused)
{
    SimBehaviour behaviour;
    behaviour.BurnTimeMs = 50;
    for (const char* burn : {"BN", "BP", "BV"}) {
        Session session(ControllerIdentity::Default(), behaviour);
        EXPECT_EQ(session.Send(burn), "") << burn;
        session.Advance(49);
        EXPECT_EQ(session.output.text, "") << burn;
        session.Advance(1);
        EXPECT_EQ(session.output.text, ":") << burn;
    }
    // By default a burn is answered at once.
    Session instant(ControllerIdentity::Default(), SimBehaviour{});
    EXPECT_EQ(instant.Send("BN"), ":");
    behaviour.RefusedCommands.insert("BN");
    Session refusing(ControllerIdentity::Default(), behaviour);
    EXPECT_EQ(refusing.Send("BN"), "?");
}

}  // namespace

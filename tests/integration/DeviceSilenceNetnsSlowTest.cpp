// Controllers that go quiet behind idle UDP connections. Nothing on UDP tells the service that a
// controller has gone, so once it has heard nothing for two keep-alive periods it asks the
// controller with an empty command, and two unanswered probes end the connection as a broken
// link does. This takes the service's real timing, so the controllers of the table share one
// run of about a minute.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "device/LinkSilenceWatch.h"
#include "support/service/ServiceFixture.h"

using namespace simservice;

namespace {

using Clock = std::chrono::steady_clock;

// The probe, then its second, then the reaction of the session; room for a busy machine.
constexpr int kEndWaitMs = LinkSilenceWatch::kSilenceBeforeProbeMs + 20000;
// After a probe was answered, a second unanswered one would have ended the link within this.
constexpr int kAfterProbeQuietMs = 3000;
constexpr int kEventWaitMs = 5000;
constexpr int kEventPollMs = 100;

enum class Quiet {
    No,
    Muted,
    Stopped
};

// One idle controller of the run, on an address of its own.
struct SilenceCase {
    const char* Name;
    const char* Address;
    Quiet How;
};

const SilenceCase kCases[] = {
    {"answering", "127.0.0.2", Quiet::No},
    // Still takes what it is sent, so both probes reach it.
    {"muted", "127.0.0.3", Quiet::Muted},
    {"stopped", "127.0.0.4", Quiet::Stopped},
};

// A simulated controller and the client attached to it over UDP.
struct IdleController {
    explicit IdleController(const SilenceCase& row) : Case(row)
    {
        ctlsim::EthernetConfig config;
        config.Address = row.Address;
        Ethernet = std::make_unique<ctlsim::EthernetFrontEnd>(Controller, config);
    }

    std::size_t ProbesSeen()
    {
        std::size_t probes = 0;
        for (const ctlsim::TranscriptEntry& entry : Controller.Received().Entries())
            probes += entry.Bytes == "\r" ? 1 : 0;
        return probes;
    }

    void GoQuiet()
    {
        if (Case.How == Quiet::Muted) {
            ctlsim::SimBehaviour behaviour = Controller.GetBehaviour();
            behaviour.Mute = true;
            Controller.SetBehaviour(behaviour);
        } else if (Case.How == Quiet::Stopped) {
            Ethernet->Stop();
        }
    }

    const SilenceCase& Case;
    ctlsim::Controller Controller;
    std::unique_ptr<ctlsim::EthernetFrontEnd> Ethernet;
    std::unique_ptr<binclient::BinaryClient> Client;
    std::size_t ProbesBefore = 0;
};

class DeviceSilenceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::InPrivateNetwork()) return;
        ctlsim::RaiseDescriptorLimit(kDescriptorLimit);
        for (const SilenceCase& row : kCases) {
            controllers_.push_back(std::make_unique<IdleController>(row));
            std::string error;
            ASSERT_TRUE(controllers_.back()->Ethernet->Start(error)) << error;
        }
        StartService();
        started_ = true;
    }
    void TearDown() override
    {
        if (started_) StopService();
        for (auto& controller : controllers_)
            controller->Ethernet->Stop();
    }

    std::vector<std::unique_ptr<IdleController>> controllers_;
    bool started_ = false;
};

TEST_F(DeviceSilenceTest, OnlyTheControllersThatFallSilentEndTheirConnections)
{
    REQUIRE_PRIVATE_NETWORK();
    for (auto& controller : controllers_) {
        controller->Client = OpenClient(std::string("eth:udp:") + controller->Case.Address + ":23");
        controller->ProbesBefore = controller->ProbesSeen();
    }
    const Clock::time_point silent = Clock::now();
    for (auto& controller : controllers_)
        controller->GoQuiet();

    // The end events first, each timed as it comes; then what follows them.
    std::vector<binclient::Event> ends(controllers_.size());
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        IdleController& controller = *controllers_[i];
        if (controller.Case.How == Quiet::No) continue;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - silent);
        ASSERT_TRUE(controller.Client->WaitEvent(tervo::EVT_DEVICE_DISCONNECTED, ends[i],
                                                 kEndWaitMs - static_cast<int>(waited.count())))
            << controller.Case.Name;
        std::printf(
            "[ measured ] %s: the connection ended %.1f s after the controller fell silent\n",
            controller.Case.Name, std::chrono::duration<double>(Clock::now() - silent).count());
    }
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        IdleController& controller = *controllers_[i];
        if (controller.Case.How == Quiet::No) continue;
        SCOPED_TRACE(controller.Case.Name);
        EXPECT_EQ(ends[i].Packet.Error, tervo::ERR_TIMEOUT);
        EXPECT_EQ(ends[i].Data,
                  std::string("Device communication terminated unexpectly with error -201") +
                      std::string(1, '\0'));
        if (controller.Case.How == Quiet::Muted) {
            EXPECT_EQ(controller.ProbesSeen() - controller.ProbesBefore,
                      static_cast<std::size_t>(LinkSilenceWatch::kUnansweredProbesToEnd));
        }
        // A binary session ends with its device connection.
        EXPECT_TRUE(controller.Client->ClosedByService(kEventWaitMs));
    }

    // The one that answers was probed as well, and its answer kept the link: no second probe,
    // no end, and the prompt went to no client.
    IdleController& answering = *controllers_.front();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return answering.ProbesSeen() > answering.ProbesBefore; }, kEndWaitMs));
    binclient::Event event;
    EXPECT_FALSE(
        answering.Client->WaitEvent(tervo::EVT_DEVICE_DISCONNECTED, event, kAfterProbeQuietMs));
    EXPECT_EQ(answering.ProbesSeen(), answering.ProbesBefore + 1);
    EXPECT_FALSE(answering.Client->WaitEvent(tervo::EVT_UNEXPECTED_REPLY, event, kEventPollMs));
    EXPECT_EQ(answering.Client->Command("MG 1\r").Data, " 1\r\n:");
    // The ended connections left the registry; the answering one is all that is left.
    EXPECT_TRUE(testsupport::WaitFor(
        [] { return Globals()->ConnectionRegistry().GetConnectionCount() == 1; }, kAnswerWaitMs));
}

}  // namespace

// The simulator's command interpreter: whatever the service (or anyone) sends a controller.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/Controller.h"
#include "sim/SimModel.h"

namespace {

// Controller time each input gets after its commands.
constexpr int kPolledMs = 20;

// What the controller takes from the data files is the same for every input: read once.
const ctlsim::SimModel& DefaultModel()
{
    static const ctlsim::SimModel model =
        ctlsim::SimModel::Load(ctlsim::ControllerIdentity::Default());
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DefaultModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh controller each time: a reset or a dropped link must not silence later inputs.
    // Its clock moves on by hand, so that programs, moves and recordings the input starts run
    // for a few samples.
    std::uint64_t now = 0;
    ctlsim::Controller controller(ctlsim::ControllerIdentity::Default(), DefaultModel(),
                                  [&now] { return now; });
    const ctlsim::ChannelId channel = controller.OpenChannel(ctlsim::ChannelKind::Stream);
    if (channel == ctlsim::kNoChannel) return 0;
    controller.Receive(channel, ctlsim::kViaCommandPort,
                       std::string(reinterpret_cast<const char*>(data), size));
    for (int ms = 0; ms < kPolledMs; ++ms) {
        ++now;
        controller.Poll();
    }
    return 0;
}

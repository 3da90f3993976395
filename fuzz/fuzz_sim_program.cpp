// The simulator's program loader and thread 0: any bytes stored as the program (as "--program"
// stores a file), started with "XQ" and run for a while in controller time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/Controller.h"
#include "sim/SimModel.h"
#include "sim/SimOptions.h"

namespace {

constexpr int kPolledMs = 50;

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
    std::uint64_t now = 0;
    ctlsim::Controller controller(ctlsim::ControllerIdentity::Default(), DefaultModel(),
                                  [&now] { return now; });
    const ctlsim::ChannelId channel = controller.OpenChannel(ctlsim::ChannelKind::Stream);
    if (channel == ctlsim::kNoChannel) return 0;
    controller.Transfers().SetProgram(
        ctlsim::StoredProgramText(std::string(reinterpret_cast<const char*>(data), size)));
    controller.Receive(channel, ctlsim::kViaCommandPort, "SHA;XQ\r");
    for (int ms = 0; ms < kPolledMs; ++ms) {
        ++now;
        controller.Poll();
    }
    controller.Receive(channel, ctlsim::kViaCommandPort, "LV;LL;LA;ST\r");
    return 0;
}

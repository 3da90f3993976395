// The simulator's command interpreter: whatever the service (or anyone) sends a controller.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/Controller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh controller each time: a reset or a dropped link must not silence later inputs.
    ctlsim::Controller controller;
    const ctlsim::ChannelId channel = controller.OpenChannel(ctlsim::ChannelKind::Stream);
    if (channel == ctlsim::kNoChannel) return 0;
    controller.Receive(channel, ctlsim::kViaCommandPort,
                       std::string(reinterpret_cast<const char*>(data), size));
    controller.Poll();
    return 0;
}

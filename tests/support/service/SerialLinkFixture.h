#pragma once
// A serial controller for the end-to-end tests: the simulator holds the master of a
// pseudo-terminal pair, the device-name folder has COM7 -> the slave, and the real service runs
// in-process. The fixture keeps a slave descriptor of its own open for the whole test, so the
// line lives exactly as long as the simulator's end.

#include <fcntl.h>

#include "support/service/LocalLinkFixture.h"
#include "sim/Controller.h"
#include "sim/SerialFrontEnd.h"

namespace locallink {

constexpr const char* kSerialDevice = "ser:COM7:115200";

class SerialLinkFixture : public LocalLinkFixture
{
protected:
    void SetUp() override
    {
        LocalLinkFixture::SetUp();
        if (folder.empty()) return;
        std::string error;
        ASSERT_TRUE(line.Start(error)) << error;
        slave = open(line.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        fs::create_symlink(line.PortPath(), folder / "COM7");
        StartService();
    }
    void TearDown() override
    {
        LocalLinkFixture::TearDown();
        line.Stop();
        if (slave >= 0) close(slave);
    }

    // The bytes the controller received once they end with `tail`: the last ones written
    // before an answer may still be on their way when the answer arrives.
    std::string ReceivedEndingWith(const std::string& tail)
    {
        controller.Received().WaitForBytes(tail, kAnswerWaitMs);
        return controller.Received().Bytes();
    }

    ctlsim::Controller controller;
    ctlsim::SerialFrontEnd line{controller};
    int slave = -1;  // the test's own descriptor of the slave
};

}  // namespace locallink

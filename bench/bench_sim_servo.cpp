// How fast the simulator steps its controller: samples a wall second with eight axes under
// closed-loop control, a program running and four traces recording, at TM 1000 and TM 250, and
// the statements a wall second its interpreter runs. Prints the time scale each allows
// ("--time-scale"); the target is at least 50 at TM 1000 on one core.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/Controller.h"
#include "sim/SimModel.h"

namespace {

constexpr int kAxes = 8;
constexpr int kControllerSeconds = 20;

struct Run {
    double SamplesPerSecond = 0;
    double StatementsPerSecond = 0;
};

class Quiet : public ctlsim::SimOutput
{
public:
    void SendReply(ctlsim::ChannelId, ctlsim::ViaTag, const std::string&) override {}
    void SendUnsolicited(ctlsim::ChannelId, ctlsim::UnsolicitedKind, const std::string&) override {}
    void CloseChannel(ctlsim::ChannelId) override {}
    void Wake() override {}
};

Run Measure(int tmMicroseconds, bool servoLoad)
{
    ctlsim::SimModel model = ctlsim::SimModel::Load(ctlsim::ControllerIdentity::Default());
    model.MaxAxis = kAxes;
    std::uint64_t now = 0;
    ctlsim::Controller controller(ctlsim::ControllerIdentity::Default(), model,
                                  [&now] { return now; });
    Quiet quiet;
    controller.SetOutput(&quiet);
    controller.SetPowerUpSampleTimeNs(static_cast<std::uint64_t>(tmMicroseconds) * 1000);
    const ctlsim::ChannelId peer = controller.OpenChannel(ctlsim::ChannelKind::Stream);
    controller.Transfers().SetProgram("n=0\r#L;n=n+1;JP#L\r");
    if (servoLoad) {
        controller.Receive(peer, ctlsim::kViaCommandPort,
                           "SH;JG 1000,2000,3000,4000,5000,6000,7000,8000;BG ABCDEFGH\r"
                           "DM A_[4000],B_[4000],C_[4000],D_[4000]\r"
                           "RA A_[],B_[],C_[],D_[];RD _TPA,_TEB,_TTC,_RPD;RC 1,4000\r");
    }
    controller.Receive(peer, ctlsim::kViaCommandPort, "XQ\r");
    const auto start = std::chrono::steady_clock::now();
    for (int ms = 0; ms < kControllerSeconds * 1000; ++ms) {
        ++now;
        controller.Poll();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Run run;
    run.SamplesPerSecond = static_cast<double>(controller.SampleCount()) / wall;
    double iterations = 0;
    controller.Transfers().Variables().Get("n", iterations);
    // Three statements an iteration: the label, the sum and the jump.
    run.StatementsPerSecond = iterations * 3 / wall;
    return run;
}

}  // namespace

int main()
{
    for (int tm : {1000, 250}) {
        const Run run = Measure(tm, true);
        const double realTime = 1024.0 * 1000.0 / tm;
        std::printf(
            "TM %4d: %10.0f samples/s with 8 axes, a program and 4 traces: time scale %.1f\n", tm,
            run.SamplesPerSecond, run.SamplesPerSecond / realTime);
    }
    const Run interpreter = Measure(1000, false);
    std::printf("interpreter: %.0f statements/s\n", interpreter.StatementsPerSecond);
    return 0;
}

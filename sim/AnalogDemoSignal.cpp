/*
 * Turns a channel number and a time into one sample of a fixed waveform: the channel picks shape
 * and frequency, the time gives the phase. No state is kept, so equal arguments give equal
 * samples.
 */
#include "sim/AnalogDemoSignal.h"

#include <cmath>

namespace ctlsim {

namespace {

constexpr int kShapeCount = 4;
constexpr double kBaseFrequencyHz = 1.0;
// Each further group of four inputs runs a quarter cycle a second slower, never below the slowest.
constexpr double kFrequencyStepHz = 0.25;
constexpr double kSlowestFrequencyHz = 0.25;
constexpr double kMsPerSecond = 1000.0;
constexpr double kTwoPi = 6.283185307179586;

// The shape's value at phase (0 <= phase < 1), -1 .. 1.
double Shape(AnalogDemoShape shape, double phase)
{
    switch (shape) {
    case AnalogDemoShape::Sine:
        return std::sin(kTwoPi * phase);
    case AnalogDemoShape::Triangle:
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    case AnalogDemoShape::Square:
        return phase < 0.5 ? 1.0 : -1.0;
    case AnalogDemoShape::Sawtooth:
        return 2.0 * phase - 1.0;
    }
    return 0.0;
}

}  // namespace

AnalogDemoShape AnalogDemoShapeOf(int channel)
{
    const int index = channel < 0 ? 0 : channel % kShapeCount;
    return static_cast<AnalogDemoShape>(index);
}

double AnalogDemoFrequency(int channel)
{
    const int group = channel < 0 ? 0 : channel / kShapeCount;
    // Channel 9 is in group 2 and runs at 0.5 Hz; from channel 12 on, the floor of 0.25 Hz holds.
    const double frequency = kBaseFrequencyHz - kFrequencyStepHz * group;
    return frequency < kSlowestFrequencyHz ? kSlowestFrequencyHz : frequency;
}

std::int32_t AnalogDemoValue(int channel, std::uint32_t timeMs, bool unsignedWord)
{
    // Channel 5 at 500 ms runs at 0.75 Hz: 0.375 cycles, where the triangle stands at 0.5, so the
    // value is 12000, or 44768 unsigned.
    const double cycles = timeMs / kMsPerSecond * AnalogDemoFrequency(channel);
    const double phase = cycles - std::floor(cycles);
    const auto value = static_cast<std::int32_t>(
        std::lround(kAnalogDemoPeak * Shape(AnalogDemoShapeOf(channel), phase)));
    return unsignedWord ? value + kAnalogUnsignedZero : value;
}

}  // namespace ctlsim

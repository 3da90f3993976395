#pragma once
// What the simulated controller's analog inputs show by default, so that the Scope has
// something to draw: each input carries a waveform of its own (sine, triangle, square and
// sawtooth in turn, the later inputs slower), in raw counts of the record's 16-bit analog words.
#include <cstdint>

namespace ctlsim {

// The shapes in the order the inputs take them.
enum class AnalogDemoShape {
    Sine,
    Triangle,
    Square,
    Sawtooth
};

// Peak of every waveform in counts, about three quarters of a signed 16-bit word.
constexpr std::int32_t kAnalogDemoPeak = 24000;
// Mid-scale of an unsigned analog word: unsigned inputs swing around it.
constexpr std::int32_t kAnalogUnsignedZero = 32768;

AnalogDemoShape AnalogDemoShapeOf(int channel);
// Cycles per second of the channel's waveform.
double AnalogDemoFrequency(int channel);
// The channel's value at timeMs of the controller's clock: -peak .. +peak around 0 for a signed
// word, around mid-scale for an unsigned one.
std::int32_t AnalogDemoValue(int channel, std::uint32_t timeMs, bool unsignedWord);

}  // namespace ctlsim

#pragma once
// One real axis of the controller: its settings (gains, limits, profile), the profiler that moves
// the reference, the digital filter that drives the motor, and the plant that answers with
// motion. Stepped once a servo sample.
//
// Units: positions in counts, the output in raw units (32767 = 10 V), speeds in counts a second.

#include <cstdint>

namespace ctlsim {

// Raw output units a volt.
constexpr double kOutputPerVolt = 3276.7;

// The motor and its load, as the simulator's switches set them.
struct AxisPlant {
    double Gain = 1.0e6;         // counts/s² a volt
    double Friction = 0.05;      // volts the output must pass to move the axis
    double Viscous = 0.0;        // 1/s: deceleration a count/s of speed
    bool Frozen = false;         // the axis never moves
    bool ReverseOffset = false;  // the open-loop offset acts reversed
};

enum class ProfileMode {
    Idle,
    Jog,       // towards the jog speed, until stopped
    Position,  // a trapezoid to Target
    Vector,    // the plane moves it
};

// Gains, limits and the other settings an axis keeps; the tuner reads and writes them by name.
struct AxisSettings {
    double KP = 6, KD = 64, KI = 0;
    double IL = 9.9982, TL = 9.9982, TK = 0;
    double NF = 0, NB = 0, NZ = 0, PL = 0;
    double IT = 1, FA = 0, FV = 0;
    double ZP = 0, ZN = 0, DS = 0, DB = 0, CP = 0, CT = 0, FC = 0, FN = 0;
    double K1 = 0, K2 = 0, K3 = 0;
    double AC = 256000, DC = 256000, SP = 25600, JG = 0;
    double PR = 0;  // the last relative distance
    double OF = 0;  // the open-loop offset, volts
};

struct ServoAxis {
    AxisSettings Settings;
    bool MotorOff = true;
    bool JogSelected = false;  // "JG" came after the last "PR": "BG" jogs

    // Profiler
    ProfileMode Mode = ProfileMode::Idle;
    bool Stopping = false;    // decelerating to a stop ("ST")
    double Reference = 0;     // RP, counts (kept fractional)
    double ProfileSpeed = 0;  // signed counts/s of the reference
    double Target = 0;        // the end of a move
    double JogSpeed = 0;      // the speed a jog runs towards

    // Filter
    double Integral = 0;
    double LastError = 0;
    double PendingOutput = 0;  // computed this sample, applied the next
    double Output = 0;         // applied now (TT), raw units

    // Plant
    double Position = 0;  // counts
    double Velocity = 0;  // counts/s

    std::int32_t TellPosition() const;  // TP
    double Error() const;               // TE = RP - TP
    bool Moving() const { return Mode != ProfileMode::Idle; }

    // Starts the move set up by PR/JG/IP; false when the axis is moving already.
    bool BeginJog();
    bool BeginMove(double distance);
    // "IP": adds to a move or a jog at speed 0 at once, else begins a move.
    void Increment(double distance);
    void Stop();
    // "DP": the position and the reference both become value, with the servo on as well (no
    // error is left); the axis holds where it is.
    void DefinePosition(double value);
    // "SH" and "MO".
    void ServoHere();
    void MotorOffNow();

    // One servo sample of dt seconds: profiler, filter, plant.
    void Step(double dt, const AxisPlant& plant);

private:
    void StepProfile(double dt);
    void StepFilter();
    void StepPlant(double dt, const AxisPlant& plant);
};

}  // namespace ctlsim

#include "sim/motion/ServoAxis.h"

#include <algorithm>
#include <cmath>

namespace ctlsim {

namespace {

double Sign(double value)
{
    return value > 0 ? 1.0 : value < 0 ? -1.0 : 0.0;
}

// Moves speed towards target by at most step.
double Approach(double speed, double target, double step)
{
    if (speed < target) return std::min(speed + step, target);
    return std::max(speed - step, target);
}

}  // namespace

std::int32_t ServoAxis::TellPosition() const
{
    return static_cast<std::int32_t>(std::lround(Position));
}

double ServoAxis::Error() const
{
    return std::round(Reference) - TellPosition();
}

bool ServoAxis::BeginJog()
{
    if (Moving()) return false;
    Mode = ProfileMode::Jog;
    Stopping = false;
    ProfileSpeed = 0;
    JogSpeed = Settings.JG;
    return true;
}

bool ServoAxis::BeginMove(double distance)
{
    if (Moving()) return false;
    Mode = ProfileMode::Position;
    Stopping = false;
    ProfileSpeed = 0;
    Target = std::round(Reference) + distance;
    return true;
}

void ServoAxis::Increment(double distance)
{
    if (Mode == ProfileMode::Jog && JogSpeed == 0 && ProfileSpeed == 0) {
        Reference += distance;
        return;
    }
    if (Mode == ProfileMode::Position) {
        Target += distance;
        return;
    }
    if (!Moving()) BeginMove(distance);
}

void ServoAxis::Stop()
{
    if (Moving()) Stopping = true;
}

void ServoAxis::DefinePosition(double value)
{
    // An error left from a move that had not settled must not survive as an offset of the
    // reference: the reference would not be the value, and would jump at the next "DP". The
    // filter starts afresh, as at "SH": the error that went away gives no derivative kick, and
    // its integral sum does not hold the axis off the new position.
    Position = value;
    Reference = value;
    Target = value;
    Integral = 0;
    LastError = 0;
}

void ServoAxis::ServoHere()
{
    MotorOff = false;
    Reference = TellPosition();
    Integral = 0;
    LastError = 0;
}

void ServoAxis::MotorOffNow()
{
    MotorOff = true;
    Mode = ProfileMode::Idle;
    Stopping = false;
    ProfileSpeed = 0;
    PendingOutput = 0;
}

void ServoAxis::Step(double dt, const AxisPlant& plant)
{
    StepProfile(dt);
    // The output computed last sample reaches the motor now (the computation delay).
    Output = PendingOutput;
    StepPlant(dt, plant);
    StepFilter();
}

void ServoAxis::StepProfile(double dt)
{
    if (Mode == ProfileMode::Idle || Mode == ProfileMode::Vector) return;
    if (MotorOff) {
        Mode = ProfileMode::Idle;
        ProfileSpeed = 0;
        return;
    }
    if (Stopping || Mode == ProfileMode::Jog) {
        const double target = Stopping ? 0.0 : JogSpeed;
        const bool slowing =
            std::fabs(target) < std::fabs(ProfileSpeed) || Sign(target) * Sign(ProfileSpeed) < 0;
        ProfileSpeed = Approach(ProfileSpeed, target, (slowing ? Settings.DC : Settings.AC) * dt);
        Reference += ProfileSpeed * dt;
        if (Stopping && ProfileSpeed == 0) {
            Mode = ProfileMode::Idle;
            Stopping = false;
            Reference = std::round(Reference);
        }
        return;
    }
    // A trapezoid: accelerate to SP, and decelerate in time to end on the target.
    const double remaining = Target - Reference;
    const double direction = Sign(remaining);
    double speed = std::fabs(ProfileSpeed);
    const double braking = Settings.DC > 0 ? speed * speed / (2 * Settings.DC) : 0;
    if (braking >= std::fabs(remaining))
        speed = std::max(speed - Settings.DC * dt, Settings.DC * dt);
    else
        speed = std::min(speed + Settings.AC * dt, std::max(Settings.SP, 1.0));
    const double step = speed * dt;
    if (step >= std::fabs(remaining)) {
        Reference = Target;
        ProfileSpeed = 0;
        Mode = ProfileMode::Idle;
        return;
    }
    ProfileSpeed = direction * speed;
    Reference += ProfileSpeed * dt;
}

void ServoAxis::StepFilter()
{
    if (MotorOff) {
        PendingOutput = 0;
        Integral = 0;
        LastError = 0;
        return;
    }
    const double error = Error();
    Integral += error;
    double integralShare = Settings.KI * Integral / 8;
    if (Settings.IL > 0) {
        const double limit = Settings.IL * kOutputPerVolt;
        if (std::fabs(integralShare) > limit) {
            integralShare = Sign(integralShare) * limit;
            // The sum stops growing where its share is limited (no wind-up).
            Integral = Settings.KI != 0 ? integralShare * 8 / Settings.KI : 0;
        }
    }
    double output = Settings.KP * error + Settings.KD * (error - LastError) + integralShare;
    LastError = error;
    output += Settings.OF * kOutputPerVolt;
    const double limit = Settings.TL * kOutputPerVolt;
    PendingOutput = std::clamp(output, -limit, limit);
}

void ServoAxis::StepPlant(double dt, const AxisPlant& plant)
{
    if (plant.Frozen) {
        Velocity = 0;
        return;
    }
    double volts = Output / kOutputPerVolt;
    if (plant.ReverseOffset) volts -= 2 * Settings.OF;
    if (Velocity == 0 && std::fabs(volts) <= plant.Friction) return;
    const double frictionSign = Velocity != 0 ? Sign(Velocity) : Sign(volts);
    const double acceleration =
        plant.Gain * (volts - plant.Friction * frictionSign) - plant.Viscous * Velocity;
    const double next = Velocity + acceleration * dt;
    // Friction stops a slowing axis; it never pushes it backwards.
    Velocity = (Velocity != 0 && Sign(next) != Sign(Velocity) && std::fabs(volts) <= plant.Friction)
                   ? 0
                   : next;
    Position += Velocity * dt;
}

}  // namespace ctlsim

/*
 * Moves one axis along a circle arc by writing its Reference each sample. Begin fixes the centre
 * and puts the axis in Vector mode, in which the axis's own profiler leaves the reference alone.
 * Step then advances the travelled arc length and returns the axis to Idle at the end.
 */
#include "sim/motion/VectorPlane.h"

#include <algorithm>
#include <cmath>

namespace ctlsim {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

}  // namespace

bool VectorPlane::Begin(ServoAxis& axis)
{
    if (!Axis || !HasSegment || Moving || axis.Moving() || axis.MotorOff || Radius <= 0)
        return false;
    // With Reference 1000, Radius 500 and StartAngle 0 the centre is 500, so the arc starts at the
    // present reference without a jump.
    Centre = axis.Reference - Radius * std::cos(StartAngle * kRadiansPerDegree);
    Travelled = 0;
    PathSpeed = 0;
    Moving = true;
    Stopping = false;
    axis.Mode = ProfileMode::Vector;
    return true;
}

void VectorPlane::Step(double dt, ServoAxis& axis)
{
    if (!Moving) return;
    if (axis.MotorOff) {
        Moving = false;
        return;
    }
    const double length = Radius * std::fabs(Sweep) * kRadiansPerDegree;
    const double remaining = length - Travelled;
    // At 25600 counts/s and Decel 256000, stopping takes 1280 counts.
    const double braking = Decel > 0 ? PathSpeed * PathSpeed / (2 * Decel) : 0;
    if (Stopping || braking >= remaining)
        PathSpeed = std::max(PathSpeed - Decel * dt, Stopping ? 0.0 : Decel * dt);
    else
        PathSpeed = std::min(PathSpeed + Accel * dt, Speed);
    Travelled = std::min(Travelled + PathSpeed * dt, length);
    const double direction = Sweep < 0 ? -1.0 : 1.0;
    const double angle = StartAngle + direction * (Travelled / Radius) / kRadiansPerDegree;
    axis.Reference = Centre + Radius * std::cos(angle * kRadiansPerDegree);
    if (Travelled >= length || (Stopping && PathSpeed == 0)) {
        Moving = false;
        Stopping = false;
        HasSegment = false;
        axis.Mode = ProfileMode::Idle;
    }
}

}  // namespace ctlsim

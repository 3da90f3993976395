#pragma once
// The vector plane "S": one real axis and the virtual axis N ("VM A,N"), moving along a circle
// arc ("CR radius,start angle,sweep", degrees) at the vector speed, accelerating and
// decelerating at the vector rates. The start point is where the real axis stands at "BGS"; the
// real axis follows a = centre + r cos(angle).

#include "sim/motion/ServoAxis.h"

namespace ctlsim {

struct VectorPlane {
    char Axis = 0;  // the real axis of the plane, 0 until "VM"
    double Radius = 0;
    double StartAngle = 0;  // degrees
    double Sweep = 0;       // degrees, signed
    bool HasSegment = false;
    double Speed = 25600;   // VS
    double Accel = 256000;  // VA
    double Decel = 256000;  // VD
    bool Moving = false;
    double Travelled = 0;  // along the arc, counts
    double PathSpeed = 0;
    double Centre = 0;

    // Starts the arc on the axis; false without a plane or segment, or while moving.
    bool Begin(ServoAxis& axis);
    void Step(double dt, ServoAxis& axis);
    void Stop() { Stopping = Moving; }
    bool Stopping = false;
};

}  // namespace ctlsim

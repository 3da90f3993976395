#pragma once
// The controller's settings that commands change and a reset restores.

#include <array>
#include <cstdint>

#include "sim/language/ProgramState.h"
#include "sim/motion/Recorder.h"
#include "sim/motion/ServoAxis.h"
#include "sim/motion/VectorPlane.h"

namespace ctlsim {

constexpr int kNoHandle = -1;
// Handles 'A'..'H', numbered 0..7 by the commands that take a number.
constexpr int kHandleCount = 8;
// The axis variables "~a" to "~h".
constexpr int kAxisVariableCount = 8;

struct ControllerState {
    bool Echo = false;                // commands are echoed before their reply
    char MessageHandle = 0;           // 'A'..'H' after "CF<L>"; 0 when messages go nowhere
    int InterruptHandle = kNoHandle;  // 0..7 after "EI ,0,n"
    int InterruptMask = 0;
    int RecordPeriod = 0;                // "DR <period>": samples between records, 0 stops them
    int RecordHandle = kNoHandle;        // "DR,n"
    std::uint64_t NextRecordSample = 0;  // the slot of the next record
    // "TM", the sample-time setting, in nanoseconds (so that 31.25 microseconds is exact): a
    // sample lasts TM / 1024 ms, so TM 1000 gives 1024 samples a second. The sample count runs from SampleBase at SampleBaseMs
    // (the controller's clock) on, and is rebased whenever TM changes.
    std::uint64_t SampleTimeNs = 0;
    std::uint64_t SampleBase = 0;
    std::uint64_t SampleBaseMs = 0;
    int LastError = 0;  // what "TC" reports
    std::uint8_t LastInterrupt = 0;
    // "~a" to "~h": the axis letter each axis variable names, 0 while unset.
    char AxisVariables[kAxisVariableCount] = {};
    // "VF" (variables and most operands) and "PF" (positions): integer digits and decimals;
    // "LZ": leading zeros dropped.
    int ValueDigits = 10;
    int ValueDecimals = 4;
    int PositionDigits = 10;
    int PositionDecimals = 0;
    bool DropLeadingZeros = true;
    ProgramState Program;  // thread 0
    // The real axes 'A'..'H' (as many as the model has are used), the plane and the recorder.
    std::array<ServoAxis, kAxisVariableCount> Axes{};
    VectorPlane Plane;
    Recorder Recording;
};

}  // namespace ctlsim

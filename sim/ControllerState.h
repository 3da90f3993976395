#pragma once
// The controller's settings that commands change and a reset restores.

#include <cstdint>

namespace ctlsim {

constexpr int kNoHandle = -1;
// Handles 'A'..'H', numbered 0..7 by the commands that take a number.
constexpr int kHandleCount = 8;

struct ControllerState {
    bool Echo = false;                // commands are echoed before their reply
    char MessageHandle = 0;           // 'A'..'H' after "CF<L>"; 0 when messages go nowhere
    int InterruptHandle = kNoHandle;  // 0..7 after "EI ,0,n"
    int InterruptMask = 0;
    int RecordPeriod = 0;             // "DR <period>": 0 stops the records
    int RecordHandle = kNoHandle;     // "DR,n"
    std::uint64_t NextRecordMs = 0;
    std::uint16_t RecordCounter = 0;
    int LastError = 0;                // what "TC" reports
    std::uint8_t LastInterrupt = 0;
};

}  // namespace ctlsim

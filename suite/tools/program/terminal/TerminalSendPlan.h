#pragma once

#include "settings/ToolSettings.h"

#include <QString>

// How the Terminal sends one command line: refused locally, as an ordinary command in one of
// the client's three modes, as a long command with its own wait, or as a reset. Only the start
// of the whole line decides ("TP;ED" is sent, "ED;TP" refused), case-sensitively.
struct TerminalSendPlan {
    enum Road {
        Refused,      // answered with refusal; nothing sent
        Ordinary,     // SendCommand with mode, wait kOrdinaryWaitMs
        Long,         // SendRaw 'B' with waitMs, time-out timeoutMs
        Reset,        // SendRaw 'L'; the window counts as not connected from before the send
        MasterReset,  // SendRaw 'M'
    };

    static constexpr int kOrdinaryWaitMs = 500;
    static constexpr int kResetWaitMs = 4000;
    static constexpr int kResetTimeoutMs = 10000;
    // A long command's controller wait is kept in this range (the client carries the time-out,
    // three waits, as a signed 16-bit count and the wait as an unsigned one).
    static constexpr int kMinLongWaitMs = 100;
    static constexpr int kMaxLongWaitMs = 10000;
    static constexpr int kLongTimeoutFactor = 3;

    Road road = Ordinary;
    QString refusal;
    int mode = 0;  // CTervoClient::CommandMode
    int waitMs = kOrdinaryWaitMs;
    int timeoutMs = 0;
    bool errorQuery = false;  // exactly "TC1\r": never followed by another automatic "TC1"

    static TerminalSendPlan For(const QString& command, const ToolSettings& settings);
};

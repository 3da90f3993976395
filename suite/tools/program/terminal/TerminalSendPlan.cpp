/*
 * Sorts a command line by its first letters into a plan for sending it. The refusals are looked up
 * first and end the search; otherwise a mode or a wait is chosen, and a reset then replaces the
 * wait. Nothing is sent here and no state is kept between calls.
 */
#include "tools/program/terminal/TerminalSendPlan.h"

#include "client/channel/CTervoClient.h"

#include <QtGlobal>

namespace {

struct Refusal {
    const char* prefix;
    const char* text;
};

const Refusal kRefusals[] = {
    {"ED", "Command ED is not supported in Terminal.  Please use Editor.\n"},
    {"QD", "Command QD is not supported in Terminal.  Please use Download Array option.\n"},
    {"QR", "Command QR is not supported in Terminal.\n"},
    {"DL", "Command DL is not supported in Terminal.  Please use Download Program option.\n"},
};

bool StartsWithAny(const QString& command, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (command.startsWith(QLatin1String(prefix))) return true;
    }
    return false;
}

// Ctrl+R, Ctrl+S, carriage return.
const QString kMasterReset = QStringLiteral("\x12\x13\r");

}  // namespace

TerminalSendPlan TerminalSendPlan::For(const QString& command, const ToolSettings& settings)
{
    TerminalSendPlan plan;
    for (const Refusal& refusal : kRefusals) {
        if (command.startsWith(QLatin1String(refusal.prefix))) {
            plan.road = Refused;
            plan.refusal = QLatin1String(refusal.text);
            return plan;
        }
    }

    // A setting of 50 is raised to a wait of 100 ms with a time-out of 300; one of 20000 is cut to
    // 10000 with a time-out of 30000.
    auto makeLong = [&plan](int wait) {
        plan.road = Long;
        plan.waitMs = qBound(kMinLongWaitMs, wait, kMaxLongWaitMs);
        plan.timeoutMs = kLongTimeoutFactor * plan.waitMs;
    };
    if (StartsWithAny(command, {"LS", "UL"})) {
        plan.mode = CTervoClient::MODE_DELAY;
    } else if (StartsWithAny(command, {"QU", "LV", "LA"})) {
        plan.mode = CTervoClient::MODE_DELAY_CHECK;
    } else if (StartsWithAny(command, {"BX", "BZ"})) {
        makeLong(settings.TimeBXTimeout);
    } else if (StartsWithAny(command, {"BN", "BV", "BP"})) {
        makeLong(settings.TimeBurnTimeout);
    } else {
        // The whole line has to match, its return included, so "TC1;MO\r" is not an error query.
        plan.errorQuery = command == QLatin1String("TC1\r");
    }

    // A reset wins over the mode and wait chosen above.
    const bool reset = command.startsWith(QLatin1String("RS"));
    // Ctrl+R Ctrl+S counts as a reset if the return follows at once.
    if (reset || command.startsWith(kMasterReset)) {
        plan.road = reset ? Reset : MasterReset;
        plan.waitMs = kResetWaitMs;
        plan.timeoutMs = kResetTimeoutMs;
    }
    return plan;
}

#pragma once
// Switches that make the controller misbehave on purpose, so tests can reproduce faults.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "sim/PageQueries.h"
#include "sim/RecordFieldOverrides.h"
#include "sim/motion/ServoAxis.h"

namespace ctlsim {

struct SimBehaviour {
    std::uint32_t ReplyDelayMs = 0;         // every reply waits this long before it goes out
    std::uint32_t SplitReplyBytes = 0;      // >0: replies go out in pieces of this many bytes
    std::uint32_t SplitGapMs = 5;           // pause between the pieces of a split reply
    bool Mute = false;                      // commands are taken but never answered
    std::set<std::string> RefusedCommands;  // command names answered with '?'
    std::uint32_t GarbageIntervalMs = 0;    // >0: garbage text on every command channel this often
    std::map<std::string, std::uint32_t> SlowCommands;  // a command whose reply waits this long
    std::uint32_t ChatterIntervalMs = 0;  // >0: a message and an interrupt this often (--chatter)
    // Whole command lines answered with a fixed text ("?": refused), e.g. "MG_TM" -> " 0.0000".
    std::map<std::string, std::string> FixedReplies;
    std::uint32_t DropRecordsEvery = 0;       // >0: every this-many-th data record is not sent
    std::uint32_t DropLinkAfterCommands = 0;  // >0: the link drops after this many commands
    std::string HandleAnswer;  // not empty: what "WH" answers instead of "IH<letter>"
    std::uint32_t BurnTimeMs =
        0;                       // how long "BN", "BP" and "BV" take before their ':' (--burn-time)
    std::uint32_t RebootMs = 0;  // how long "RS" keeps the controller off the link
    std::string MovingAxes;      // axis letters whose "MG_BG" answers 1 (moving)
    bool DemoJog = false;        // the data record's axes move at fixed speeds
    bool Recording = false;      // "_RC" answers 1 (recording) whatever "RC" did (--recording)
    bool AnalogDemo = true;      // the analog inputs carry the Scope's demo signals
    std::array<AxisPlant, 8> Plants{};  // the motor and load of each axis 'A'..'H'
    std::uint32_t TimeScale = 1;        // controller time runs this many times the clock's
    std::uint32_t ProgramLines = 0;     // >0: a download of more lines is refused
    std::uint32_t ProgramColumns = 0;   // >0: a line of this many characters or more is refused
    std::string RefusedProgramText;     // not empty: a program line holding it is refused
    PageQueryVariants PageQueries;      // answers to a connection page's queries
    RecordFieldOverrides RecordFields;  // record fields fixed by hand (--field)
};

// The text sent as garbage output: no terminator, so it can never pass for a reply.
constexpr const char* kGarbageText = "#~garbage~#";

}  // namespace ctlsim

#pragma once
// Runs thread 0 of the stored program, one servo sample at a time: up to kStatementsPerSample
// statements, the flow of the language (IF/ELSE/ENDIF, JP, JS, EN, ZS, WT, AM, comments and
// labels) here, every other statement through the command table. A failed statement jumps to
// "#CMDERR" when the program has it, else it stops the thread ("TC1" and "MG_ED" tell).

#include <cstdint>
#include <string>

#include "sim/ControllerState.h"

namespace ctlsim {

constexpr int kStatementsPerSample = 32;

// What the runner needs of the controller.
class ProgramHost
{
public:
    virtual ~ProgramHost() = default;
    // Runs one statement through the command table; the error, 0 when it succeeded.
    virtual int RunStatement(const std::string& statement) = 0;
    // Evaluates a condition or a wait; false (with the error) when it is not an expression.
    virtual bool Evaluate(const std::string& text, double& value, int& error) = 0;
    // True when the statement assigns or queries a variable ("WTT" waits, "WT=1" assigns).
    virtual bool IsAssignment(const std::string& statement) = 0;
    // True while one of the axes (letters or "~a"; empty: any) or the plane 'S' moves.
    virtual bool AnyMoving(const std::string& axes) = 0;
};

// The servo samples a wait of ms lasts at the sample time (at least the sample it ends in).
std::uint64_t SamplesOfMs(double ms, std::uint64_t sampleTimeNs);

// Runs thread 0 at this sample.
void RunProgramSample(ProgramState& program, std::uint64_t sample, std::uint64_t sampleTimeNs,
                      ProgramHost& host, int& lastError);

// A comment: "'..." , "REM ...", or "NO" not followed by a character of a name ("NOTE=1" is an
// assignment).
bool IsComment(const std::string& statement);

}  // namespace ctlsim

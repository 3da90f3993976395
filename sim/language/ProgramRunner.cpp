/*
 * Steps a parsed program through its statements, a bounded batch per servo sample. Each sample
 * builds a short-lived Thread around the lasting ProgramState, so the position, the return stack
 * and the waits carry over between samples in that state alone. A step fetches a statement, moves
 * the position past it and then runs it, so jumps and returns simply overwrite the position. Flow
 * statements are handled here; the rest goes to the host, which also evaluates expressions and
 * tells whether axes move.
 */
#include "sim/language/ProgramRunner.h"

#include <cctype>
#include <cmath>
#include <memory>

#include "sim/ErrorTable.h"
#include "sim/language/VariableCommands.h"

namespace ctlsim {

namespace {

constexpr const char* kErrorTrap = "#CMDERR";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The keyword alone or followed by something that cannot continue a name.
bool IsKeyword(const std::string& statement, const char* keyword)
{
    const std::size_t length = std::char_traits<char>::length(keyword);
    return StartsWith(statement, keyword) &&
           (statement.size() == length || !IsNameChar(statement[length]));
}

class Thread
{
public:
    Thread(ProgramState& program, std::uint64_t sample, std::uint64_t sampleTimeNs,
           ProgramHost& host)
        : program_(program), running_(program.Code), code_(*running_), sample_(sample),
          sampleTimeNs_(sampleTimeNs), host_(host)
    {}

    // One statement; false when the thread must wait for a later sample or has ended.
    bool Step(int& error)
    {
        if (!Fetch()) {
            program_.Running = false;
            return false;
        }
        const std::string statement = Current();
        const ProgramPosition at = program_.Next;
        // Must come before Run: "JS" saves the position after itself as its return point, and the
        // target of a jump must not be moved on by one.
        Advance();
        error = Run(statement);
        // "XQ" in the program started the stored program anew: that one runs from the next
        // sample (this thread's code stays alive until then through running_).
        if (program_.Code != running_) return false;
        if (error) {
            // The position has already changed by now, so the line comes from the copy taken
            // before Advance.
            program_.ErrorLine = static_cast<int>(at.Line);
            std::size_t trap = 0;
            if (code_.FindLabel(kErrorTrap, trap)) {
                Jump(trap);
            } else {
                program_.Running = false;
                return false;
            }
        }
        return program_.Running && !Waiting();
    }

    // The axes are asked about only once the time wait has passed. A finished axis wait is
    // cleared, so motion that starts later does not hold the thread again.
    bool Waiting()
    {
        if (sample_ < program_.WaitUntilSample) return true;
        if (program_.WaitForAxes.empty()) return false;
        if (host_.AnyMoving(program_.WaitForAxes == "*" ? "" : program_.WaitForAxes)) return true;
        program_.WaitForAxes.clear();
        return false;
    }

private:
    // Skips to the next statement that exists; false past the end of the program.
    bool Fetch()
    {
        while (program_.Next.Line < code_.Lines.size() &&
               program_.Next.Statement >= code_.Lines[program_.Next.Line].size()) {
            ++program_.Next.Line;
            program_.Next.Statement = 0;
        }
        return program_.Next.Line < code_.Lines.size();
    }

    const std::string& Current() const
    {
        return code_.Lines[program_.Next.Line][program_.Next.Statement];
    }

    void Advance() { ++program_.Next.Statement; }

    void Jump(std::size_t line)
    {
        program_.Next.Line = line;
        program_.Next.Statement = 0;
    }

    int Run(const std::string& statement)
    {
        if (statement.empty() || statement[0] == '#' || IsComment(statement)) return ERROR_NONE;
        // These three come before the assignment test because their conditions may contain '='
        // themselves, as in "JP#A,N=1".
        if (StartsWith(statement, "IF")) return If(statement.substr(2));
        if (StartsWith(statement, "JP")) return JumpTo(statement.substr(2), false);
        if (StartsWith(statement, "JS")) return JumpTo(statement.substr(2), true);
        // Then variables, also where a name begins like a keyword ("AMP=1000").
        if (host_.IsAssignment(statement)) return host_.RunStatement(statement);
        // Reaching "ELSE" by running means the true branch has just finished, so its alternative
        // is skipped up to "ENDIF".
        if (IsKeyword(statement, "ELSE")) return SkipBranch(false);
        if (IsKeyword(statement, "ENDIF")) return ERROR_NONE;
        if (StartsWith(statement, "EN")) return End();
        if (StartsWith(statement, "ZS")) {
            program_.Returns.clear();
            return ERROR_NONE;
        }
        // Packed, the argument follows at once: "WTT", "AMS".
        if (StartsWith(statement, "WT")) return Wait(statement.substr(2));
        if (StartsWith(statement, "AM")) return AfterMove(TrimBlanks(statement.substr(2)));
        return host_.RunStatement(statement);
    }

    int If(const std::string& condition)
    {
        double value = 0;
        int error = 0;
        if (!host_.Evaluate(TrimBlanks(condition), value, error)) return error;
        return value != 0 ? ERROR_NONE : SkipBranch(true);
    }

    // Skips to the end of the branch: past the matching ELSE (when elseEnds) or ENDIF.
    int SkipBranch(bool elseEnds)
    {
        // Counts the IFs opened while skipping, so that only the "ELSE" or "ENDIF" of the branch's
        // own IF ends the skip. In "IF0;IF1;ELSE;ENDIF;ELSE" the inner IF makes it 1, the first
        // "ELSE" is passed over, "ENDIF" brings it back to 0 and the second "ELSE" ends the skip.
        int depth = 0;
        while (Fetch()) {
            const std::string& statement = Current();
            Advance();
            if (StartsWith(statement, "IF")) {
                ++depth;
            } else if (IsKeyword(statement, "ENDIF")) {
                if (depth-- == 0) return ERROR_NONE;
            } else if (IsKeyword(statement, "ELSE") && depth == 0 && elseEnds) {
                return ERROR_NONE;
            }
        }
        // Without a matching end the thread stops, and no error is reported.
        program_.Running = false;
        return ERROR_NONE;
    }

    // "JP#L", "JP #L,condition", "JS#L,condition".
    int JumpTo(const std::string& args, bool subroutine)
    {
        std::vector<std::string> parts = SplitArguments(args);
        if (parts.empty() || parts.size() > 2 || parts[0].empty() || parts[0][0] != '#')
            return ERROR_BAD_ARGUMENT;
        std::size_t line = 0;
        // Looked up before the condition is evaluated, so an unknown label is an error even when
        // the condition is 0.
        if (!code_.FindLabel(parts[0], line)) return ERROR_NO_SUCH_LABEL;
        if (parts.size() == 2) {
            double value = 0;
            int error = 0;
            if (!host_.Evaluate(parts[1], value, error)) return error;
            if (value == 0) return ERROR_NONE;
        }
        if (subroutine) {
            // With 16 return positions held, the next "JS" fails before anything is pushed or
            // jumped to.
            if (program_.Returns.size() >= kMaxSubroutineDepth) return ERROR_STACK_DEPTH;
            program_.Returns.push_back(program_.Next);
        }
        Jump(line);
        return ERROR_NONE;
    }

    int End()
    {
        // An empty stack means the top level; "ZS" empties it too, so an "EN" after "ZS" ends the
        // program even inside a subroutine.
        if (program_.Returns.empty()) {
            program_.Running = false;
            return ERROR_NONE;
        }
        program_.Next = program_.Returns.back();
        program_.Returns.pop_back();
        return ERROR_NONE;
    }

    int Wait(const std::string& args)
    {
        double ms = 0;
        int error = 0;
        if (!host_.Evaluate(TrimBlanks(args), ms, error)) return error;
        if (ms < 0) return ERROR_BAD_ARGUMENT;
        // A wait of 0 gives the current sample, which Waiting does not hold back.
        program_.WaitUntilSample = sample_ + SamplesOfMs(ms, sampleTimeNs_);
        return ERROR_NONE;
    }

    int AfterMove(const std::string& axes)
    {
        // Axis letters, the plane 'S', or axis variables ("AM~a"), which the host resolves.
        for (std::size_t i = 0; i < axes.size(); ++i) {
            const char c = axes[i];
            // Both characters of "~a" to "~h" are passed here, since the lower-case letter alone
            // would be refused below.
            if (c == '~' && i + 1 < axes.size() && axes[i + 1] >= 'a' && axes[i + 1] <= 'h') {
                ++i;
                continue;
            }
            if (c != ' ' && !(c >= 'A' && c <= 'H') && c != 'S') return ERROR_BAD_ARGUMENT;
        }
        // An empty WaitForAxes means no wait, so "AM" without axes stores "*"; Waiting turns that
        // back into the empty text the host takes as any axis.
        program_.WaitForAxes = axes.empty() ? "*" : axes;
        return ERROR_NONE;
    }

    ProgramState& program_;
    // Must stay declared before code_, which is initialized from it. Holding the old code also
    // keeps its address in use, so code newly started by "XQ" cannot compare equal in Step.
    const std::shared_ptr<const ParsedProgram> running_;  // the code this thread steps through
    const ParsedProgram& code_;
    const std::uint64_t sample_;
    const std::uint64_t sampleTimeNs_;
    ProgramHost& host_;
};

}  // namespace

bool IsComment(const std::string& statement)
{
    if (statement.empty()) return false;
    if (statement[0] == '\'') return true;
    return IsKeyword(statement, "NO") || IsKeyword(statement, "REM");
}

std::uint64_t SamplesOfMs(double ms, std::uint64_t sampleTimeNs)
{
    // Avoids a division by zero; the wait then has no length.
    if (sampleTimeNs == 0) return 0;
    // TM microseconds make a sample last TM / 1024 ms.
    constexpr double kNsPerMsTimesSamplesPerTm = 1024.0 * 1000.0;
    // Rounded up, so a wait is not cut short: 10 ms at 1000000 ns is 10 * 1024000 / 1000000 =
    // 10.24, hence 11 samples.
    return static_cast<std::uint64_t>(std::ceil(ms * kNsPerMsTimesSamplesPerTm / sampleTimeNs));
}

void RunProgramSample(ProgramState& program, std::uint64_t sample, std::uint64_t sampleTimeNs,
                      ProgramHost& host, int& lastError)
{
    if (!program.Running || !program.Code) return;
    Thread thread(program, sample, sampleTimeNs, host);
    if (thread.Waiting()) return;
    // The cap lets an endless loop such as "#A;JP#A" give way to the next sample, which goes on
    // from program.Next.
    for (int i = 0; i < kStatementsPerSample && program.Running; ++i) {
        int error = 0;
        const bool more = thread.Step(error);
        // Written only on failure, so statements that succeed later leave the error in place.
        if (error) lastError = error;
        if (!more) break;
    }
}

}  // namespace ctlsim

#pragma once
// Thread 0 of the controller's program: whether it runs, where it is, what it waits for and the
// subroutines it will return from. "XQ" starts it, "EN" at the top ends it, "ST" and "HX" stop it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/language/ParsedProgram.h"

namespace ctlsim {

// Subroutines ("JS") nest at most this deep.
constexpr std::size_t kMaxSubroutineDepth = 16;

struct ProgramPosition {
    std::size_t Line = 0;
    std::size_t Statement = 0;  // within the line
};

struct ProgramState {
    bool Running = false;
    std::shared_ptr<const ParsedProgram> Code;  // the program as it was when "XQ" started it
    ProgramPosition Next;                       // the statement that runs next
    std::vector<ProgramPosition> Returns;       // where each "EN" of a subroutine goes back to
    std::uint64_t WaitUntilSample = 0;          // "WT": nothing runs before this sample
    std::string WaitForAxes;                    // "AM": nothing runs while one of these axes moves
    int ErrorLine = -1;                         // the line of the last failed statement ("MG_ED")
};

}  // namespace ctlsim

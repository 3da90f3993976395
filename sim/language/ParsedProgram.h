#pragma once
// The stored program as thread 0 runs it: its lines cut into statements at ';' outside quotes,
// leading blanks dropped, and the line of each label.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ctlsim {

struct ParsedProgram {
    std::vector<std::vector<std::string>> Lines;
    std::map<std::string, std::size_t> Labels;  // up to 7 significant characters

    // From the stored form: lines each ended by a carriage return.
    static ParsedProgram Parse(const std::string& stored);
    // False when no line starts with the label ("#CMDERR" or "CMDERR").
    bool FindLabel(const std::string& label, std::size_t& line) const;
};

// Statements of one line: cut at ';' outside double quotes, each without leading blanks.
std::vector<std::string> SplitStatements(const std::string& line);

}  // namespace ctlsim

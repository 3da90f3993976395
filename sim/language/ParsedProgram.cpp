/*
 * Turns stored program text into lines of statements and a map from label to line index, then
 * answers label lookups. Definitions and lookups build their key with the same function, so both
 * are shortened alike. Empty lines are kept, so an index from 0 stays equal to the line's place in
 * the stored text.
 */
#include "sim/language/ParsedProgram.h"

#include <cctype>

namespace ctlsim {

namespace {

constexpr std::size_t kLabelSignificant = 7;

// Stops at the first character outside a name or after 7 of them, so "LONGNAME1" and "LONGNAM"
// share a key.
std::string LabelKey(const std::string& text, std::size_t from)
{
    std::string name;
    while (from < text.size() && text[from] == ' ')
        ++from;
    for (std::size_t i = from; i < text.size() && name.size() < kLabelSignificant; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') break;
        name += text[i];
    }
    return name;
}

}  // namespace

std::vector<std::string> SplitStatements(const std::string& line)
{
    std::vector<std::string> statements;
    std::string statement;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            statements.push_back(statement);
            statement.clear();
        } else {
            statement += c;
        }
    }
    // Pushed even when empty, so there is at least one statement; Parse relies on this when it
    // takes front().
    statements.push_back(statement);
    for (std::string& s : statements) {
        std::size_t first = s.find_first_not_of(' ');
        s = first == std::string::npos ? std::string() : s.substr(first);
    }
    return statements;
}

ParsedProgram ParsedProgram::Parse(const std::string& stored)
{
    ParsedProgram program;
    std::size_t start = 0;
    while (start < stored.size()) {
        std::size_t end = stored.find('\r', start);
        if (end == std::string::npos) end = stored.size();
        std::string line = stored.substr(start, end - start);
        program.Lines.push_back(SplitStatements(line));
        const std::string& first = program.Lines.back().front();
        if (!first.empty() && first[0] == '#') {
            const std::string key = LabelKey(first, 1);
            // The first definition of a label wins; a later duplicate is ignored.
            if (!key.empty() && !program.Labels.count(key))
                program.Labels[key] = program.Lines.size() - 1;
        }
        start = end + 1;
    }
    return program;
}

bool ParsedProgram::FindLabel(const std::string& label, std::size_t& line) const
{
    const std::string key = LabelKey(label, label.empty() || label[0] != '#' ? 0 : 1);
    auto found = Labels.find(key);
    if (key.empty() || found == Labels.end()) return false;
    line = found->second;
    return true;
}

}  // namespace ctlsim

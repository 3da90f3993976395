/*
 * Maps a statement to the handler that runs it and the front of an operand text to its reader. A
 * caller passes a statement to NameOf, which splits it into name and arguments, and then passes
 * that name to Find. The split depends on what is registered: claims are asked first, and the axis
 * commands decide whether a text like "KPA=6" is a command or a variable.
 */
#include "sim/CommandTable.h"

#include <cctype>

namespace ctlsim {

namespace {

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsNameChar(char c)
{
    // The cast matters: std::isalnum is undefined for a negative char, which a byte above 0x7F can
    // be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The letters after an axis command: the real axes, the virtual axis and the plane.
bool IsAxisLetter(char c)
{
    return (c >= 'A' && c <= 'H') || c == 'N' || c == 'S';
}

// Flow statements whose condition or target may follow without a blank ("IFPF=1", "JP#A,X=1").
constexpr const char* kFlowKeywords[] = {"IF", "JP", "JS"};

}  // namespace

void CommandTable::Register(const std::string& name, CommandHandler handler)
{
    handlers_[name] = std::move(handler);
}

void CommandTable::RegisterAxisCommand(const std::string& name, CommandHandler handler)
{
    axisCommands_.insert(name);
    Register(name, std::move(handler));
}

void CommandTable::Remove(const std::string& name)
{
    handlers_.erase(name);
    axisCommands_.erase(name);
}

const CommandHandler* CommandTable::Find(const std::string& name) const
{
    auto found = handlers_.find(name);
    return found == handlers_.end() ? nullptr : &found->second;
}

void CommandTable::RegisterClaim(StatementClaim claim)
{
    claims_.push_back(std::move(claim));
}

void CommandTable::RegisterOperand(const std::string& name, OperandReader reader)
{
    operands_[name] = std::move(reader);
}

const OperandReader* CommandTable::FindOperand(const std::string& text, std::string& rest) const
{
    // Tries the longest prefix first: with "_T" and "_TP" registered, "_TPA" finds "_TP" and
    // leaves "A". `rest` stays as it was when nothing matches.
    for (std::size_t length = text.size(); length > 0; --length) {
        auto found = operands_.find(text.substr(0, length));
        if (found != operands_.end()) {
            rest = text.substr(length);
            return &found->second;
        }
    }
    return nullptr;
}

bool CommandTable::IsAssignment(const std::string& command) const
{
    if (command.empty() || !std::isalpha(static_cast<unsigned char>(command[0]))) return false;
    // The first two letters decide, so "JPX=1" is no assignment either.
    for (const char* keyword : kFlowKeywords)
        if (command.compare(0, 2, keyword) == 0) return false;
    std::size_t end = 0;
    while (end < command.size() && IsNameChar(command[end]))
        ++end;
    // "KPA=" with KP an axis command and A an axis is the axis command, not a variable.
    if (end == 3 && axisCommands_.count(command.substr(0, 2)) && IsAxisLetter(command[2]))
        return false;
    // In "POS[2]=5" the name ends at 3, the index is skipped to 6, and the '=' there makes it an
    // assignment.
    std::size_t at = end;
    if (at < command.size() && command[at] == '[') {
        at = command.find(']', at);
        if (at == std::string::npos) return false;
        ++at;
    }
    while (at < command.size() && command[at] == ' ')
        ++at;
    return at < command.size() && command[at] == '=';
}

std::string CommandTable::NameOf(const std::string& command, std::string& args) const
{
    args.clear();
    if (command.empty()) return std::string();
    // Tested before the claims, so a control sequence is not offered to them.
    if (static_cast<unsigned char>(command[0]) < 0x20) return command;
    for (const StatementClaim& claim : claims_) {
        std::string claimed = claim(command);
        if (!claimed.empty()) {
            args = command;
            return claimed;
        }
    }
    if (IsAssignment(command)) {
        args = command;
        return kAssignmentCommand;
    }
    if (command.size() >= 2 && IsUpper(command[0]) && IsUpper(command[1])) {
        args = command.substr(2);
        return command.substr(0, 2);
    }
    // Without an '=', lower-case text lands here: "abc" gives "a" with "bc".
    args = command.substr(1);
    return command.substr(0, 1);
}

}  // namespace ctlsim

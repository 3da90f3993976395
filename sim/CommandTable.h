#pragma once
// The registry of command handlers, keyed by command name, and of the operands ("_TPA", "_TM")
// that expressions read. New commands (program and array transfer, variables, ...) are new
// entries; the interpreter does not change.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/CommandCall.h"

namespace ctlsim {

using CommandHandler = std::function<void(CommandCall&)>;
// Reads an operand: `rest` is what follows its registered name (the axis letter of "_TPA",
// empty for "_TM"); false refuses it.
using OperandReader = std::function<bool(CommandContext&, const std::string& rest, double&)>;

// A family that recognises its statements whole ("ERB=5", "MG_IA", "OP ,,1"), where no name rule
// below tells them apart from variables or other messages: the name the statement runs under (its
// handler registered as usual, the arguments the whole statement), empty for statements it does
// not take.
using StatementClaim = std::function<std::string(const std::string& command)>;

// The name under which statements that assign or query a variable or an array element
// ("speed=100", "POS[2]=5", "speed=") reach their handler; the arguments are the whole statement.
constexpr const char* kAssignmentCommand = "=";

class CommandTable
{
public:
    // Adds or replaces the handler of a name.
    void Register(const std::string& name, CommandHandler handler);
    // A command that takes an axis before '=' ("KPA=6", "DPA=0", "KPA=?"): only with an axis
    // letter does "KPA=" name it; "KP=1" assigns the variable KP.
    void RegisterAxisCommand(const std::string& name, CommandHandler handler);
    void Remove(const std::string& name);
    // Claims are asked in the order they came, before the rules of NameOf.
    void RegisterClaim(StatementClaim claim);
    bool IsAxisCommand(const std::string& name) const { return axisCommands_.count(name) != 0; }
    // nullptr when no handler has that name.
    const CommandHandler* Find(const std::string& name) const;

    void RegisterOperand(const std::string& name, OperandReader reader);
    // The operand whose name begins `text` the longest, and what follows that name in `rest`;
    // nullptr when none does.
    const OperandReader* FindOperand(const std::string& text, std::string& rest) const;

    // Splits one statement (without its terminator) into name and arguments:
    //   ""                       the empty command (name "")
    //   control bytes first      the whole command, e.g. "\x12\x16" (Ctrl-R Ctrl-V)
    //   a claimed statement      the claim's name with the whole statement
    //   NAME=..., NAME[i]=...    kAssignmentCommand with the whole statement, unless NAME is an
    //                            axis command and an axis ("KPA=6") or starts a flow keyword
    //   two upper-case letters   those two, e.g. "MG" with "_BN", "CF" with "A"
    //   anything else            its first byte, e.g. "\\"
    std::string NameOf(const std::string& command, std::string& args) const;

private:
    bool IsAssignment(const std::string& command) const;

    std::map<std::string, CommandHandler> handlers_;
    std::set<std::string> axisCommands_;
    std::map<std::string, OperandReader> operands_;
    std::vector<StatementClaim> claims_;
};

}  // namespace ctlsim

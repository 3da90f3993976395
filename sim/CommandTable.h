#pragma once
// The registry of command handlers, keyed by command name. New commands (program and array
// transfer, variables, ...) are new entries; the interpreter does not change.

#include <functional>
#include <map>
#include <string>

#include "sim/CommandCall.h"

namespace ctlsim {

using CommandHandler = std::function<void(CommandCall&)>;

class CommandTable
{
public:
    // Adds or replaces the handler of a name.
    void Register(const std::string& name, CommandHandler handler);
    void Remove(const std::string& name);
    // nullptr when no handler has that name.
    const CommandHandler* Find(const std::string& name) const;

    // Splits one command (without its terminator) into name and arguments:
    //   ""                       the empty command (name "")
    //   control bytes first      the whole command, e.g. "\x12\x16" (Ctrl-R Ctrl-V)
    //   two upper-case letters   those two, e.g. "MG" with "_BN", "CF" with "A"
    //   anything else            its first byte, e.g. "\\"
    static std::string NameOf(const std::string& command, std::string& args);

private:
    std::map<std::string, CommandHandler> handlers_;
};

}  // namespace ctlsim

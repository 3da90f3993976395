#include "sim/CommandTable.h"

namespace ctlsim {

namespace {

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

}  // namespace

void CommandTable::Register(const std::string& name, CommandHandler handler)
{
    handlers_[name] = std::move(handler);
}

void CommandTable::Remove(const std::string& name)
{
    handlers_.erase(name);
}

const CommandHandler* CommandTable::Find(const std::string& name) const
{
    auto found = handlers_.find(name);
    return found == handlers_.end() ? nullptr : &found->second;
}

std::string CommandTable::NameOf(const std::string& command, std::string& args)
{
    args.clear();
    if (command.empty()) return std::string();
    if (static_cast<unsigned char>(command[0]) < 0x20) return command;
    if (command.size() >= 2 && IsUpper(command[0]) && IsUpper(command[1])) {
        args = command.substr(2);
        return command.substr(0, 2);
    }
    args = command.substr(1);
    return command.substr(0, 1);
}

}  // namespace ctlsim

#include "sim/TerminalCommands.h"

#include <cstdlib>
#include <sstream>

namespace ctlsim {

namespace {

void Accept(CommandCall&) {}

// Error code of a listing that starts beyond the program or names no line number.
constexpr int kErrorBadLine = 1;

void ListProgram(CommandCall& call, const TransferStore& store)
{
    int first = 0;
    const std::string args = call.Args;
    if (args.find_first_not_of(' ') != std::string::npos) {
        char* end = nullptr;
        const long value = std::strtol(args.c_str(), &end, 10);
        if (value < 0 || (end && std::string(end).find_first_not_of(' ') != std::string::npos)) {
            call.Error = kErrorBadLine;
            return;
        }
        first = static_cast<int>(value);
    }
    std::istringstream program(store.Program());
    std::ostringstream listing;
    std::string line;
    for (int number = 0; std::getline(program, line, '\r'); ++number) {
        if (number >= first) listing << number << ' ' << line << "\r\n";
    }
    call.Response = listing.str();
    call.Binary = true;  // the lines end themselves; ':' follows
}

}  // namespace

void RegisterTerminalCommands(CommandTable& table, std::shared_ptr<TransferStore> store)
{
    table.Register("LS", [store](CommandCall& call) { ListProgram(call, *store); });
    for (const char* name : {"BX", "BZ", "BV", "BP"})
        table.Register(name, Accept);
}

}  // namespace ctlsim

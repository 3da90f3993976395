#include "sim/TerminalCommands.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "sim/ErrorTable.h"
#include "sim/language/NumberFormat.h"
#include "sim/motion/AxisCommands.h"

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

// "TP" (every axis of the model) or "TP" with axis letters ("TP AC"): the positions the data
// record shows, comma-separated, in the position format.
void TellPositions(CommandCall& call)
{
    std::string letters;
    for (char c : call.Args)
        if (c != ' ') letters += c;
    if (letters.empty()) {
        for (char letter = 'A'; AxisIndex(call.Context, letter) >= 0; ++letter)
            letters += letter;
    }
    std::string answer;
    for (char letter : letters) {
        const int index = AxisIndex(call.Context, letter);
        if (index < 0) return call.Refuse(ERROR_BAD_ARGUMENT);
        const ServoAxis& axis = call.Context.State().Axes[static_cast<std::size_t>(index)];
        if (!answer.empty()) answer += ',';
        answer += FormatPosition(call.Context.State(), axis.TellPosition());
    }
    call.Response = answer;
}

}  // namespace

void RegisterTerminalCommands(CommandTable& table, std::shared_ptr<TransferStore> store)
{
    table.Register("LS", [store](CommandCall& call) { ListProgram(call, *store); });
    table.Register("TP", TellPositions);
    for (const char* name : {"BX", "BZ", "BV", "BP"})
        table.Register(name, Accept);
}

}  // namespace ctlsim

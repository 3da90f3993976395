#include "sim/language/ProgramCommands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "sim/ErrorTable.h"
#include "sim/language/VariableCommands.h"

namespace ctlsim {

namespace {

// "XQ", "XQ #L", "XQ#L", each with ",0" (thread 0) allowed.
void Execute(CommandCall& call)
{
    std::vector<std::string> args = SplitArguments(call.Args);
    if (args.size() > 2 || (args.size() == 2 && args[1] != "0" && !args[1].empty()))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    const std::string program = call.Context.StoredProgram();
    if (program.empty()) return call.Refuse(ERROR_NO_PROGRAM);
    auto code = std::make_shared<const ParsedProgram>(ParsedProgram::Parse(program));
    std::size_t line = 0;
    const std::string target = args.empty() ? std::string() : args[0];
    if (!target.empty()) {
        if (target[0] != '#') return call.Refuse(ERROR_BAD_ARGUMENT);
        if (!code->FindLabel(target, line)) return call.Refuse(ERROR_NO_SUCH_LABEL);
    }
    StartProgram(call.Context.State(), std::move(code), line);
}

// "HX" and "HX0" halt thread 0; other threads never run here.
void Halt(CommandCall& call)
{
    std::string args = TrimBlanks(call.Args);
    if (!args.empty() && (args.size() != 1 || args[0] < '0' || args[0] > '7'))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    if (args.empty() || args == "0") StopProgram(call.Context.State());
}

}  // namespace

void StartProgram(ControllerState& state, std::shared_ptr<const ParsedProgram> code,
                  std::size_t line)
{
    ProgramState& program = state.Program;
    const int errorLine = program.ErrorLine;
    program = ProgramState();
    program.ErrorLine = errorLine;
    program.Code = std::move(code);
    program.Running = true;
    program.Next.Line = line;
}

void StopProgram(ControllerState& state)
{
    state.Program.Running = false;
    state.Program.Returns.clear();
    state.Program.WaitForAxes.clear();
}

// "LL": "#LABEL=line" for each label, in program order (lines from 0).
void ListLabels(CommandCall& call)
{
    const ParsedProgram code = ParsedProgram::Parse(call.Context.StoredProgram());
    std::vector<std::pair<std::size_t, std::string>> labels;
    for (const auto& label : code.Labels)
        labels.emplace_back(label.second, label.first);
    std::sort(labels.begin(), labels.end());
    std::string listing;
    for (const auto& label : labels) {
        if (!listing.empty()) listing += "\r\n";
        listing += "#" + label.second + "=" + std::to_string(label.first);
    }
    call.Response = listing;
}

void RegisterProgramCommands(CommandTable& table)
{
    table.Register("LL", ListLabels);
    table.Register("XQ", Execute);
    table.Register("HX", Halt);
    // "ST" stops the program with everything else; "STA" (an axis) leaves the program running.
    table.Register("ST", [](CommandCall& call) {
        if (TrimBlanks(call.Args).empty()) StopProgram(call.Context.State());
    });
    table.RegisterOperand(
        "_XQ", [](CommandContext& context, const std::string& rest, double& value) {
            if (!rest.empty() && rest != "0") return false;
            const ProgramState& program = context.State().Program;
            value = program.Running ? static_cast<double>(program.Next.Line) : -1.0;
            return true;
        });
    // The line of the last statement that failed in the program, or of the line the last
    // download refused; -1 when there is none.
    table.RegisterOperand("_ED",
                          [](CommandContext& context, const std::string& rest, double& value) {
                              value = context.State().Program.ErrorLine;
                              return rest.empty();
                          });
}

}  // namespace ctlsim

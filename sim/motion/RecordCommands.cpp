/*
 * Records operand values into arrays at a fixed spacing of samples. RA names the arrays and RD the
 * operands, in either order, and RC checks that they match, works out the period and starts the
 * run. TakeRecording is then called with each sample number and fills one element per array when a
 * sample is due, until the count is reached. All of them share the Recorder in the controller
 * state, whose lists cannot be replaced while it is active.
 */
#include "sim/motion/RecordCommands.h"

#include <cmath>

#include "sim/ErrorTable.h"
#include "sim/language/Expression.h"
#include "sim/language/NumberFormat.h"
#include "sim/language/VariableCommands.h"

namespace ctlsim {

namespace {

// Periods beyond this (2^24 samples, hours at any TM) are refused.
constexpr int kMaxRecordExponent = 24;

// "RA A[],B[]": array names, each with its "[]".
void RecordArrays(CommandCall& call)
{
    std::vector<std::string> names;
    for (const std::string& part : SplitArguments(call.Args)) {
        // The minimum of three characters means at least one for the name, and keeps the
        // subtraction from wrapping.
        if (part.size() < 3 || part.compare(part.size() - 2, 2, "[]") != 0)
            return call.Refuse(ERROR_BAD_ARGUMENT);
        const std::string name = TrimBlanks(part.substr(0, part.size() - 2));
        if (!IsVariableName(name)) return call.Refuse(ERROR_BAD_ARGUMENT);
        names.push_back(name);
    }
    if (names.empty() || names.size() > kMaxRecordedArrays) return call.Refuse(ERROR_BAD_ARGUMENT);
    if (call.Context.State().Recording.Active) return call.Refuse(ERROR_BEGIN_WHILE_MOVING);
    // Set only after every name has passed, so a refused "RA" keeps the earlier list. Whether the
    // arrays are large enough is checked by "RC".
    call.Context.State().Recording.Arrays = names;
}

// "RD _TPA,_TEA": the operands, each readable now.
void RecordOperands(CommandCall& call)
{
    std::vector<std::string> operands = SplitArguments(call.Args);
    if (operands.empty() || operands.size() > kMaxRecordedArrays)
        return call.Refuse(ERROR_BAD_ARGUMENT);
    for (const std::string& operand : operands) {
        double value = 0;
        int error = 0;
        if (operand.empty() || operand[0] != '_' ||
            !EvaluateExpression(call.Context, operand, value, error))
            return call.Refuse(ERROR_BAD_ARGUMENT);
    }
    if (call.Context.State().Recording.Active) return call.Refuse(ERROR_BEGIN_WHILE_MOVING);
    call.Context.State().Recording.Operands = operands;
}

// "RC k,n", "RC0", "RC?".
void RecordControl(CommandCall& call)
{
    Recorder& recorder = call.Context.State().Recording;
    const std::vector<std::string> args = SplitArguments(call.Args);
    if (args.size() == 1 && args[0] == "?") {
        call.Response = FormatNumber(recorder.Active ? 1 : 0, 1, 0, true);
        return;
    }
    if (args.size() == 1 && args[0] == "0") {
        // Next is left as it is, so "_RD" still tells how many elements were taken.
        recorder.Active = false;
        return;
    }
    if (args.size() != 2) return call.Refuse(ERROR_BAD_ARGUMENT);
    double k = 0;
    double n = 0;
    int error = 0;
    if (!EvaluateExpression(call.Context, args[0], k, error) ||
        !EvaluateExpression(call.Context, args[1], n, error))
        return call.Refuse(error);
    const SimModel& model = call.Context.Model();
    // The bounds are checked on the numbers as given: a huge k or n has no integer form.
    if (k < 1 || n < 1 || k >= kMaxRecordExponent - model.RcNOffset + 1 ||
        recorder.Arrays.empty() || recorder.Arrays.size() != recorder.Operands.size())
        return call.Refuse(ERROR_BAD_ARGUMENT);
    for (const std::string& name : recorder.Arrays)
        if (static_cast<double>(call.Context.Arrays().Size(name)) < n)
            return call.Refuse(ERROR_BAD_ARGUMENT);
    const int exponent = static_cast<int>(k) + model.RcNOffset;
    const std::uint64_t count = static_cast<std::uint64_t>(n);
    // With RcPower2 and no offset, k = 3 gives a period of 8 samples; without RcPower2 it gives 3.
    // The lower bounds prevent a negative shift and a period of zero, by which TakeRecording would
    // divide.
    std::uint64_t period = model.RcPower2 ? (std::uint64_t(1) << std::max(exponent, 0))
                                          : static_cast<std::uint64_t>(std::max(exponent, 1));
    recorder.Period = std::max<std::uint64_t>(period, 1);
    recorder.Count = count;
    recorder.Next = 0;
    // The first element is taken at the next sample, not the current one.
    recorder.FirstSample = call.Context.SampleNow() + 1;
    recorder.Active = true;
}

}  // namespace

void TakeRecording(CommandContext& context, std::uint64_t sample)
{
    Recorder& recorder = context.State().Recording;
    // The order of the tests matters: the subtraction is unsigned and would wrap for a sample
    // before FirstSample. With a FirstSample of 101 and a period of 4, samples 101, 105 and 109
    // are taken.
    if (!recorder.Active || sample < recorder.FirstSample ||
        (sample - recorder.FirstSample) % recorder.Period != 0)
        return;
    for (std::size_t i = 0; i < recorder.Arrays.size() && i < recorder.Operands.size(); ++i) {
        const std::string& operand = recorder.Operands[i];
        double value = 0;
        int error = 0;
        // A failed operand leaves its element untouched, while Next still advances, so the same
        // index means the same sample in all arrays.
        if (!EvaluateExpression(context, operand, value, error)) continue;
        // The output goes into arrays raw, as the data record has it (32767 = 10 V).
        if (operand.compare(0, 3, "_TT") == 0) value = std::round(value * kOutputPerVolt);
        context.Arrays().Set(recorder.Arrays[i], static_cast<std::size_t>(recorder.Next), value);
    }
    if (++recorder.Next >= recorder.Count) recorder.Active = false;
}

void RegisterRecordCommands(CommandTable& table)
{
    table.Register("RA", RecordArrays);
    table.Register("RD", RecordOperands);
    table.Register("RC", RecordControl);
    table.RegisterOperand(
        "_RC", [](CommandContext& context, const std::string& rest, double& value) {
            // Also reads 1 when the behaviour switch is set, whereas "RC?" answers from the
            // recorder alone.
            value = context.State().Recording.Active || context.Behaviour().Recording ? 1 : 0;
            return rest.empty();
        });
    table.RegisterOperand("_RD",
                          [](CommandContext& context, const std::string& rest, double& value) {
                              value = static_cast<double>(context.State().Recording.Next);
                              return rest.empty();
                          });
}

}  // namespace ctlsim

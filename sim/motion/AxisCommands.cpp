/*
 * Turns axis and vector-plane statements into changes of the axis and plane state, and advances
 * that state sample by sample. Commands that carry values go through AxisCommand, which pairs each
 * value with an axis, evaluates it and hands it to the command's own apply step; commands that
 * carry only letters go through ForEachAxis. PR and JG choose what Begin starts, and StepAxes then
 * carries the motion forward. The "ST" and "MG" handlers wrap whatever the table already holds
 * under those names, so the inner handlers have to be registered before RegisterAxisCommands runs.
 */
#include "sim/motion/AxisCommands.h"

#include <cmath>

#include "sim/ErrorTable.h"
#include "sim/language/Expression.h"
#include "sim/language/NumberFormat.h"
#include "sim/language/VariableCommands.h"

namespace ctlsim {

namespace {

using SettingField = double AxisSettings::*;

// The settings an axis keeps under its two-letter name.
struct SettingRow {
    const char* Name;
    SettingField Field;
};

// Each row yields both a command and an operand: "KP" gives "KPA=6" and "_KPA". PR is not here
// because its command also deselects jogging; RegisterMove and RegisterOperands handle it.
constexpr SettingRow kSettings[] = {
    {"KP", &AxisSettings::KP}, {"KD", &AxisSettings::KD}, {"KI", &AxisSettings::KI},
    {"IL", &AxisSettings::IL}, {"TL", &AxisSettings::TL}, {"TK", &AxisSettings::TK},
    {"NF", &AxisSettings::NF}, {"NB", &AxisSettings::NB}, {"NZ", &AxisSettings::NZ},
    {"PL", &AxisSettings::PL}, {"IT", &AxisSettings::IT}, {"FA", &AxisSettings::FA},
    {"FV", &AxisSettings::FV}, {"ZP", &AxisSettings::ZP}, {"ZN", &AxisSettings::ZN},
    {"DS", &AxisSettings::DS}, {"DB", &AxisSettings::DB}, {"CP", &AxisSettings::CP},
    {"CT", &AxisSettings::CT}, {"FC", &AxisSettings::FC}, {"FN", &AxisSettings::FN},
    {"K1", &AxisSettings::K1}, {"K2", &AxisSettings::K2}, {"K3", &AxisSettings::K3},
    {"AC", &AxisSettings::AC}, {"DC", &AxisSettings::DC}, {"SP", &AxisSettings::SP},
    {"JG", &AxisSettings::JG}, {"OF", &AxisSettings::OF},
};

// Moves that take a distance or position rather than keep a setting.
enum class MoveKind {
    Relative,     // PR
    Incremental,  // IP
    Define,       // DP
};

// The index has to come from a successful AxisIndex: the cast would turn its -1 into a huge
// subscript.
ServoAxis& AxisOf(CommandContext& context, int index)
{
    return context.State().Axes[static_cast<std::size_t>(index)];
}

// One axis and its value (or '?') of "XXA=v", "XX~a=v", "XXA=?"; or positional "XX v,w,...".
struct AxisValue {
    int Axis = -1;
    std::string Value;  // "?" queries
};

bool ParseAxisArguments(CommandCall& call, std::vector<AxisValue>& values)
{
    const std::string args = call.Args;
    std::size_t equals = args.find('=');
    // The first '=' decides the form. "A=6" gives axis 0 with "6"; the positional "6,,8" gives
    // axis 0 with "6" and axis 2 with "8".
    if (equals != std::string::npos) {
        const std::string axis = TrimBlanks(args.substr(0, equals));
        const int index = AxisIndex(call.Context, ResolveAxis(call.Context, axis));
        if (index < 0) return false;
        values.push_back({index, TrimBlanks(args.substr(equals + 1))});
        // An empty value, as in "KPA=", is refused here and never reaches the evaluator.
        return !values.back().Value.empty();
    }
    const std::vector<std::string> parts = SplitArguments(args);
    if (parts.empty()) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // An empty place leaves its axis alone but still counts, so the values after it keep their
        // letters.
        if (parts[i].empty()) continue;
        // The place gives the letter: the third part has i = 2 and so belongs to 'C'. A value for
        // an axis the model lacks refuses the whole command.
        const int index = AxisIndex(call.Context, static_cast<char>('A' + i));
        if (index < 0) return false;
        values.push_back({index, parts[i]});
    }
    return true;
}

// Evaluates each value; queries answer the current value through read.
template <typename Apply, typename Read>
void AxisCommand(CommandCall& call, Apply apply, Read read)
{
    std::vector<AxisValue> values;
    // All axes are resolved before any value is applied, so a bad axis changes nothing.
    if (!ParseAxisArguments(call, values)) return call.Refuse(ERROR_BAD_ARGUMENT);
    std::string answer;
    // Items are applied from left to right as they are evaluated. When the second one is refused,
    // the first axis keeps its new value and the third is not reached.
    for (const AxisValue& item : values) {
        if (item.Value == "?") {
            // Queries and values may be mixed: "KP ?,5,?" sets B and answers the values of A and
            // C, joined by a comma.
            if (!answer.empty()) answer += ",";
            answer += FormatValue(call.Context.State(), read(AxisOf(call.Context, item.Axis)));
            continue;
        }
        double value = 0;
        int error = 0;
        if (!EvaluateExpression(call.Context, item.Value, value, error)) return call.Refuse(error);
        // The apply step returns an error code, with zero for success.
        const int refusal = apply(AxisOf(call.Context, item.Axis), value);
        if (refusal) return call.Refuse(refusal);
    }
    call.Response = answer;
}

void RegisterSetting(CommandTable& table, const SettingRow& row)
{
    // The handlers capture the member pointer by value, so one pair of lambdas serves every row
    // without looking up the name again.
    const SettingField field = row.Field;
    const bool isJog = std::string(row.Name) == "JG";
    table.RegisterAxisCommand(row.Name, [field, isJog](CommandCall& call) {
        AxisCommand(
            call,
            [field, isJog](ServoAxis& axis, double value) -> int {
                axis.Settings.*field = value;
                // Selects jogging for the next "BG", until a PR clears it again.
                if (isJog) axis.JogSelected = true;
                // An axis that is already jogging takes the new speed at once. For one that is
                // stopping only the stored setting changes, and its JogSpeed is left alone.
                if (isJog && axis.Mode == ProfileMode::Jog && !axis.Stopping) axis.JogSpeed = value;
                return ERROR_NONE;
            },
            [field](const ServoAxis& axis) { return axis.Settings.*field; });
    });
    table.RegisterOperand(std::string("_") + row.Name,
                          [field](CommandContext& context, const std::string& rest, double& value) {
                              // A rest that is not exactly one letter is passed as 0, which lies
                              // below 'A', so AxisIndex gives -1 and the operand is reported as
                              // unreadable.
                              const int index = AxisIndex(context, rest.size() == 1 ? rest[0] : 0);
                              if (index < 0) return false;
                              value = AxisOf(context, index).Settings.*field;
                              return true;
                          });
}

void RegisterMove(CommandTable& table, const char* name, MoveKind kind)
{
    table.RegisterAxisCommand(name, [kind](CommandCall& call) {
        AxisCommand(
            call,
            [kind](ServoAxis& axis, double value) -> int {
                // PR only stores a distance that Begin uses later, while IP and DP act on the axis
                // at once.
                switch (kind) {
                case MoveKind::Relative:
                    axis.Settings.PR = value;
                    // The later of JG and PR wins: after this, "BG" makes a move instead of a jog.
                    axis.JogSelected = false;
                    break;
                case MoveKind::Incremental:
                    // Rounds to a whole number, halves away from zero: 10.5 becomes 11 and -10.5
                    // becomes -11.
                    axis.Increment(std::round(value));
                    break;
                case MoveKind::Define:
                    axis.DefinePosition(std::round(value));
                    break;
                }
                return ERROR_NONE;
            },
            [kind](const ServoAxis& axis) {
                // Only PR has a stored value to answer; a query of IP or DP answers the current
                // position.
                return kind == MoveKind::Relative ? axis.Settings.PR
                                                  : static_cast<double>(axis.TellPosition());
            });
    });
}

// The axes of "SHA", "SH AB", "BG~a", "STS": letters ('S' the plane when allowPlane); none
// means every axis of the model. False when a letter is no axis.
bool ParseAxisList(CommandCall& call, std::string& axes, bool allowPlane)
{
    const std::string args = TrimBlanks(call.Args);
    for (std::size_t i = 0; i < args.size(); ++i) {
        char c = args[i];
        if (c == ' ' || c == ',') continue;
        if (c == '~' && i + 1 < args.size()) {
            // The two characters "~a" stand for one axis. The extra increment keeps the 'a' from
            // being read as an axis letter in the next round.
            c = ResolveAxis(call.Context, args.substr(i, 2));
            ++i;
        }
        // Without allowPlane, as for "SH" and "MO", an 'S' is looked up like any other axis
        // letter.
        if (c == 'S' && allowPlane) {
            axes += c;
            continue;
        }
        if (AxisIndex(call.Context, c) < 0) return false;
        // Repeated letters are kept, so the action runs once for each occurrence.
        axes += c;
    }
    if (axes.empty())
        for (int i = 0; i < call.Context.Model().MaxAxis && i < kAxisVariableCount; ++i)
            axes += static_cast<char>('A' + i);
    return true;
}

// The whole list is checked before the first action, so one wrong letter means that nothing
// happens. An action that refuses ends the walk, but the letters before it have already taken
// effect.
template <typename Action>
void ForEachAxis(CommandCall& call, bool allowPlane, Action action)
{
    std::string axes;
    if (!ParseAxisList(call, axes, allowPlane)) return call.Refuse(ERROR_BAD_ARGUMENT);
    for (char letter : axes) {
        const int refusal = action(letter);
        if (refusal) return call.Refuse(refusal);
    }
}

void Begin(CommandCall& call)
{
    ControllerState& state = call.Context.State();
    ForEachAxis(call, true, [&](char letter) -> int {
        if (letter == 'S') {
            // The plane drives one real axis, so that axis must exist and both it and the plane
            // must be at rest; otherwise two motions would work on the same axis. A zero
            // Plane.Axis gives -1 here and is refused.
            const int index = AxisIndex(call.Context, state.Plane.Axis);
            if (index < 0) return ERROR_BAD_ARGUMENT;
            if (state.Plane.Moving || AxisOf(call.Context, index).Moving())
                return ERROR_BEGIN_WHILE_MOVING;
            return state.Plane.Begin(AxisOf(call.Context, index)) ? ERROR_NONE : ERROR_BAD_ARGUMENT;
        }
        ServoAxis& axis = AxisOf(call.Context, letter - 'A');
        // Both tests come before BeginJog and BeginMove, so a refused axis keeps its state. A
        // moving axis is reported as moving whatever its motor state.
        if (axis.Moving()) return ERROR_BEGIN_WHILE_MOVING;
        if (axis.MotorOff) return ERROR_REFUSED;
        if (axis.JogSelected)
            axis.BeginJog();
        else
            axis.BeginMove(axis.Settings.PR);
        return ERROR_NONE;
    });
}

// "ST" stops every axis, the plane and the program; "STA" an axis, "STS" the plane.
void StopAxes(CommandCall& call, const CommandHandler& stopProgram)
{
    ControllerState& state = call.Context.State();
    // Only a bare "ST" reaches the program; "STA" leaves it alone. The handler is the one found in
    // the table at registration and may be empty, hence the test.
    if (TrimBlanks(call.Args).empty() && stopProgram) stopProgram(call);
    ForEachAxis(call, true, [&](char letter) -> int {
        if (letter == 'S')
            state.Plane.Stop();
        else
            AxisOf(call.Context, letter - 'A').Stop();
        return ERROR_NONE;
    });
    // The default list from ParseAxisList holds axis letters only, without 'S', so a bare "ST" has
    // to stop the plane separately.
    if (TrimBlanks(call.Args).empty()) state.Plane.Stop();
}

// "VM A,N" or "VMAN": the plane of a real axis and the virtual N.
void VectorMode(CommandCall& call)
{
    std::string args;
    // Dropping blanks and commas brings "A,N", "A N" and "AN" to the same two letters.
    for (char c : call.Args)
        if (c != ' ' && c != ',') args += c;
    if (args.size() != 2 || args[1] != 'N' || AxisIndex(call.Context, args[0]) < 0)
        return call.Refuse(ERROR_BAD_ARGUMENT);
    VectorPlane& plane = call.Context.State().Plane;
    if (plane.Moving) return call.Refuse(ERROR_BEGIN_WHILE_MOVING);
    plane.Axis = args[0];
    // An arc given for the previous plane does not carry over, so "CR" has to follow "VM".
    plane.HasSegment = false;
}

// "CR radius,start,sweep".
void CircleArc(CommandCall& call)
{
    std::vector<std::string> parts = SplitArguments(call.Args);
    if (parts.size() != 3) return call.Refuse(ERROR_BAD_ARGUMENT);
    double values[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        int error = 0;
        // Results go into a local array first, so an expression that fails leaves the plane's arc
        // as it was.
        if (!EvaluateExpression(call.Context, parts[i], values[i], error))
            return call.Refuse(error);
    }
    VectorPlane& plane = call.Context.State().Plane;
    // Needs a plane chosen by "VM", a radius above zero and a plane at rest, so that an arc is not
    // changed while it is being run.
    if (!plane.Axis || values[0] <= 0 || plane.Moving) return call.Refuse(ERROR_BAD_ARGUMENT);
    plane.Radius = values[0];
    plane.StartAngle = values[1];
    plane.Sweep = values[2];
    plane.HasSegment = true;
}

void RegisterPlaneRate(CommandTable& table, const char* name, double VectorPlane::*field)
{
    table.Register(name, [field](CommandCall& call) {
        double value = 0;
        int error = 0;
        std::string args = TrimBlanks(call.Args);
        // Strips an optional 'S' and then an optional '=', so "S=100", "=100" and "100" all come
        // down to "100".
        if (!args.empty() && args[0] == 'S') args = TrimBlanks(args.substr(1));
        if (!args.empty() && args[0] == '=') args = TrimBlanks(args.substr(1));
        if (args == "?") {
            call.Response = FormatValue(call.Context.State(), call.Context.State().Plane.*field);
            return;
        }
        if (!EvaluateExpression(call.Context, args, value, error)) return call.Refuse(error);
        // Zero is accepted; only negative rates are refused.
        if (value < 0) return call.Refuse(ERROR_BAD_ARGUMENT);
        call.Context.State().Plane.*field = value;
    });
}

// '~a="X"': the axis variable names an axis.
void AxisVariable(CommandCall& call)
{
    const std::string& args = call.Args;  // 'a="X"' after the '~'
    // The length is tested first, which makes the subscripts after it valid. In a="B" the
    // characters are the variable, '=', a quote, the axis letter and a quote, and 'B' goes into
    // slot 0.
    if (args.size() != 5 || args[0] < 'a' || args[0] >= 'a' + kAxisVariableCount ||
        args[1] != '=' || args[2] != '"' || args[4] != '"' || AxisIndex(call.Context, args[3]) < 0)
        return call.Refuse(ERROR_BAD_ARGUMENT);
    call.Context.State().AxisVariables[args[0] - 'a'] = args[3];
}

using AxisReader = double (*)(const ServoAxis&);

// AxisReader is a plain function pointer, so a reader must be a lambda without captures.
void RegisterAxisOperand(CommandTable& table, const char* name, AxisReader reader)
{
    table.RegisterOperand(
        name, [reader](CommandContext& context, const std::string& rest, double& value) {
            const int index = AxisIndex(context, rest.size() == 1 ? rest[0] : 0);
            if (index < 0) return false;
            value = reader(AxisOf(context, index));
            return true;
        });
}

void RegisterOperands(CommandTable& table)
{
    RegisterAxisOperand(table, "_TP", [](const ServoAxis& a) { return double(a.TellPosition()); });
    // The reference can hold a fraction between samples, and the operand gives the nearest whole
    // number.
    RegisterAxisOperand(table, "_RP", [](const ServoAxis& a) { return std::round(a.Reference); });
    RegisterAxisOperand(table, "_TE", [](const ServoAxis& a) { return a.Error(); });
    // Volts in expressions; recordings take the raw output.
    RegisterAxisOperand(table, "_TT", [](const ServoAxis& a) { return a.Output / kOutputPerVolt; });
    RegisterAxisOperand(table, "_MO", [](const ServoAxis& a) { return a.MotorOff ? 1.0 : 0.0; });
    RegisterAxisOperand(table, "_BG", [](const ServoAxis& a) { return a.Moving() ? 1.0 : 0.0; });
    RegisterAxisOperand(table, "_PR", [](const ServoAxis& a) { return a.Settings.PR; });
    // Builds a reader for one plane field. "_VSS" is the name "_VS" with the rest "S"; for another
    // rest the value is still written, so the caller must go by the returned flag.
    const auto plane = [](double VectorPlane::*field) {
        return [field](CommandContext& context, const std::string& rest, double& value) {
            value = context.State().Plane.*field;
            return rest == "S";
        };
    };
    table.RegisterOperand("_VS", plane(&VectorPlane::Speed));
    table.RegisterOperand("_VA", plane(&VectorPlane::Accel));
    table.RegisterOperand("_VD", plane(&VectorPlane::Decel));
    // Registered under its full name because the plane is not an axis that the "_BG" reader could
    // look up.
    table.RegisterOperand("_BGS",
                          [](CommandContext& context, const std::string& rest, double& value) {
                              value = context.State().Plane.Moving ? 1.0 : 0.0;
                              return rest.empty();
                          });
    table.RegisterOperand("_NO", [](CommandContext&, const std::string& rest, double& value) {
        value = 0;  // the thread that asks: only thread 0 runs
        return rest.empty();
    });
    table.RegisterOperand("_TM",
                          [](CommandContext& context, const std::string& rest, double& value) {
                              // Converts nanoseconds to microseconds: 1000000 ns reads as 1000.
                              value = static_cast<double>(context.State().SampleTimeNs) / 1000.0;
                              return rest.empty();
                          });
}

// "MG_BGA" from the axis model, unless a test switch says the axis moves.
void WrapMessage(CommandTable& table)
{
    const CommandHandler* found = table.Find("MG");
    // Copied before Register puts the wrapper under the same name. Looking up "MG" at call time
    // would find the wrapper itself and recurse without end.
    CommandHandler inner = found ? *found : CommandHandler();
    table.Register("MG", [inner](CommandCall& call) {
        const std::string operand = TrimBlanks(call.Args);
        // Matches just "_BG" and one character. Longer expressions such as "_BGA+1", and axes
        // listed in MovingAxes, go to the inner handler.
        if (operand.size() == 4 && operand.compare(0, 3, "_BG") == 0 &&
            call.Context.Behaviour().MovingAxes.find(operand[3]) == std::string::npos) {
            const int index = AxisIndex(call.Context, operand[3]);
            if (index >= 0) {
                call.Response = FormatValue(call.Context.State(),
                                            AxisOf(call.Context, index).Moving() ? 1.0 : 0.0);
                return;
            }
        }
        if (inner) inner(call);
    });
}

}  // namespace

// The axis count is held between 1 and kAxisVariableCount, so that an index stays within the
// per-axis storage. With a MaxAxis of 4, 'D' gives 3, while 'E' gives 4 and so -1.
int AxisIndex(const CommandContext& context, char letter)
{
    const int index = letter - 'A';
    const int axes = std::min(std::max(context.Model().MaxAxis, 1), kAxisVariableCount);
    return letter >= 'A' && index < axes ? index : -1;
}

void StepAxes(ControllerState& state, const SimBehaviour& behaviour, int axes, double dt)
{
    const int count = std::min(std::max(axes, 1), kAxisVariableCount);
    // The plane steps before the axes, so its axis works with the plane's result in the same
    // sample and not one sample later.
    if (state.Plane.Moving && state.Plane.Axis >= 'A' && state.Plane.Axis - 'A' < count)
        state.Plane.Step(dt, state.Axes[static_cast<std::size_t>(state.Plane.Axis - 'A')]);
    for (int i = 0; i < count; ++i)
        state.Axes[static_cast<std::size_t>(i)].Step(dt,
                                                     behaviour.Plants[static_cast<std::size_t>(i)]);
}

bool AnyAxisActive(const ControllerState& state, int axes)
{
    const int count = std::min(std::max(axes, 1), kAxisVariableCount);
    for (int i = 0; i < count; ++i) {
        const ServoAxis& axis = state.Axes[static_cast<std::size_t>(i)];
        // A servoed axis counts as active even at rest, and one with its motor off counts while it
        // still has velocity or output.
        if (axis.Moving() || axis.Velocity != 0 || !axis.MotorOff || axis.Output != 0) return true;
    }
    return state.Plane.Moving;
}

void RegisterAxisCommands(CommandTable& table)
{
    for (const SettingRow& row : kSettings)
        RegisterSetting(table, row);
    RegisterMove(table, "PR", MoveKind::Relative);
    RegisterMove(table, "IP", MoveKind::Incremental);
    RegisterMove(table, "DP", MoveKind::Define);
    table.Register("SH", [](CommandCall& call) {
        ForEachAxis(call, false, [&](char letter) -> int {
            AxisOf(call.Context, letter - 'A').ServoHere();
            return ERROR_NONE;
        });
    });
    table.Register("MO", [](CommandCall& call) {
        ForEachAxis(call, false, [&](char letter) -> int {
            AxisOf(call.Context, letter - 'A').MotorOffNow();
            return ERROR_NONE;
        });
    });
    table.Register("BG", Begin);
    // Has to come before the Register below, which puts StopAxes under the same name.
    const CommandHandler* found = table.Find("ST");
    CommandHandler stopProgram = found ? *found : CommandHandler();
    table.Register("ST", [stopProgram](CommandCall& call) { StopAxes(call, stopProgram); });
    // From a peer "AM" and "WT" answer at once; in a program they hold its thread.
    table.Register("AM", [](CommandCall& call) {
        std::string axes;
        // Only the list is checked, and the plane's 'S' is allowed in it.
        if (!ParseAxisList(call, axes, true)) call.Refuse(ERROR_BAD_ARGUMENT);
    });
    table.Register("WT", [](CommandCall&) {});
    table.Register("VM", VectorMode);
    table.Register("CR", CircleArc);
    RegisterPlaneRate(table, "VS", &VectorPlane::Speed);
    RegisterPlaneRate(table, "VA", &VectorPlane::Accel);
    RegisterPlaneRate(table, "VD", &VectorPlane::Decel);
    table.Register("VE", [](CommandCall&) {});
    table.Register("~", AxisVariable);
    RegisterOperands(table);
    WrapMessage(table);
}

}  // namespace ctlsim

/*
 * Gives the command table its variables, arrays, expression messages and number formats. A handler
 * splits its argument text, has expressions evaluated, and reads or writes the stores and settings
 * reached through the call's context; it refuses with an error code or fills in the response when
 * there is something to answer. The trimming and splitting helpers also serve the program commands
 * and the program runner. Registration must come after the standard "MG" and "IH" are in the
 * table, because it builds on the handlers it finds there.
 */
#include "sim/language/VariableCommands.h"

#include <stdexcept>

#include "sim/ErrorTable.h"
#include "sim/language/ArrayStore.h"
#include "sim/language/Expression.h"
#include "sim/language/NumberFormat.h"
#include "sim/language/VariableStore.h"

namespace ctlsim {

namespace {

constexpr const char* kLineEnd = "\r\n";

// "NAME" or "NAME[index]" before '=', and what follows the '='.
struct AssignmentParts {
    std::string Name;
    std::string Index;  // empty for a variable
    bool IsElement = false;
    std::string Value;  // empty for a query
};

bool SplitAssignment(const std::string& statement, AssignmentParts& parts)
{
    std::size_t equals = statement.find('=');
    std::size_t open = statement.find('[');
    // A bracket counts as an index only before the first '='; in "X=A[1]" it belongs to the value,
    // and X is a plain variable.
    if (open != std::string::npos && open < equals) {
        std::size_t close = statement.find(']', open);
        if (close == std::string::npos) return false;
        // Searched again after the bracket, because an index may hold a comparison: in "A[N=1]=5"
        // the second '=' is the one that assigns.
        equals = statement.find('=', close);
        if (equals == std::string::npos) return false;
        parts.IsElement = true;
        parts.Index = statement.substr(open + 1, close - open - 1);
        parts.Name = TrimBlanks(statement.substr(0, open));
    } else {
        parts.Name = TrimBlanks(statement.substr(0, equals));
    }
    parts.Value = TrimBlanks(statement.substr(equals + 1));
    return IsVariableName(parts.Name);
}

// Turns the index text into a position in an existing array. On false the call has already been
// refused, so callers just return.
bool ElementIndex(CommandCall& call, const AssignmentParts& parts, std::size_t& index)
{
    double value = 0;
    int error = 0;
    if (!EvaluateExpression(call.Context, parts.Index, value, error)) {
        call.Refuse(error);
        return false;
    }
    if (!call.Context.Arrays().Has(parts.Name)) {
        call.Refuse(ERROR_UNDEFINED_NAME);
        return false;
    }
    // Checked while still a double, because converting a negative or far too large value to an
    // unsigned type is undefined.
    if (value < 0 || value >= static_cast<double>(call.Context.Arrays().Size(parts.Name))) {
        call.Refuse(ERROR_INDEX_OUT_OF_RANGE);
        return false;
    }
    // The fraction is cut off: in an array of 10 elements 9.7 means element 9, while 10 and -0.5
    // were refused above.
    index = static_cast<std::size_t>(value);
    return true;
}

void Query(CommandCall& call, const AssignmentParts& parts)
{
    double value = 0;
    if (parts.IsElement) {
        std::size_t index = 0;
        if (!ElementIndex(call, parts, index)) return;
        call.Context.Arrays().Get(parts.Name, index, value);
    } else if (!call.Context.Variables().Get(parts.Name, value)) {
        return call.Refuse(ERROR_UNDEFINED_NAME);
    }
    call.Response = FormatValue(call.Context.State(), value);
}

void Assign(CommandCall& call)
{
    AssignmentParts parts;
    if (!SplitAssignment(call.Args, parts)) return call.Refuse(ERROR_BAD_ARGUMENT);
    // Nothing after '=' asks for the value: "SPEED=" answers it and changes nothing.
    if (parts.Value.empty()) return Query(call, parts);
    double value = 0;
    int error = 0;
    // The value is evaluated before the index, so when both are wrong the value's error is the one
    // reported.
    if (!EvaluateExpression(call.Context, parts.Value, value, error)) return call.Refuse(error);
    if (parts.IsElement) {
        std::size_t index = 0;
        if (ElementIndex(call, parts, index)) call.Context.Arrays().Set(parts.Name, index, value);
        return;
    }
    if (!call.Context.Variables().Set(parts.Name, value)) call.Refuse(ERROR_NO_SPACE);
}

// "DA A[],speed,*[]": arrays (with "[]") and variables go; names that do not exist are no error.
void Deallocate(CommandCall& call)
{
    std::vector<std::string> names = SplitArguments(call.Args);
    // A first pass checks every name before the second removes anything, so one bad name refuses
    // the whole command and leaves the stores as they were.
    for (const std::string& name : names) {
        const bool isArray = name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0;
        const std::string bare = isArray ? TrimBlanks(name.substr(0, name.size() - 2)) : name;
        if (bare != "*" && !IsVariableName(bare)) return call.Refuse(ERROR_BAD_ARGUMENT);
    }
    for (const std::string& name : names) {
        const bool isArray = name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0;
        const std::string bare = isArray ? TrimBlanks(name.substr(0, name.size() - 2)) : name;
        // "*[]" clears the arrays and a plain "*" the variables; neither touches the other store.
        if (bare == "*" && isArray)
            call.Context.Arrays().Clear();
        else if (bare == "*")
            call.Context.Variables().Clear();
        else if (isArray)
            call.Context.Arrays().Remove(bare);
        else
            call.Context.Variables().Remove(bare);
    }
}

// "NAME= value" lines in name order.
void ListVariables(CommandCall& call)
{
    std::string listing;
    for (const auto& variable : call.Context.Variables().List()) {
        if (!listing.empty()) listing += kLineEnd;
        listing += variable.first + "=" + FormatValue(call.Context.State(), variable.second);
    }
    call.Response = listing;
}

// "MG" of texts in quotes and expressions, each value in the "VF" format.
void MessageOfExpressions(CommandCall& call)
{
    // Collected apart from the response, so an expression that fails halfway leaves no partial
    // message behind.
    std::string text;
    for (const std::string& item : SplitArguments(call.Args)) {
        // The length test keeps a lone quote, which is both first and last character, from passing
        // as a quoted text.
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
            text += item.substr(1, item.size() - 2);
            continue;
        }
        double value = 0;
        int error = 0;
        if (!EvaluateExpression(call.Context, item, value, error)) return call.Refuse(error);
        text += FormatValue(call.Context.State(), value);
    }
    call.Response = text;
}

// "VF 10.4": digits and decimals; each between 0 and the controller's widest.
bool ParseFormat(const std::string& text, int& digits, int& decimals)
{
    constexpr int kWidest = 10;
    std::string args = TrimBlanks(text);
    std::size_t dot = args.find('.');
    try {
        std::size_t used = 0;
        digits = std::stoi(args.substr(0, dot), &used);
        // std::stoi stops at the first character it cannot use, so "10x" would pass as 10 without
        // this comparison.
        if (used != args.substr(0, dot).size()) return false;
        decimals = 0;
        if (dot != std::string::npos) {
            std::string fraction = args.substr(dot + 1);
            // A dot with nothing after it means no decimals: "10." gives 10 and 0.
            decimals = fraction.empty() ? 0 : std::stoi(fraction, &used);
            if (!fraction.empty() && used != fraction.size()) return false;
        }
    } catch (const std::exception&) {
        // Empty text, text without a number and a number too large for an int all arrive here as
        // exceptions.
        return false;
    }
    // At least one digit is required, while decimals may be 0.
    return digits >= 1 && digits <= kWidest && decimals >= 0 && decimals <= kWidest;
}

}  // namespace

std::string TrimBlanks(const std::string& text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Cuts at commas outside quotes and brackets, so "A[N],(1,2)" gives two parts. A closing bracket
// without an opening one is ignored, which keeps the depth from going negative.
std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    bool quoted = false;
    int depth = 0;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '[' || c == '(')) ++depth;
        if (!quoted && (c == ']' || c == ')') && depth > 0) --depth;
        if (c == ',' && !quoted && depth == 0) {
            parts.push_back(TrimBlanks(part));
            part.clear();
        } else {
            part += c;
        }
    }
    // Blank text gives no parts, but after a comma the last part is kept even when empty: "A,"
    // gives "A" and "". Callers can so tell a missing argument from an empty one.
    if (!TrimBlanks(part).empty() || !parts.empty()) parts.push_back(TrimBlanks(part));
    return parts;
}

void RegisterVariableCommands(CommandTable& table)
{
    table.Register(kAssignmentCommand, Assign);
    // "IHD=>-1" names a handle as axis commands name an axis: no variable "IHD".
    if (const CommandHandler* handles = table.Find("IH"))
        table.RegisterAxisCommand("IH", CommandHandler(*handles));
    table.Register("DA", Deallocate);
    table.Register("LV", ListVariables);
    table.RegisterOperand("_DM",
                          [](CommandContext& context, const std::string& rest, double& value) {
                              value = static_cast<double>(context.Arrays().FreeElements());
                              return rest.empty();
                          });
    // The standard "MG" answers its own operands and texts; what it refuses may be expressions.
    const CommandHandler* found = table.Find("MG");
    // Copied before "MG" is registered again, so the new handler can still call the one it
    // replaces. Without a standard handler it stays empty and only the expression form answers.
    CommandHandler standard = found ? *found : CommandHandler();
    table.Register("MG", [standard](CommandCall& call) {
        if (standard) {
            standard(call);
            if (!call.Error) return;
            // The refusal is wiped before the second attempt; otherwise a message that succeeds
            // there would still carry the first error.
            call.Error = 0;
            call.Response.clear();
        }
        MessageOfExpressions(call);
    });
    table.Register("VF", [](CommandCall& call) {
        int digits = 0;
        int decimals = 0;
        // Parsed into locals, because ParseFormat may write the digits and then fail on the
        // decimals; a refused format leaves both settings unchanged.
        if (!ParseFormat(call.Args, digits, decimals)) return call.Refuse(ERROR_BAD_ARGUMENT);
        call.Context.State().ValueDigits = digits;
        call.Context.State().ValueDecimals = decimals;
    });
    table.Register("PF", [](CommandCall& call) {
        int digits = 0;
        int decimals = 0;
        if (!ParseFormat(call.Args, digits, decimals)) return call.Refuse(ERROR_BAD_ARGUMENT);
        call.Context.State().PositionDigits = digits;
        call.Context.State().PositionDecimals = decimals;
    });
    table.Register("LZ", [](CommandCall& call) {
        std::string args = TrimBlanks(call.Args);
        if (args != "0" && args != "1") return call.Refuse(ERROR_BAD_ARGUMENT);
        call.Context.State().DropLeadingZeros = args == "1";
    });
}

}  // namespace ctlsim

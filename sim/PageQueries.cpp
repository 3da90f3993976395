/*
 * Puts test variants in front of the handlers a command table already has for "MG", "QZ" and "QP".
 * RegisterPageQueries copies the old handlers into the new ones, so it has to run after the
 * model's commands are registered; a command not yet there is refused where the wrapper falls back
 * on it. The wrappers read the behaviour at each call and pass to the old handler whatever no
 * variant covers. The two option parsers fill in that same behaviour from the command line.
 */
#include "sim/PageQueries.h"

#include <cstdlib>

#include "sim/CommandTable.h"
#include "sim/ErrorTable.h"
#include "sim/SimBehaviour.h"

namespace ctlsim {

namespace {

constexpr const char* kAxisOperand = "_BV";
constexpr int kMaxVariantNumber = 100000;
constexpr const char* kLinesBeforeProgramLimits = "TH,4,8,0\r\n";
constexpr const char* kLinesAfterProgramLimits = "\r\nPR,1,2,3,4";

// Takes plain digits only, so a sign, a space or an empty text fails. The limit of six characters
// keeps atoi within int; 999999 gets that far and is then turned down by the maximum.
bool ParseSmallNumber(const std::string& text, int& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 6)
        return false;
    value = std::atoi(text.c_str());
    return value <= kMaxVariantNumber;
}

std::string Trimmed(const std::string& text)
{
    // A text of spaces only has no first character to cut from and gives an empty string.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

const PageQueryVariants& VariantsOf(CommandCall& call)
{
    return call.Context.Behaviour().PageQueries;
}

// The handler registered before the wrapper, or a refusal when there was none.
CommandHandler Previous(const CommandTable& table, const char* name)
{
    const CommandHandler* existing = table.Find(name);
    // Returned as a copy, so the old handler survives when the wrapper is registered under the
    // same name.
    if (existing != nullptr) return *existing;
    return [](CommandCall& call) { call.Refuse(ERROR_NOT_SUPPORTED); };
}

void AxisCount(CommandCall& call, const CommandHandler& message)
{
    const PageQueryVariants& variants = VariantsOf(call);
    // Only the axis operand is intercepted; other messages, and this one when no variant is set,
    // go to the old handler.
    if (Trimmed(call.Args) != kAxisOperand || (!variants.AxisError && variants.AxisCount.empty()))
        return message(call);
    // The error variant wins when a count is set as well.
    if (variants.AxisError) return call.Refuse(ERROR_NOT_SUPPORTED);
    // The count is inserted as text in the form of a printed number: "13" gives " 13.0000".
    call.Response = " " + variants.AxisCount + ".0000";
}

// The model's "QZ" answer is " a, b, c, d": the variants cut it after b or replace c.
void RecordInformation(CommandCall& call, const CommandHandler& model)
{
    model(call);
    const PageQueryVariants& variants = VariantsOf(call);
    // A refusal by the model stays as it is.
    if (call.Error != 0 || (!variants.QzShort && variants.QzThird < 0)) return;
    // Each name is the number that begins after that comma. In " 4, 52, 26, 36" the commas are at
    // 2, 6 and 10. The short variant erases from 6 and leaves " 4, 52"; a third number of 68
    // replaces the three characters from 7 and gives " 4, 52, 68, 36". An answer with fewer than
    // four numbers is left unchanged.
    const std::size_t second = call.Response.find(',');
    const std::size_t third =
        second == std::string::npos ? second : call.Response.find(',', second + 1);
    const std::size_t fourth =
        third == std::string::npos ? third : call.Response.find(',', third + 1);
    if (fourth == std::string::npos) return;
    if (variants.QzShort)
        call.Response.erase(third);
    else
        call.Response.replace(third + 1, fourth - third - 1,
                              " " + std::to_string(variants.QzThird));
}

// "QP" gives the limits a download is held to: the test switch's when it sets them, else the model's.
void ProgramLimits(CommandCall& call, const CommandHandler& model)
{
    const SimBehaviour& behaviour = call.Context.Behaviour();
    // Both limits must be set, otherwise the model answers. Columns come first: 80 columns and
    // 1000 lines give "PR,80,1000,0".
    if (behaviour.ProgramLines > 0 && behaviour.ProgramColumns > 0)
        call.Response = "PR," + std::to_string(behaviour.ProgramColumns) + "," +
                        std::to_string(behaviour.ProgramLines) + ",0";
    else
        model(call);
    // The extra lines go around either answer, but not around a refusal.
    if (call.Error == 0 && behaviour.PageQueries.QpAroundLines)
        call.Response = kLinesBeforeProgramLimits + call.Response + kLinesAfterProgramLimits;
}

// Abort and motor off change nothing the simulator models; they must be accepted.
void Accept(CommandCall&) {}

}  // namespace

void RegisterPageQueries(CommandTable& table)
{
    const CommandHandler message = Previous(table, "MG");
    const CommandHandler records = Previous(table, "QZ");
    const CommandHandler limits = Previous(table, "QP");
    table.Register("MG", [message](CommandCall& call) { AxisCount(call, message); });
    table.Register("QZ", [records](CommandCall& call) { RecordInformation(call, records); });
    table.Register("QP", [limits](CommandCall& call) { ProgramLimits(call, limits); });
    for (const char* name : {"AB", "MO", "ST"})
        if (table.Find(name) == nullptr) table.Register(name, Accept);
}

bool ParsePageQueryFlag(const std::string& option, SimBehaviour& behaviour)
{
    if (option == "--axis-error")
        behaviour.PageQueries.AxisError = true;
    else if (option == "--qz-short")
        behaviour.PageQueries.QzShort = true;
    else if (option == "--qp-extra-lines")
        behaviour.PageQueries.QpAroundLines = true;
    else
        return false;
    return true;
}

bool ParsePageQueryOption(const std::string& option, const std::string& value,
                          SimBehaviour& behaviour, bool& good)
{
    // The return value says only whether the option belongs here. The number is stored even when
    // good is false, so the caller has to look at good before using the behaviour. For a foreign
    // option good is not touched.
    PageQueryVariants& variants = behaviour.PageQueries;
    int number = 0;
    if (option == "--axis-count") {
        good = ParseSmallNumber(value, number);
        // Kept as typed, because AxisCount puts it into the answer as text; an empty value would
        // mean no variant.
        variants.AxisCount = value;
    } else if (option == "--qz-third") {
        good = ParseSmallNumber(value, number);
        variants.QzThird = number;
    } else {
        return false;
    }
    return true;
}

std::string PageQueryUsage()
{
    return "  --axis-count N           answer \"MG_BV\" with N (e.g. 0 or 13) instead of the model's axes\n"
           "  --axis-error             refuse \"MG_BV\" with '?'\n"
           "  --qz-third N             third number of the \"QZ\" answer (52, 68, 60, 64: remote-I/O\n"
           "                           variants)\n"
           "  --qz-short               answer \"QZ\" with two numbers only\n"
           "  --qp-extra-lines         other lines before and after the \"PR\" line of \"QP\"\n";
}

}  // namespace ctlsim

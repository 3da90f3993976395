#include "PageQueries.h"

#include <cstdlib>
#include <memory>

#include "CommandTable.h"
#include "ErrorTable.h"
#include "SimBehaviour.h"

namespace ctlsim {

namespace {

constexpr const char* kAxisOperand = "_BV";
constexpr int kMaxProgramNumber = 100000;

bool ParseSmallNumber(const std::string& text, int& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
        return false;
    value = std::atoi(text.c_str());
    return value <= kMaxProgramNumber;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void AxisCount(CommandCall& call, const CommandHandler& message)
{
    if (Trimmed(call.Args) != kAxisOperand) {
        message(call);
        return;
    }
    const PageQueryVariants& variants = call.Context.Behaviour().PageQueries;
    if (variants.AxisError)
        return call.Refuse(ERROR_NOT_SUPPORTED);
    const std::string count =
        variants.AxisCount.empty() ? std::to_string(call.Context.Identity().Axes) : variants.AxisCount;
    call.Response = " " + count + ".0000";
}

void RecordInformation(CommandCall& call)
{
    const PageQueryVariants& variants = call.Context.Behaviour().PageQueries;
    const DataRecordLayout& layout = call.Context.Layout();
    if (variants.QzShort) {
        call.Response = " " + std::to_string(layout.Axes) + ", " + std::to_string(layout.GeneralBytes);
        return;
    }
    const unsigned third = variants.QzThird >= 0 ? unsigned(variants.QzThird) : layout.IoBytes;
    call.Response = " " + std::to_string(layout.Axes) + ", " + std::to_string(layout.GeneralBytes) + ", " +
                    std::to_string(third) + ", " + std::to_string(layout.AxisBytes);
}

void ProgramLimits(CommandCall& call)
{
    const PageQueryVariants& variants = call.Context.Behaviour().PageQueries;
    const std::string pr =
        "PR," + std::to_string(variants.ProgramColumns) + "," + std::to_string(variants.ProgramLines) + ",0";
    call.Response = variants.QpAroundLines ? "TH,4,8,0\r\n" + pr + "\r\nPR,1,2,3,4" : pr;
}

// Abort, motor off and stop change nothing the simulator models; they must be accepted.
void Accept(CommandCall&) {}

}  // namespace

void RegisterPageQueries(CommandTable& table)
{
    const CommandHandler* existing = table.Find("MG");
    const CommandHandler message = existing ? *existing : CommandHandler([](CommandCall& call) {
        call.Refuse(ERROR_NOT_SUPPORTED);
    });
    table.Register("MG", [message](CommandCall& call) { AxisCount(call, message); });
    table.Register("QZ", RecordInformation);
    table.Register("QP", ProgramLimits);
    table.Register("AB", Accept);
    table.Register("MO", Accept);
    table.Register("ST", Accept);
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

bool ParsePageQueryOption(const std::string& option, const std::string& value, SimBehaviour& behaviour,
                          bool& good)
{
    PageQueryVariants& variants = behaviour.PageQueries;
    int number = 0;
    if (option == "--axis-count") {
        good = ParseSmallNumber(value, number);
        variants.AxisCount = value;
    } else if (option == "--qz-third") {
        good = ParseSmallNumber(value, number);
        variants.QzThird = number;
    } else if (option == "--program-limits") {
        const std::size_t comma = value.find(',');
        good = comma != std::string::npos && ParseSmallNumber(value.substr(0, comma), variants.ProgramColumns) &&
               ParseSmallNumber(value.substr(comma + 1), variants.ProgramLines);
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
           "  --program-limits COLS,LINES\n"
           "                           the \"PR\" line of \"QP\" (default 80,2000)\n"
           "  --qp-extra-lines         other lines before and after the \"PR\" line of \"QP\"\n";
}

}  // namespace ctlsim

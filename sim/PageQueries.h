#pragma once
// What a connection page of the suite asks a controller after it opened it: the axis count
// ("MG_BV"), the data-record information ("QZ"), the program limits ("QP"), and the abort
// commands ("AB", "MO", "ST"). The variants let tests reproduce every answer the page must
// handle: an axis count of 0, 13 or an error, a "QZ" third number of the remote-I/O variants or
// a short reply, extra lines around the "PR" line of "QP".

#include <string>

namespace ctlsim {

class CommandTable;
struct SimBehaviour;

struct PageQueryVariants {
    std::string AxisCount;     // not empty: "MG_BV" answers this number instead of the model's
    bool AxisError = false;    // "MG_BV" is refused with '?'
    int QzThird = -1;          // >= 0: the third number of "QZ"
    bool QzShort = false;      // "QZ" answers two numbers only
    int ProgramColumns = 80;   // the "PR" line of "QP"
    int ProgramLines = 2000;
    bool QpAroundLines = false;  // other lines before and after the "PR" line
};

// Adds the handlers; "MG" keeps the table's earlier handler for every operand but "_BV".
void RegisterPageQueries(CommandTable& table);

// Takes the option when it is one of the page-query switches; false otherwise. good is false
// when the value is bad.
bool ParsePageQueryOption(const std::string& option, const std::string& value, SimBehaviour& behaviour,
                          bool& good);
// Options without a value; false when the option is none of them.
bool ParsePageQueryFlag(const std::string& option, SimBehaviour& behaviour);
// The --help paragraphs of these switches.
std::string PageQueryUsage();

}  // namespace ctlsim

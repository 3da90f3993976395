#pragma once
// Variants of what a connection page of the suite asks a controller after it opened it: the axis
// count ("MG_BV"), the data-record information ("QZ") and the program limits ("QP"), so that
// tests can reproduce every answer the page must handle: an axis count of 0, 13 or an error, a
// "QZ" third number of the remote-I/O variants or a short reply, extra lines around the "PR"
// line of "QP". Without a variant the model's own answers stand; the abort commands ("AB", "MO",
// "ST") are accepted.

#include <string>

namespace ctlsim {

class CommandTable;
struct SimBehaviour;

struct PageQueryVariants {
    std::string AxisCount;       // not empty: "MG_BV" answers this number instead of the model's
    bool AxisError = false;      // "MG_BV" is refused with '?'
    int QzThird = -1;            // >= 0: the third number of "QZ"
    bool QzShort = false;        // "QZ" answers its first two numbers only
    bool QpAroundLines = false;  // other lines before and after the "PR" line of "QP"
};

// Wraps the table's "MG", "QZ" and "QP" handlers with the variants; adds "AB" and "MO".
void RegisterPageQueries(CommandTable& table);

// Takes the option when it is one of the page-query switches with a value; false otherwise.
// good is false when the value is bad.
bool ParsePageQueryOption(const std::string& option, const std::string& value,
                          SimBehaviour& behaviour, bool& good);
// Options without a value; false when the option is none of them.
bool ParsePageQueryFlag(const std::string& option, SimBehaviour& behaviour);
// The --help paragraphs of these switches.
std::string PageQueryUsage();

}  // namespace ctlsim

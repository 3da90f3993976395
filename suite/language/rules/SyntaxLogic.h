#pragma once

#include <QString>

// The kinds of a rule element ("type" words of a logic element in the rule file).
namespace LogicKind {
enum Value : int {
    NoLogic = 0,
    Token = 1,         // one token of the type named by the key
    Set = 2,           // the define named by the key
    Arithmetic = 3,    // an arithmetic expression
    MotionTarget = 4,  // all axes, an axis designator or nothing, after a command
    MotionMask = 5,    // axis mask letters after a command
    Values = 6         // the data values after a motion target
};
}  // namespace LogicKind

// One element of a define or an instruction.
struct SyntaxLogic {
    int kind = LogicKind::NoLogic;
    QString key;
    int tokenType = 0;  // TokenTypeByName(key)
    bool optional = false;
    bool spPreReq = false;
    bool spPostReq = false;
    bool spPreAllow = true;
    bool spPostAllow = true;
    bool devSpPreReq = false;   // kept from the file; no check reads it
    bool devSpPostReq = false;  // kept from the file; no check reads it
    int spPreSize = 1;
    int spPostSize = 1;
};

// The logic kind of a "type" word (case-sensitive); 0 for any other word.
int LogicKindByName(const QString& word);

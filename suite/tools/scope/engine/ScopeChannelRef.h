#pragma once
// What a capture window reports for each of its operands.
#include <QString>

struct ScopeChannelRef {
    int windowId = -1;
    int plotId = -1;
    QString operand;
};

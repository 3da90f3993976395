#pragma once

#include <QList>
#include <QString>

// One finding of the checker.
struct SyntaxMessage {
    static constexpr int kRangeWarning = 1;  // an axis beyond the controller's limits
    static constexpr int kError = 2;
    static constexpr int kRuleFault = 3;  // a fault of the rule file itself

    int level = kError;
    int line = -1;
    int column = -1;  // -1: the end of the line
    QString text;

    bool operator==(const SyntaxMessage& other) const
    {
        return level == other.level && line == other.line && column == other.column &&
               text == other.text;
    }
};

using SyntaxMessageList = QList<SyntaxMessage>;

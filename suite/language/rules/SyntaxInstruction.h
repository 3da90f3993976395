#pragma once

#include <QList>
#include <QString>

#include "language/rules/SyntaxLogic.h"

// The grammar of one statement form. An invoked instruction is the one a command names
// through its command-set entry's rule; the others are tried on statements without a command.
struct SyntaxInstruction {
    QString key;
    QString info;
    bool invoke = false;
    QList<SyntaxLogic> logic;
};

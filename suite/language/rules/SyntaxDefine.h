#pragma once

#include <QList>
#include <QString>

#include "language/rules/SyntaxLogic.h"

namespace DefineType {
enum Value : int {
    None = 0,
    Pattern = 1,
    Set = 2
};
}  // namespace DefineType

// A named, reusable piece of grammar: a sequence (pattern) or alternatives (set).
struct SyntaxDefine {
    int type = DefineType::None;
    QString key;
    QString info;
    QList<SyntaxLogic> logic;
};

// The define type of a "type" word (case-sensitive); 0 for any other word.
int DefineTypeByName(const QString& word);

#pragma once

#include <QList>

#include "language/rules/SyntaxDefine.h"

// The groups of defines that can reach themselves again before the check takes a token: a
// define whose first element (or an element after ones that may take nothing) names itself,
// directly or through other defines, or opens an arithmetic element whose operand defines lead
// back to it. Checking any of them would recurse without end. Each group holds define
// positions in file order; the groups come in the order of their first define.
QList<QList<int>> FindLeftRecursiveDefines(const QList<SyntaxDefine>& defines);

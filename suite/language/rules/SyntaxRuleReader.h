#pragma once

#include <QDomElement>

#include "language/rules/SyntaxDefine.h"
#include "language/rules/SyntaxInstruction.h"
#include "language/rules/SyntaxLogic.h"

// Readers of the rule file's elements. Nothing is ever reported: unknown words give 0.
SyntaxDefine ParseSyntaxDefine(const QDomElement& element);
SyntaxInstruction ParseSyntaxInstruction(const QDomElement& element);
SyntaxLogic ParseSyntaxLogic(const QDomElement& element);

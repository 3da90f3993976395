#pragma once
// The expressions of the controller language: numbers (".03", "$1F"), variables, array elements
// ("POS[N+1]"), operands ("_TPA", "_TP~a", "_TM"), TIME, the functions @COS and @SIN (degrees)
// and @INT, unary minus, and the operators by rank: * and / before + and -, then the
// comparisons < > = <= >= <> (1 or 0), then & and | last; parentheses group.

#include <string>

#include "sim/CommandCall.h"

namespace ctlsim {

// How deep parentheses, functions and indices may nest.
constexpr int kMaxExpressionDepth = 32;

// Evaluates text as a whole; false (and the error "TC" tells) when it is not an expression or
// names something that does not exist.
bool EvaluateExpression(CommandContext& context, const std::string& text, double& value,
                        int& error);

// The axis letter of "A" or of "~a" (an axis variable), 0 when text is neither.
char ResolveAxis(CommandContext& context, const std::string& text);

}  // namespace ctlsim

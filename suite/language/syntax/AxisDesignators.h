#pragma once

#include "data/commands/CommandEntry.h"
#include "language/syntax/SyntaxStatement.h"
#include "language/syntax/SyntaxToken.h"

// The argument classes of CommandEntry::argumentClass that the checker tells apart.
namespace OperandClass {
constexpr int None = 0;
constexpr int Number = 1;
constexpr int DigitalInput = 2;
constexpr int DigitalOutput = 3;
constexpr int AnalogInput = 4;
constexpr int AnalogOutput = 5;
constexpr int Thread = 6;
constexpr int Ethernet = 7;
constexpr int AxisLetters = 8;
constexpr int Immediate = 11;
constexpr int ReadOnly = 12;
constexpr int PatternList = 13;
}  // namespace OperandClass

// True when the token's text is "~" and a letter a to h, or one axis letter the entry takes.
bool IsAxisDesignator(const SyntaxToken& token, const CommandEntry& entry);

// Marks the axis designator after a command of the axis-letter class, or, when the command
// word is really the start of a variable name ("SPX=5"), joins it back into one variable.
bool ResolveAxisDesignators(SyntaxStatement& statement);

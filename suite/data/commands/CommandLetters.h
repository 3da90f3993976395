#pragma once
// The argument classes and axis bits that single letters of an entry's "append" stand for.

// 'n' 1, 'i' 2, 'j' 3, 'k' 4, 'l' 5, 'q' 6, 't' 7, 'w' 'x' 'y' 8, 'c' 9, 'f' 10, 'd' 11,
// 'o' 12, '?' 13; any other letter 0.
int OperandClassOfLetter(char letter);

// 'x' 1, 'y' 2, 'w' 4; any other letter 0.
int AxisBitOfLetter(char letter);

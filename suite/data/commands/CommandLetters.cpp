/*
 * Maps one append letter to an argument class or an axis bit through two stateless switches, which
 * CommandEntry uses to derive its fields.
 */
#include "data/commands/CommandLetters.h"

#include "data/commands/CommandEntry.h"

int OperandClassOfLetter(char letter)
{
    switch (letter) {
    case 'n':
        return 1;
    case 'i':
        return 2;
    case 'j':
        return 3;
    case 'k':
        return 4;
    case 'l':
        return 5;
    case 'q':
        return 6;
    case 't':
        return 7;
    // The axis letters share one class; AxisBitOfLetter tells them apart.
    case 'w':
    case 'x':
    case 'y':
        return 8;
    case 'c':
        return 9;
    case 'f':
        return 10;
    case 'd':
        return 11;
    case 'o':
        return 12;
    case '?':
        return 13;
    default:
        return 0;
    }
}

int AxisBitOfLetter(char letter)
{
    switch (letter) {
    case 'x':
        return CommandAxisX;
    case 'y':
        return CommandAxisY;
    case 'w':
        return CommandAxisW;
    default:
        return 0;
    }
}

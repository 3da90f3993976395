#pragma once

#include <QString>

#include "language/syntax/TokenEntry.h"

// One token of a program line. The default-constructed token is the empty token, which
// stands for "no token" wherever an operation must return one. Kept small: a long line holds
// many of them (a one-character token shares its text, and every token shares its entry).
struct SyntaxToken {
    int kind = 0;          // TokenKind
    int type = 0;          // TokenType
    QString text;          // for gathered comments, strings and labels the joined pieces
    int line = -1;         // the line number given to the splitter
    int start = 0;         // column of the first character, from 0
    int end = -1;          // column of the last character, inclusive; -1: to the end of the line
    bool complete = true;  // false for an unfinished string or label
    TokenEntry entry;      // the command-set entry the word was matched to

    SyntaxToken() = default;
    SyntaxToken(int kind, int type, const QString& text, int line, int start, int end);

    bool Is(int wantedKind, int wantedType) const
    {
        return kind == wantedKind && type == wantedType;
    }
    // A separator space (a run of spaces after tokenizing); tabs are not spaces.
    bool IsSpace() const;
};

// Tokens are held in vectors; their members are all relocatable.
Q_DECLARE_TYPEINFO(SyntaxToken, Q_MOVABLE_TYPE);

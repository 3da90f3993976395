#pragma once

#include <QChar>
#include <QString>

// What produced a token and how it is to be read. The values 3 and 5 are unused.
namespace TokenKind {
enum Value : int {
    None = 0,       // the empty token
    Word = 1,       // text between separators, or a classified word
    Separator = 2,  // one separator character
    EndOfLine = 4,  // the closing token of every split line
    Comment = 6     // a comment gathered into one token
};
}  // namespace TokenKind

// What a token is. The names 1 to 5 and 7 to 42 are how the rule file refers to types.
namespace TokenType {
enum Value : int {
    Variable = 0,
    Operator = 1,  // a command
    Operand = 2,
    Function = 3,
    Keyword = 4,
    Label = 5,
    AutoSub = 6,  // a label naming a subroutine of the command set
    Designator = 7,
    DataComment = 8,
    DataString = 9,
    DataNumber = 10,
    Equal = 11,
    Plus = 12,
    Minus = 13,
    Divide = 14,
    Multi = 15,
    Modular = 16,
    Less = 17,
    Greater = 18,
    LessEqual = 19,
    GreatEqual = 20,
    NotEqual = 21,
    AND = 22,
    OR = 23,
    SemiColon = 24,
    Return = 25,
    NewLine = 26,
    EndLine = 27,
    Space = 28,
    Tick = 29,
    LPar = 30,
    RPar = 31,
    LSBrack = 32,
    RSBrack = 33,
    Comma = 34,
    Period = 35,
    Quote = 36,
    HEX = 37,
    AT = 38,
    Tilde = 39,
    Pound = 40,
    Caret = 41,
    Question = 42
};
constexpr int Last = Question;
}  // namespace TokenType

// The word that messages use for a token type ("variable" for 0, 6 and unknown numbers).
QString TokenTypeWord(int type);
// The type a separator character has; 0 for every character without one.
int CharTokenType(QChar c);
// The type whose rule-file name is `name` (case-sensitive); 0 for any other text.
int TokenTypeByName(const QString& name);
// Rank of an arithmetic operator: 2 for + -, 3 for / * %, 1 for brackets, -1 otherwise.
int ArithmeticPrecedence(int type);

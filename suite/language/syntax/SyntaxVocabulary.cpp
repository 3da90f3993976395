/*
 * Answers questions about token types from one constant table whose row number is the type id: the
 * word for messages, the type of a separator character, the type behind a rule-file name. The
 * character lookup runs on a second table derived from the first at its first use, so a new type
 * needs its row at the matching position. Type 0, Variable, doubles as the answer for whatever is
 * not found. Arithmetic ranks come from a separate switch.
 */
#include "language/syntax/SyntaxVocabulary.h"

#include <array>

namespace {

struct TokenTypeRow {
    const char* name;
    const char* word;
    char character;  // the separator character of this type, 0 when none
};

// Indexed by the type id.
constexpr std::array<TokenTypeRow, TokenType::Last + 1> kTokenTypes{{
    {"Variable", "variable", 0},
    {"Operator", "command", 0},
    {"Operand", "operand", 0},
    {"Function", "@ function", 0},
    {"Keyword", "keyword", 0},
    {"Label", "label", 0},
    {"AutoSub", "variable", 0},
    {"Designator", "designator", 0},
    {"DataComment", "comment", 0},
    {"DataString", "string", 0},
    {"DataNumber", "number", 0},
    {"Equal", "=", '='},
    {"Plus", "+", '+'},
    {"Minus", "-", '-'},
    {"Divide", "/", '/'},
    {"Multi", "*", '*'},
    {"Modular", "%", '%'},
    {"Less", "<", 0},
    {"Greater", ">", 0},
    {"LessEqual", "<=", 0},
    {"GreatEqual", ">=", 0},
    {"NotEqual", "<>", 0},
    {"AND", "&", 0},
    {"OR", "|", 0},
    {"SemiColon", ";", ';'},
    {"Return", "retrn", '\r'},
    {"NewLine", "newline", '\n'},
    {"EndLine", "end of line", 0},
    {"Space", "space", ' '},
    {"Tick", "`", '\''},
    {"LPar", "(", '('},
    {"RPar", ")", ')'},
    {"LSBrack", "[", '['},
    {"RSBrack", "]", ']'},
    {"Comma", ",", ','},
    {"Period", ".", '.'},
    {"Quote", "\"", '"'},
    {"HEX", "$", '$'},
    {"AT", "@", '@'},
    {"Tilde", "~", '~'},
    {"Pound", "#", '#'},
    {"Caret", "^", '^'},
    {"Question", "?", '?'},
}};

// Character -> type, built once from the table so that the tokenizer's hot path is a lookup.
struct CharTypeTable {
    std::array<unsigned char, 256> types{};
    CharTypeTable()
    {
        for (int type = 0; type <= TokenType::Last; ++type) {
            // Rows without a character are skipped, or they would claim slot 0. That slot must
            // stay 0, because toLatin1 gives 0 for a character beyond Latin-1.
            if (kTokenTypes[type].character != 0) {
                types[static_cast<unsigned char>(kTokenTypes[type].character)] =
                    static_cast<unsigned char>(type);
            }
        }
    }
};

constexpr int kPrecedenceNone = -1;
constexpr int kPrecedenceBracket = 1;
constexpr int kPrecedenceSum = 2;
constexpr int kPrecedenceProduct = 3;

}  // namespace

QString TokenTypeWord(int type)
{
    // Keeps the index inside the table: 43 or -1 reads row 0 and gives "variable".
    if (type < 1 || type > TokenType::Last) {
        return QString::fromLatin1(kTokenTypes[TokenType::Variable].word);
    }
    return QString::fromLatin1(kTokenTypes[type].word);
}

int CharTokenType(QChar c)
{
    static const CharTypeTable table;
    // The type is taken on the character's 8-bit form; characters beyond Latin-1 have none.
    return table.types[static_cast<unsigned char>(c.toLatin1())];
}

int TokenTypeByName(const QString& name)
{
    // An empty name gets the same answer as an unknown one, without the search.
    if (name.isEmpty()) {
        return TokenType::Variable;
    }
    for (int type = 1; type <= TokenType::Last; ++type) {
        if (name == QLatin1String(kTokenTypes[type].name)) {
            return type;
        }
    }
    return TokenType::Variable;
}

int ArithmeticPrecedence(int type)
{
    // Products outrank sums, so * (3) binds tighter than + (2); brackets rank below both, yet
    // above the -1 of a type that is no operator.
    switch (type) {
    case TokenType::Plus:
    case TokenType::Minus:
        return kPrecedenceSum;
    case TokenType::Divide:
    case TokenType::Multi:
    case TokenType::Modular:
        return kPrecedenceProduct;
    case TokenType::LPar:
    case TokenType::RPar:
        return kPrecedenceBracket;
    default:
        return kPrecedenceNone;
    }
}

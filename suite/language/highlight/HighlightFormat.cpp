/*
 * Maps a syntax token to a text format in two steps: the token's kind and type give a format type
 * number, and the number is looked up in a list of format entries. Zero means the token stays
 * uncoloured, so callers test for it before searching the list.
 */
#include "language/highlight/HighlightFormat.h"

#include "data/commands/SyntaxFormatNames.h"
#include "language/syntax/SyntaxVocabulary.h"

int SyntaxFormatTypeOfToken(const SyntaxToken& token)
{
    // Decided by kind alone, so the type of a comment token does not matter.
    if (token.kind == TokenKind::Comment) {
        return SyntaxFormatComment;
    }
    if (token.kind != TokenKind::Word) {
        return 0;
    }
    switch (token.type) {
    case TokenType::Operator:
        return SyntaxFormatOperator;
    case TokenType::Operand:
        return SyntaxFormatOperand;
    case TokenType::Function:
        return SyntaxFormatFunction;
    case TokenType::Keyword:
    case TokenType::Designator:
        return SyntaxFormatKeyword;
    case TokenType::Label:
        return SyntaxFormatLabel;
    case TokenType::AutoSub:
        return SyntaxFormatAutoSub;
    case TokenType::DataComment:
        return SyntaxFormatComment;
    case TokenType::DataString:
        return SyntaxFormatString;
    case TokenType::DataNumber:
        return SyntaxFormatNumber;
    default:
        return 0;
    }
}

const SyntaxFormatEntry* FindSyntaxFormat(const QList<SyntaxFormatEntry>& formats, int type)
{
    // With duplicate entries of one type, the earliest in the list wins.
    for (const SyntaxFormatEntry& entry : formats) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

bool ApplyHighlightFormat(SyntaxFormatEntry& out, const QList<SyntaxFormatEntry>& formats,
                          const SyntaxToken& token)
{
    const int type = SyntaxFormatTypeOfToken(token);
    if (type == 0) {
        return false;
    }
    const SyntaxFormatEntry* entry = FindSyntaxFormat(formats, type);
    if (entry == nullptr) {
        return false;
    }
    // Only the format is copied; on both failing paths above, the caller's entry keeps what it
    // held.
    out.format = entry->format;
    return true;
}

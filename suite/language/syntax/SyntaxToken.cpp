/*
 * Builds a complete token without an entry; both kind and type decide whether it is a separator
 * space.
 */
#include "language/syntax/SyntaxToken.h"

#include "language/syntax/SyntaxVocabulary.h"

SyntaxToken::SyntaxToken(int kind, int type, const QString& text, int line, int start, int end)
    : kind(kind), type(type), text(text), line(line), start(start), end(end)
{}

bool SyntaxToken::IsSpace() const
{
    return Is(TokenKind::Separator, TokenType::Space);
}

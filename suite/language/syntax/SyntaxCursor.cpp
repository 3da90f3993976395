/*
 * Gives the rule checks bounded access to a statement's tokens and collects their messages. Reads
 * go through At, so a cursor without a statement or with an index out of range yields an empty
 * token.
 */
#include "language/syntax/SyntaxCursor.h"

SyntaxCursor::SyntaxCursor(SyntaxStatement* statement, const QString& key, const QString& info,
                           int index, bool matched)
    : statement(statement), key(key), info(info), index(index), matched(matched)
{}

int SyntaxCursor::TokenCount() const
{
    return statement == nullptr ? 0 : statement->tokens.size();
}

const SyntaxToken& SyntaxCursor::At(int position) const
{
    // Static, so that the returned reference outlives the call.
    static const SyntaxToken kEmptyToken;
    if (!InsideStatement(position)) {
        return kEmptyToken;
    }
    return statement->tokens.at(position);
}

const SyntaxToken& SyntaxCursor::Current() const
{
    return At(index);
}

void SyntaxCursor::AddMessage(int level, const SyntaxToken& at, const QString& text)
{
    // Copies line and start from the token, so the message does not depend on it later.
    messages.append(SyntaxMessage{level, at.line, at.start, text});
}

void SyntaxCursor::AddError(const SyntaxToken& at, const QString& text)
{
    AddMessage(SyntaxMessage::kError, at, text);
}

// Leaves the cursor where it is.
int NextNonSpaceIndex(const SyntaxCursor& cursor)
{
    if (cursor.index < 0) {
        return -1;
    }
    for (int position = cursor.index; position < cursor.TokenCount(); ++position) {
        if (!cursor.statement->tokens.at(position).IsSpace()) {
            return position;
        }
    }
    return -1;
}

#pragma once

#include <QString>

#include "language/syntax/SyntaxMessage.h"
#include "language/syntax/SyntaxStatement.h"
#include "language/syntax/SyntaxToken.h"

// The walk of one instruction (or define) over one statement.
struct SyntaxCursor {
    SyntaxStatement* statement = nullptr;  // not owned
    SyntaxMessageList messages;
    QString key;
    QString info;
    int index = 0;
    bool matched = false;  // the instruction or define applies to the statement
    bool passed = false;   // the last check step succeeded

    SyntaxCursor() = default;
    SyntaxCursor(SyntaxStatement* statement, const QString& key, const QString& info, int index,
                 bool matched);

    // The token at `index`, or the empty token when there is none. The reference stays valid
    // while the statement's tokens are not changed (the checks never change them).
    const SyntaxToken& Current() const;
    // The token at `position`, or the empty token.
    const SyntaxToken& At(int position) const;
    int TokenCount() const;
    bool InsideStatement(int position) const { return position >= 0 && position < TokenCount(); }
    // Adds a message at a token's line and first column.
    void AddMessage(int level, const SyntaxToken& at, const QString& text);
    void AddError(const SyntaxToken& at, const QString& text);
};

// The first index at or after the cursor's whose token is not a space; -1 when none.
int NextNonSpaceIndex(const SyntaxCursor& cursor);

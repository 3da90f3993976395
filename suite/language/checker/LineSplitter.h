#pragma once

#include <QString>

#include "language/syntax/SyntaxToken.h"

// Cuts one line into its raw pieces, one at a time: words, one-character separators, then the
// end-of-line token (SplitLineTokens gives them all at once). Walking a long line this way
// holds only the pieces not yet taken, never a list of all of them.
class LineSplitter
{
public:
    LineSplitter(int line, const QString& text);

    // The next piece; false once the end-of-line token has been given.
    bool Next(SyntaxToken& piece);

private:
    const QString text_;
    const int line_;
    int column_ = 0;                 // where the search for the next separator goes on
    int begin_ = 0;                  // where the current word began
    bool separatorWaiting_ = false;  // the separator that ended the word just given comes next
    SyntaxToken separator_;
    bool ended_ = false;
};

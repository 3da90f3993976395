#pragma once

#include <QVector>

#include "language/syntax/SyntaxToken.h"

// Token sequences: a line's pieces, a statement's tokens.
using SyntaxTokenList = QVector<SyntaxToken>;

// One statement of a line: its tokens in line order and whether it is valid.
struct SyntaxStatement {
    static constexpr int kValid = 1;
    static constexpr int kInvalid = 0;

    int status = kValid;  // the tokenizer and the instruction check set kInvalid
    SyntaxTokenList tokens;
};

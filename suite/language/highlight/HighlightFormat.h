#pragma once

#include <QList>

#include "language/syntax/SyntaxToken.h"
#include "settings/SyntaxFormatEntry.h"

// The syntax format type that colours a token; 0 when it stays uncoloured.
int SyntaxFormatTypeOfToken(const SyntaxToken& token);

// The first format of the token's type, or null when there is none.
const SyntaxFormatEntry* FindSyntaxFormat(const QList<SyntaxFormatEntry>& formats, int type);

// The Terminal's choice: copies the format into `out` (its type unchanged); false when none.
bool ApplyHighlightFormat(SyntaxFormatEntry& out, const QList<SyntaxFormatEntry>& formats,
                          const SyntaxToken& token);

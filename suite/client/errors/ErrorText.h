#pragma once
// The suite's own texts for result codes and the clean-up that turns a controller reply into
// display text. Pure functions, callable from any thread.

#include <QByteArray>
#include <QString>

#include "common/TervoTypes.h"

// The suite's English text for a result code; empty for a code it has no text for.
QString ErrorText(TervoError code);

// The reply up to its first NUL, CR LF made LF, trimmed; then one trailing ':' (stripColon) or,
// failing that, one trailing '>' (stripPrompt) removed, and trimmed again.
QString CleanReply(const QByteArray& reply, bool stripColon, bool stripPrompt);

// "<text> (<code>)", followed by " with reply: <cleaned reply>" when the reply holds anything.
QString ErrorWithReply(TervoError code, const QByteArray& reply);

#pragma once

#include <QSharedDataPointer>

#include "data/commands/CommandEntry.h"

// The command-set entry of a token, held shared. A line may hold a token per character, and a
// copy of an entry (a dozen texts) in each token would cost many times the line: the tokens
// of a word share the checker's one copy instead. Reads as a const CommandEntry; the empty
// handle reads as the empty entry. Assigning an entry makes a copy of its own.
class TokenEntry
{
public:
    TokenEntry() = default;
    TokenEntry(
        const CommandEntry&
            entry);  // NOLINT(google-explicit-constructor): a token's entry is set as a value

    const CommandEntry& operator*() const;
    const CommandEntry* operator->() const { return &**this; }
    operator const CommandEntry&() const { return **this; }  // NOLINT(google-explicit-constructor)

private:
    struct Shared : QSharedData {
        explicit Shared(const CommandEntry& entry) : entry(entry) {}
        const CommandEntry entry;
    };
    QExplicitlySharedDataPointer<const Shared> shared_;
};

Q_DECLARE_TYPEINFO(TokenEntry, Q_MOVABLE_TYPE);

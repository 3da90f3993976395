/*
 * Copies an entry once for sharing; an empty handle reads one static entry.
 */
#include "language/syntax/TokenEntry.h"

TokenEntry::TokenEntry(const CommandEntry& entry) : shared_(new Shared(entry)) {}

const CommandEntry& TokenEntry::operator*() const
{
    static const CommandEntry kEmptyEntry;
    return shared_ ? shared_->entry : kEmptyEntry;
}

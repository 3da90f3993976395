#pragma once
// Hands out the ids of a range in turn, starting at a random place, and skips the ids still in
// use: an id is not given again soon after its owner went, so a late message for the old owner
// does not reach a new one. Shared by the client and the connection registries, which call it
// under their own lock.

#include <cstdlib>

#include "common/TervoTypes.h"

class IdRange
{
public:
    IdRange(TervoId first, TervoId last)
        : first_(first), last_(last),
          next_(static_cast<TervoId>(first + std::rand() % (last - first + 1)))
    {}

    // The next id for which inUse(id) is false, trying at most tries ids. False when all were in use.
    template <typename InUse>
    bool Next(InUse inUse, int tries, TervoId& id)
    {
        for (int tried = 0; tried < tries; ++tried) {
            const TervoId candidate = next_;
            next_ = next_ >= last_ ? first_ : static_cast<TervoId>(next_ + 1);
            if (!inUse(candidate)) {
                id = candidate;
                return true;
            }
        }
        return false;
    }

    // For tests: the next candidate.
    void SetNext(TervoId id) { next_ = id; }

private:
    TervoId first_;
    TervoId last_;
    TervoId next_;
};

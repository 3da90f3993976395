/*
 * Keeps named rows of numbers within one shared budget of elements. The public methods here each
 * take the lock for their work on the arrays, while UsedLocked counts the elements and relies on
 * its caller to hold the lock. Two calls in a row are not one step: an array seen by Has may be
 * gone before Get, so callers must heed the result of each call.
 */
#include "sim/language/ArrayStore.h"

#include <algorithm>

#include "sim/language/VariableStore.h"

namespace ctlsim {

// Existing arrays stay even when they no longer fit; only later Define calls feel the smaller
// space.
void ArrayStore::SetSpace(std::size_t elements)
{
    std::lock_guard<std::mutex> guard(lock_);
    space_ = elements;
}

std::size_t ArrayStore::FreeElements() const
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::size_t used = UsedLocked();
    // After SetSpace the arrays may hold more than the space, and the unsigned difference would
    // wrap around.
    return used >= space_ ? 0 : space_ - used;
}

bool ArrayStore::Define(const std::string& name, std::size_t count)
{
    if (!IsVariableName(name) || count == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    // A re-dimensioned array gives its old elements back first.
    const std::size_t others = UsedLocked() - (found == arrays_.end() ? 0 : found->second.size());
    // Written without the sum others + count, which could overflow. With a space of 100 and 60
    // elements in other arrays, a count of 50 is refused because 60 > 50. The first test keeps the
    // subtraction from wrapping.
    if (count > space_ || others > space_ - count) return false;
    // Re-dimensioning adds no array and so is allowed at the limit.
    if (found == arrays_.end() && arrays_.size() >= kMaxArrays) return false;
    arrays_[name] = std::vector<double>(count, 0.0);
    return true;
}

void ArrayStore::Remove(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    arrays_.erase(name);
}

bool ArrayStore::Has(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return arrays_.count(name) != 0;
}

std::size_t ArrayStore::Size(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    return found == arrays_.end() ? 0 : found->second.size();
}

bool ArrayStore::Get(const std::string& name, std::size_t index, double& value) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    if (found == arrays_.end() || index >= found->second.size()) return false;
    value = found->second[index];
    return true;
}

bool ArrayStore::Set(const std::string& name, std::size_t index, double value)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    if (found == arrays_.end() || index >= found->second.size()) return false;
    found->second[index] = value;
    return true;
}

bool ArrayStore::Values(const std::string& name, std::vector<double>& values) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    if (found == arrays_.end()) return false;
    values = found->second;
    return true;
}

bool ArrayStore::SetValues(const std::string& name, const std::vector<double>& values)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    // A shorter list is fine: the elements after it keep their values, and the array keeps its
    // size.
    if (found == arrays_.end() || values.size() > found->second.size()) return false;
    std::copy(values.begin(), values.end(), found->second.begin());
    return true;
}

std::vector<std::pair<std::string, std::size_t>> ArrayStore::List() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::pair<std::string, std::size_t>> list;
    for (const auto& entry : arrays_)
        list.emplace_back(entry.first, entry.second.size());
    return list;
}

void ArrayStore::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    arrays_.clear();
}

// Must not lock by itself: std::mutex is not recursive, and the callers already hold it.
std::size_t ArrayStore::UsedLocked() const
{
    std::size_t used = 0;
    for (const auto& entry : arrays_)
        used += entry.second.size();
    return used;
}

}  // namespace ctlsim

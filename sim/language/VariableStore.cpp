/*
 * Keeps a bounded set of named numbers in a map behind one mutex, where each method locks for
 * itself, so none may call another while it holds the lock.
 */
#include "sim/language/VariableStore.h"

#include <cctype>
#include <cmath>

namespace ctlsim {

bool IsVariableName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength ||
        !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    // The cast matters because isalnum is undefined for negative char values.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool VariableStore::Get(const std::string& name, double& value) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = values_.find(name);
    if (found == values_.end()) return false;
    value = found->second;
    return true;
}

double ControllerNumber(double value)
{
    // For example 0.1 * 65536 is 6553.6, rounds to 6554 and is stored as about 0.100006.
    return std::round(value * kFractionSteps) / kFractionSteps;
}

bool VariableStore::Set(const std::string& name, double value)
{
    if (!IsVariableName(name)) return false;
    value = ControllerNumber(value);
    std::lock_guard<std::mutex> guard(lock_);
    auto found = values_.find(name);
    if (found != values_.end()) {
        found->second = value;
        return true;
    }
    // A full store refuses new names only; existing ones were updated above.
    if (values_.size() >= kMaxVariables) return false;
    values_.emplace(name, value);
    return true;
}

void VariableStore::Remove(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    values_.erase(name);
}

bool VariableStore::Has(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return values_.count(name) != 0;
}

std::vector<std::pair<std::string, double>> VariableStore::List() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The copy is made under the lock, so callers can walk it freely.
    return {values_.begin(), values_.end()};
}

void VariableStore::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    values_.clear();
}

}  // namespace ctlsim

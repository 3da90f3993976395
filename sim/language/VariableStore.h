#pragma once
// The controller's variables: named numbers that assignments ("speed=100") set and expressions
// read. Names are case-sensitive ("no" and "NO" differ). The count is bounded, so that a program
// that invents names can never exhaust the simulator.
//
// Thread-safe: its own lock, so tests may read it while a front end serves a peer.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ctlsim {

// How many variables the controller holds at most.
constexpr std::size_t kMaxVariables = 510;
// Letters and digits a variable or array name may have at most.
constexpr std::size_t kMaxNameLength = 8;

// The controller keeps numbers with a fraction of 16 bits: a variable holds the nearest
// 1/65536 (halves away from zero), so a value halved again and again stops at the smallest step.
constexpr double kFractionSteps = 65536.0;
double ControllerNumber(double value);

// A letter, then letters, digits or '_', up to kMaxNameLength.
bool IsVariableName(const std::string& name);

class VariableStore
{
public:
    // False when there is no variable of that name.
    bool Get(const std::string& name, double& value) const;
    // Creates the variable when it is new; false when the name is not a name or the store full.
    bool Set(const std::string& name, double value);
    // Nothing happens when there is no such variable.
    void Remove(const std::string& name);
    bool Has(const std::string& name) const;
    // The variables in name order.
    std::vector<std::pair<std::string, double>> List() const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::map<std::string, double> values_;
};

}  // namespace ctlsim

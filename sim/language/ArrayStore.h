#pragma once
// The controller's arrays: named rows of numbers that "DM" makes, "DA" removes, programs and
// recordings fill and "QU"/"QD" move. All arrays share one space of elements ("--array-space"),
// so that a program that dimensions without end can never exhaust the simulator.
//
// Thread-safe: its own lock, so tests may read it while a front end serves a peer.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ctlsim {

// Elements all arrays together may hold, unless the controller is told otherwise.
constexpr std::size_t kDefaultArraySpace = 16000;
// Arrays the controller holds at most.
constexpr std::size_t kMaxArrays = 30;

class ArrayStore
{
public:
    explicit ArrayStore(std::size_t space = kDefaultArraySpace) : space_(space) {}

    void SetSpace(std::size_t elements);
    // Elements not taken by any array.
    std::size_t FreeElements() const;

    // Makes the array (or re-dimensions it) with count zeros; false when the name is not a name,
    // count is 0, or the space or the count of arrays would be exceeded (nothing changes then).
    bool Define(const std::string& name, std::size_t count);
    // Nothing happens when there is no such array.
    void Remove(const std::string& name);
    bool Has(const std::string& name) const;
    std::size_t Size(const std::string& name) const;  // 0 when there is no such array

    // One element; false when there is no such array or the index is outside it.
    bool Get(const std::string& name, std::size_t index, double& value) const;
    bool Set(const std::string& name, std::size_t index, double value);
    // All values; false when there is no such array.
    bool Values(const std::string& name, std::vector<double>& values) const;
    // Sets the values from the first on; false when there is no such array or too many values.
    bool SetValues(const std::string& name, const std::vector<double>& values);

    // The arrays in name order with their sizes.
    std::vector<std::pair<std::string, std::size_t>> List() const;
    void Clear();

private:
    std::size_t UsedLocked() const;

    mutable std::mutex lock_;
    std::size_t space_;
    std::map<std::string, std::vector<double>> arrays_;
};

}  // namespace ctlsim

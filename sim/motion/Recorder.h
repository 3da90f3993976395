#pragma once
// Recording into arrays: "RA" names the arrays, "RD" the operands, "RC k,n" takes n values of
// each, one every period (2^(k + offset) samples on models with power-of-two rates, else
// k + offset, at least 1), the first at the sample after the command. "RC0" stops, "RC?" and
// "_RC" tell whether it records, "_RD" the index of the next value.

#include <cstdint>
#include <string>
#include <vector>

namespace ctlsim {

// Arrays (and operands) one recording takes at most.
constexpr std::size_t kMaxRecordedArrays = 8;

struct Recorder {
    std::vector<std::string> Arrays;
    std::vector<std::string> Operands;
    bool Active = false;
    std::uint64_t FirstSample = 0;
    std::uint64_t Period = 1;
    std::uint64_t Count = 0;
    std::uint64_t Next = 0;  // index of the next value
};

}  // namespace ctlsim

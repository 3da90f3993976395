#pragma once
// Byte-string helpers for the golden-byte tests of the protocol records.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The given byte values.
inline Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int value : values)
        out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

// A text field: TAG_STRING, the text and its NUL. Sized once and filled: gcc 12 at -O2 and
// above takes the growth path of an insert into a one-byte vector for an out-of-bounds copy
// (a false -Warray-bounds in the standard library).
inline Bytes T(const char* text)
{
    const std::size_t length = std::strlen(text) + 1;
    Bytes out(1 + length);
    out[0] = 0x8F;
    std::memcpy(out.data() + 1, text, length);
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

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

// A text field: TAG_STRING, the text and its NUL.
inline Bytes T(const char* text)
{
    Bytes out{0x8F};
    out.insert(out.end(), text, text + std::strlen(text) + 1);
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

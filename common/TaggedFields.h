#pragma once
// Tagged fields: the building blocks of the records that describe a client, a device and a
// network interface. Each field is a tag byte and its value; every record ends with a lone
// TAG_STRING byte.
//
// Positions are ints: a writer or reader returns the position after its field, or -1 when the
// field does not fit or does not parse. Passing -1 on makes every later field fail too, so a
// record can be written or read as a plain sequence and checked once at the end.
//
// Each writer requires two free bytes after its field, so the closing byte always fits; each
// reader requires at least one byte after its field, which the closing byte provides.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/WireBytes.h"

namespace tervo {

constexpr std::uint8_t TAG_U8 = 0x81;
constexpr std::uint8_t TAG_U16 = 0x82;
constexpr std::uint8_t TAG_U32 = 0x84;
constexpr std::uint8_t TAG_STRING = 0x8F;
constexpr std::uint8_t TAG_END = TAG_STRING;  // closes every record

constexpr int kTagFailed = -1;

// ---- writers ----

inline int EncodeU8(std::uint8_t* buffer, int size, int position, std::uint8_t value)
{
    if (buffer == nullptr || position < 0 || position + 3 >= size) return kTagFailed;
    buffer[position] = TAG_U8;
    buffer[position + 1] = value;
    return position + 2;
}

inline int EncodeU16(std::uint8_t* buffer, int size, int position, std::uint16_t value)
{
    if (buffer == nullptr || position < 0 || position + 4 >= size) return kTagFailed;
    buffer[position] = TAG_U16;
    PutU16BE(buffer + position + 1, value);
    return position + 3;
}

inline int EncodeU32(std::uint8_t* buffer, int size, int position, std::uint32_t value)
{
    if (buffer == nullptr || position < 0 || position + 6 >= size) return kTagFailed;
    buffer[position] = TAG_U32;
    PutU32BE(buffer + position + 1, value);
    return position + 5;
}

// Writes the tag, the text and its NUL. Fails when the text is longer than maxLength. The text
// is measured with a bound, so a buffer of maxLength characters without NUL is refused rather
// than read past.
inline int EncodeString(std::uint8_t* buffer, int size, int position, const char* text,
                        int maxLength)
{
    if (buffer == nullptr || text == nullptr || position < 0 || maxLength < 0) return kTagFailed;
    const std::size_t length = strnlen(text, static_cast<std::size_t>(maxLength) + 1);
    if (length > static_cast<std::size_t>(maxLength) ||
        static_cast<long long>(position) + static_cast<long long>(length) + 3 >= size)
        return kTagFailed;
    buffer[position] = TAG_STRING;
    std::memcpy(buffer + position + 1, text, length);
    buffer[position + 1 + static_cast<int>(length)] = 0;
    return position + static_cast<int>(length) + 2;
}

// Writes a text field from a fixed character buffer: its text is at most one character shorter
// than the buffer, which is also what every reader requires.
template <std::size_t Capacity>
inline int EncodeText(std::uint8_t* buffer, int size, int position, const char (&text)[Capacity])
{
    return EncodeString(buffer, size, position, text, static_cast<int>(Capacity) - 1);
}

// Closes a record written from the start of the buffer: returns its length, or the failed
// position (no closing byte is written then).
inline int EncodeEnd(std::uint8_t* buffer, int size, int position)
{
    if (buffer == nullptr || position < 1 || position >= size)
        return position < 1 ? position : kTagFailed;
    buffer[position] = TAG_END;
    return position + 1;
}

// ---- readers ----

inline int ReadTagU8(const std::uint8_t* payload, int size, int position, std::uint8_t& value)
{
    value = 0;
    if (payload == nullptr || position < 0 || position + 2 >= size || payload[position] != TAG_U8)
        return kTagFailed;
    value = payload[position + 1];
    return position + 2;
}

inline int ReadTagU16(const std::uint8_t* payload, int size, int position, std::uint16_t& value)
{
    value = 0;
    if (payload == nullptr || position < 0 || position + 3 >= size || payload[position] != TAG_U16)
        return kTagFailed;
    value = GetU16BE(payload + position + 1);
    return position + 3;
}

inline int ReadTagU32(const std::uint8_t* payload, int size, int position, std::uint32_t& value)
{
    value = 0;
    if (payload == nullptr || position < 0 || position + 5 >= size || payload[position] != TAG_U32)
        return kTagFailed;
    value = GetU32BE(payload + position + 1);
    return position + 5;
}

// Reads a text field into out (capacity bytes, NUL included). Fails when the NUL is missing or
// is the payload's last byte, or when the text does not fit with its NUL; out is then left as
// it was.
inline int ReadTagString(const std::uint8_t* payload, int size, int position, char* out,
                         int capacity)
{
    if (payload == nullptr || out == nullptr || position < 0 || position + 2 >= size ||
        payload[position] != TAG_STRING || capacity <= 0)
        return kTagFailed;
    const std::uint8_t* text = payload + position + 1;
    const std::size_t available = static_cast<std::size_t>(size - position - 1);
    const void* nul = std::memchr(text, 0, available);
    if (nul == nullptr) return kTagFailed;
    const int length = static_cast<int>(static_cast<const std::uint8_t*>(nul) - text);
    if (position + 1 + length >= size - 1 || length >= capacity) return kTagFailed;
    std::memcpy(out, text, static_cast<std::size_t>(length) + 1);
    return position + length + 2;
}

template <std::size_t Capacity>
inline int ReadTagText(const std::uint8_t* payload, int size, int position, char (&out)[Capacity])
{
    return ReadTagString(payload, size, position, out, static_cast<int>(Capacity));
}

// Copies text into a fixed character buffer, cut to fit with its NUL.
template <std::size_t Capacity>
inline void SetText(char (&field)[Capacity], const char* text)
{
    const std::size_t length = text == nullptr ? 0 : strnlen(text, Capacity - 1);
    if (length > 0) std::memcpy(field, text, length);
    std::memset(field + length, 0, Capacity - length);
}

}  // namespace tervo

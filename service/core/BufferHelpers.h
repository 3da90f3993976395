#pragma once
// Owned heap buffers that report a lack of memory as -98 instead of throwing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "common/TervoTypes.h"

using ByteBuffer = std::unique_ptr<std::uint8_t[]>;
using TextBuffer = std::unique_ptr<char[]>;

// A zeroed buffer of n bytes, or none when memory runs out.
ByteBuffer AllocateZeroed(std::size_t n);

// Frees *buffer; when n is not 0 gives it a fresh zeroed buffer of n bytes, else leaves it
// empty. -100 when no buffer address is given, -98 when memory runs out (buffer left empty).
TervoError ResetBuffer(ByteBuffer* buffer, std::size_t n);

// A heap copy of text, or none for no text, an empty text or a lack of memory.
TextBuffer DuplicateString(const char* text);

// A new T, or none when memory runs out.
template <class T>
std::unique_ptr<T> MakeOrNull()
{
    return std::unique_ptr<T>(new (std::nothrow) T());
}

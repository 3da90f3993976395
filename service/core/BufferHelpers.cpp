/*
 * Obtains heap buffers through the non-throwing new, so a lack of memory comes back as an empty
 * pointer or a result code.
 */
#include "core/BufferHelpers.h"

#include <cstring>

#include "common/ResultCodes.h"

ByteBuffer AllocateZeroed(std::size_t n)
{
    return ByteBuffer(new (std::nothrow) std::uint8_t[n]());
}

TervoError ResetBuffer(ByteBuffer* buffer, std::size_t n)
{
    if (buffer == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    // Freed before the new block is requested, so the two never take up memory together.
    buffer->reset();
    if (n == 0) return tervo::RESULT_OK;
    *buffer = AllocateZeroed(n);
    return *buffer ? tervo::RESULT_OK : tervo::ERR_NO_MEMORY;
}

TextBuffer DuplicateString(const char* text)
{
    if (text == nullptr || text[0] == '\0') return nullptr;
    const std::size_t length = std::strlen(text);
    TextBuffer copy(new (std::nothrow) char[length + 1]);
    if (copy) std::memcpy(copy.get(), text, length + 1);
    return copy;
}

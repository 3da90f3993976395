#pragma once
// Every text of the service is formatted or copied into a fixed buffer; what does not fit is
// cut to the buffer size less one. BoundedText<N> is such a buffer, filled printf-style:
//
//     Format512 line("Connected to %s", address);
//     Log(line.c_str());
//
// and CopyText fills a fixed field of a record from a text:
//
//     CopyText(record.Model, name);

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Formats into the caller's buffer of `size` bytes (cut to size-1); returns buffer.
// A null buffer or a size below 1 writes nothing and returns nullptr.
__attribute__((format(printf, 3, 4))) inline char* FormatTo(char* buffer, std::size_t size,
                                                            const char* format, ...)
{
    if (buffer == nullptr || size < 1) return nullptr;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return buffer;
}

// Copies at most `length` bytes of text into the caller's buffer of `size` bytes; the text
// ends at a NUL among those bytes, so it need not be terminated itself. Cut to size-1 and always
// terminated; the rest of the buffer is zeroed, so a record's fixed field carries no stale
// bytes. A null text copies as the empty text. A null buffer or a size below 1 writes nothing
// and returns nullptr; otherwise returns buffer.
inline char* CopyText(char* buffer, std::size_t size, const void* text, std::size_t length)
{
    if (buffer == nullptr || size < 1) return nullptr;
    const char* bytes = static_cast<const char*>(text);
    std::size_t count = bytes != nullptr ? (length < size - 1 ? length : size - 1) : 0;
    if (count > 0) {
        if (const void* end = std::memchr(bytes, '\0', count))
            count = static_cast<std::size_t>(static_cast<const char*>(end) - bytes);
        std::memcpy(buffer, bytes, count);
    }
    std::memset(buffer + count, 0, size - count);
    return buffer;
}

// Copies a terminated text into the caller's buffer of `size` bytes, as above.
inline char* CopyText(char* buffer, std::size_t size, const char* text)
{
    if (buffer == nullptr || size < 1) return nullptr;
    return CopyText(buffer, size, text, text != nullptr ? strnlen(text, size - 1) : 0);
}

// Copies a terminated text into a fixed field of a record, as above.
template <std::size_t Size>
char* CopyText(char (&field)[Size], const char* text)
{
    return CopyText(field, Size, text);
}

template <std::size_t Size>
class BoundedText
{
public:
    static constexpr std::size_t kSize = Size;

    BoundedText() { text_[0] = '\0'; }
    __attribute__((format(printf, 2, 3))) explicit BoundedText(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text_, Size, format, args);
        va_end(args);
    }

    const char* c_str() const { return text_; }
    char* data() { return text_; }
    operator const char*() const { return text_; }

private:
    char text_[Size];
};

using Format16 = BoundedText<16>;      // one hex byte of a log dump
using Format128 = BoundedText<128>;    // network search texts
using Format256 = BoundedText<256>;    // BOOTP texts
using Format450 = BoundedText<450>;    // text-mode lines
using Format512 = BoundedText<512>;    // every log line and most messages
using Format1024 = BoundedText<1024>;  // longer texts, error texts, device commands
using Format2048 = BoundedText<2048>;  // the log file name at rotation

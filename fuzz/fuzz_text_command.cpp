// A text session's command line, as a person may type it: the parser must take any bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/ClientModeServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The session hands the parser one NUL-terminated line of at most kMaxTextLineLength bytes.
    const std::size_t length =
        size < static_cast<std::size_t>(kMaxTextLineLength) ? size : kMaxTextLineLength;
    std::string line(reinterpret_cast<const char*>(data), length);
    line = line.c_str();
    tervo::DataHeader header{};
    std::uint8_t arguments[kTextArgumentSize];
    int argumentSize = 0;
    ParseTextCmd(line.c_str(), header, arguments, argumentSize);
    if (argumentSize < 0 || argumentSize > kTextArgumentSize) __builtin_trap();
    return 0;
}

// The program compressor, which fits a user's program file into the controller's limits before
// a download. Whatever it hands back for sending must fit those limits; a failure hands back
// nothing.
//
// Input: most lines (2 bytes), most columns (1 byte), two switch bits (1 byte), the program.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "client/transfer/CVxrCompress.h"

namespace {

// Large enough for the models' limits (2000 lines, 80 columns) and the edges below them.
constexpr int kMostLines = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const int maxLines = input.TakeWord() % kMostLines;
    const int maxColumns = input.TakeByte();
    const std::uint8_t switches = input.TakeByte();
    const QString program = suitefuzz::Latin1Text(input.Rest());

    CVxrCompress compressor(maxLines, maxColumns, 0);
    compressor.disabledByPreferences = switches & 1;
    compressor.tickContinuation = switches & 2;
    const QStringList lines = compressor.Compress(program);
    if (compressor.failed) {
        if (!lines.isEmpty()) std::abort();
        return 0;
    }
    if (lines.size() > maxLines) std::abort();
    for (const QString& line : lines)
        if (line.trimmed().size() > maxColumns) std::abort();
    CVxrCompress::Tokenize(program);
    return 0;
}

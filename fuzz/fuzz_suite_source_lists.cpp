// The controller's "LV" and "LA" replies as the Source tool reads them: parsing never fails,
// every entry has a name, and array sizes are positive numbers.
//
// Input: the cleaned reply (Latin-1).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "tools/monitor/source/SourceListReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    for (const SourceListEntry& entry : ParseVariableList(reply)) {
        if (entry.first.contains(QLatin1Char('=')) || entry.first.contains(QLatin1Char('\n')))
            std::abort();
    }
    for (const SourceListEntry& entry : ParseArrayList(reply)) {
        bool isNumber = false;
        if (entry.first.isEmpty() || entry.second.toInt(&isNumber) <= 0 || !isNumber) std::abort();
    }
    return 0;
}

// The Scope's curve-settings text as a settings file may hold it (by hand or damaged): reading it
// must never fail, it is taken only with exactly eleven fields, and what is written from a text
// read reads back and writes the same again.
//
// Input: the text (Latin-1).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "tools/scope/view/ScopeCurveSettingsText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    ScopeCurveSettings read;
    const bool taken = read.Read(text);
    const bool eleven =
        text.split(QLatin1Char('$'), Qt::KeepEmptyParts).size() == ScopeCurveSettings::kFieldCount;
    if (taken != eleven) std::abort();
    if (!taken) return 0;
    const QString written = read.Write();
    ScopeCurveSettings again;
    if (!again.Read(written)) std::abort();
    if (again.Write() != written) std::abort();
    return 0;
}

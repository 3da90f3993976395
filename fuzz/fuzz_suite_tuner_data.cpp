// Tuner data files as they come from disk (written by hand, cut short or damaged): reading never
// fails (a field that is no finite number reads 0), keeps five columns of one length, and what
// is written from a read file reads back to the same text.
//
// Input: the file's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "tools/tuner/trace/TunerDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = suitefuzz::Bytes(data, size);
    TunerDataColumns read;
    const bool taken = TunerDataFile::Parse(text, read);
    const int count = read.Samples();
    if (taken != (count > 0)) std::abort();
    for (const QVector<double>* column : {&read.rp, &read.tp, &read.te, &read.tt}) {
        if (column->size() != count) std::abort();
    }
    if (!taken) return 0;
    // Written numbers are rounded to six digits once; the second round trip changes nothing.
    const QByteArray written = TunerDataFile::Format(read);
    TunerDataColumns again;
    if (!TunerDataFile::Parse(written, again) || again.Samples() != count) std::abort();
    if (TunerDataFile::Format(again) != written) std::abort();
    return 0;
}

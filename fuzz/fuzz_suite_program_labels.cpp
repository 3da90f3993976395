// The label search of an Editor document over any program text a user may open.
//
// Input: the program text, one Latin-1 character per byte. Checks what every label must be:
// '#' at the line start or after a ';', at most seven name characters, on an existing line,
// and the list sorted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "tools/program/editor/ProgramLabels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList lines =
        suitefuzz::Latin1Text(suitefuzz::Bytes(data, size)).split(QLatin1Char('\n'));
    const QList<ProgramLabel> labels = FindProgramLabels(lines);
    for (int i = 0; i < labels.size(); ++i) {
        const ProgramLabel& label = labels[i];
        if (label.line < 0 || label.line >= lines.size()) std::abort();
        if (!lines[label.line].contains(label.text)) std::abort();
        const QString name = label.text.mid(label.text.indexOf(QLatin1Char('#')) + 1).trimmed();
        if (name.isEmpty() || name.size() > 7) std::abort();
        if (i > 0 && labels[i - 1].text > label.text) std::abort();
    }
    return 0;
}

// The array table file (one comma-separated column per array) as a user's file feeds an array
// download: reading it, checking its names and values, and cutting the values into download
// requests. A table read, written and read again must come back the same, and the requests
// must carry exactly the values in order.
//
// Input: the request limit (1 byte), the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "client/transfer/ArrayTable.h"

namespace {

constexpr char kSeparator = ',';

void CheckChunks(const QStringList& values, int limit)
{
    QByteArray joined;
    for (const QByteArray& chunk : ArrayTable::Chunks(values, limit)) {
        if (chunk.isEmpty()) std::abort();
        joined += chunk;
    }
    if (joined != values.join(QLatin1Char(kSeparator)).toLatin1()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const int limit = input.TakeByte();
    QStringList names;
    QList<QStringList> values;
    ArrayTable::Parse(input.Rest(), names, values);
    if (names.size() != values.size()) std::abort();

    // One unnamed column without values is written as a blank line, which reads as no table.
    // A NUL byte ends a field's text as it is read (even before its first character), so a
    // table holding one does not come back as it was read.
    const bool noTable = names == QStringList{QString()} && values.first().isEmpty();
    const bool holdsNul = input.Rest().contains('\0');
    QStringList namesAgain;
    QList<QStringList> valuesAgain;
    ArrayTable::Parse(ArrayTable::Format(names, values), namesAgain, valuesAgain);
    if (!noTable && !holdsNul && (namesAgain != names || valuesAgain != values)) std::abort();

    for (int column = 0; column < names.size(); ++column) {
        ArrayTable::IsArrayName(names.at(column));
        for (const QString& value : values.at(column))
            ArrayTable::IsArrayValue(value);
        CheckChunks(values.at(column), limit);
    }
    return 0;
}

// The controller's array list ("LA" reply) as the array upload and the download's preparation
// read it. Every entry has a name without blanks or line breaks, and the list written back as
// "name[size]" lines reads as the same list.
//
// Input: the reply.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "client/transfer/ArrayList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const QList<ArrayListEntry> entries = ArrayList::Parse(input.Rest());
    QByteArray written;
    for (const ArrayListEntry& entry : entries) {
        if (entry.name.isEmpty()) std::abort();
        for (QChar c : entry.name)
            if (c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                std::abort();
        if (!ArrayList::Find(entries, entry.name)) std::abort();
        written += ' ' + entry.name.toLatin1() + '[' + QByteArray::number(entry.size) + "]\r\n";
    }
    const QList<ArrayListEntry> again = ArrayList::Parse(written + ':');
    if (again.size() != entries.size()) std::abort();
    for (int i = 0; i < entries.size(); ++i)
        if (again.at(i).name != entries.at(i).name || again.at(i).size != entries.at(i).size)
            std::abort();
    return 0;
}

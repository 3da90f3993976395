// The tool drag text as any program may drop it on the Watch or the Scope: reading it must
// never fail, and what a writer makes of the items read must read back the same.
//
// Input: the text (Latin-1).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "framework/ToolDragText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    ToolDragText read;
    if (ReadToolDragText(text, read) != IsToolDragText(text)) std::abort();
    if (!IsToolDragText(text)) return 0;

    // Keys without the separators come back whole from a written text.
    QList<ToolDragItem> items;
    for (const ToolDragItem& item : read.items) {
        if (item.key.contains(QLatin1Char('#')) || item.key.contains(QLatin1Char('$'))) continue;
        items.append(item);
    }
    if (items.isEmpty()) return 0;
    ToolDragText again;
    if (!ReadToolDragText(WriteToolDragText(QStringLiteral("Source"), read.window, items), again))
        std::abort();
    if (again.window != read.window || again.items.size() != items.size()) std::abort();
    for (int i = 0; i < items.size(); ++i) {
        if (again.items[i].kind != items[i].kind || again.items[i].key != items[i].key)
            std::abort();
    }
    return 0;
}

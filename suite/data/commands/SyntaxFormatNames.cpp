/*
 * Converts between syntax format numbers and names by position in one table.
 */
#include "data/commands/SyntaxFormatNames.h"

namespace {

// The order must follow the SyntaxFormat enum, because a name's index plus 1 is its format number:
// "Number" at index 2 is 3.
constexpr const char* kFormatNames[] = {"Comment",  "String",   "Number",  "Keyword", "Label",
                                        "Function", "Operator", "Operand", "AutoSub"};
constexpr int kFormatCount = sizeof(kFormatNames) / sizeof(kFormatNames[0]);

}  // namespace

QString SyntaxFormatName(int format)
{
    // Numbers start at 1, so kFormatCount itself is still valid.
    if (format < SyntaxFormatComment || format > kFormatCount) return QString();
    return QLatin1String(kFormatNames[format - SyntaxFormatComment]);
}

int SyntaxFormatType(const QString& name)
{
    for (int index = 0; index < kFormatCount; ++index) {
        if (name.compare(QLatin1String(kFormatNames[index]), Qt::CaseInsensitive) == 0)
            return index + SyntaxFormatComment;
    }
    return SyntaxFormatNone;
}

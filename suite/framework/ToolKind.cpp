/*
 * Translates tool kinds to key and title texts through two tables indexed by kind, and finds a
 * kind again by searching the keys.
 */
#include "framework/ToolKind.h"

namespace {

// Must follow the order of the ToolKind values, as must the titles below.
const char* const kKeys[kToolKindCount] = {"Terminal", "Editor", "Viewer",        "Scope",
                                           "Watch",    "Tuner",  "Configuration", "Source"};
const char* const kTitles[kToolKindCount] = {"Terminal", "Editor", "Viewer",        "Scope",
                                             "Watch",    "Tuner",  "Configuration", "Data Source"};
const char* const kNoneText = "None";

bool IsToolKind(int kind)
{
    return kind >= 0 && kind < kToolKindCount;
}

}  // namespace

QString ToolKindKey(int kind)
{
    return QLatin1String(IsToolKind(kind) ? kKeys[kind] : kNoneText);
}

QString ToolKindTitle(int kind)
{
    return QLatin1String(IsToolKind(kind) ? kTitles[kind] : kNoneText);
}

// Titles are not searched: "Source" gives 7, but "Data Source" gives ToolKindNone, as does "None".
int ToolKindFromKey(const QString& key)
{
    for (int kind = 0; kind < kToolKindCount; ++kind) {
        if (key == QLatin1String(kKeys[kind])) return kind;
    }
    return ToolKindNone;
}

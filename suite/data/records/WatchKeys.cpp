/*
 * Joins window id, kind tag and trimmed name into a key, and answers unusable input with an empty
 * string; window 3 and " Speed " give "3$DEV_VAR$Speed".
 */
#include "data/records/WatchKeys.h"

namespace {
constexpr int kNoWindow = -1;
const QString kVariableTag = QStringLiteral("$DEV_VAR$");
const QString kArrayTag = QStringLiteral("$DEV_ARRAY$");
}  // namespace

QString BuildVariableWatchKey(int windowId, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (windowId == kNoWindow || trimmed.isEmpty()) return QString();
    return QString::number(windowId) + kVariableTag + trimmed;
}

QString BuildArrayWatchKey(int windowId, const QString& name, int index)
{
    const QString trimmed = name.trimmed();
    // Index 0 is valid: window 2, "Pos" and 0 give "2$DEV_ARRAY$Pos[0]".
    if (windowId == kNoWindow || trimmed.isEmpty() || index < 0) return QString();
    return QString::number(windowId) + kArrayTag + trimmed + QLatin1Char('[') +
           QString::number(index) + QLatin1Char(']');
}

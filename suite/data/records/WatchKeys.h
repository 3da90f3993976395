#pragma once
// The keys under which the Watch keeps controller variables and array cells.

#include <QString>

// "<window>$DEV_VAR$<name>" (name trimmed); empty for window -1 or a blank name.
QString BuildVariableWatchKey(int windowId, const QString& name);
// "<window>$DEV_ARRAY$<name>[<index>]" (name trimmed); empty for window -1, a blank name or a
// negative index.
QString BuildArrayWatchKey(int windowId, const QString& name, int index);

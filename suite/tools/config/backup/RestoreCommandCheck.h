#pragma once
// What a restore may send from a backup file. The file is outside input: as stored, its texts
// would choose the commands the controller runs. So an item's stored text is sent only when
// every command in it is one that the item's own set form makes, a "Cmd" entry only in a form
// the tool itself writes for that key, and variables and arrays only with plain names and
// values. The file format is unchanged: every backup the tool writes passes.

#include "tools/config/items/ConfigItem.h"

#include <QString>

// The failure text of an entry that is refused.
extern const char* const kNotARestoreCommand;

// Each command of `text` (commands end in CR) is the item's set command for a column below
// `columns` and some value without ';', CR or control characters that is not a number beyond
// the finite ones; and there are no more commands than columns, as the tool writes them.
bool IsItemRestoreText(const ConfigItem& item, const QString& text, int columns);
// The most "Cmd" entries the tool writes for a whole-row item on a model with `axes` axes.
int MaxRowRestoreCommands(const ConfigItem& item, int axes);
// One "Cmd" entry of a whole-row item ("GA", "BA", "MT", "MO") is a command that the tool
// writes for that row on a model with `axes` axes.
bool IsRowRestoreCommand(const ConfigItem& item, const QString& command, int axes);
// A variable or array name: letters, digits and '_', at most 8 characters, not starting with a
// digit.
bool IsRestoreName(const QString& name);
// A variable's value: a finite number, or a quoted text without ';', '"' or line ends inside.
bool IsRestoreVariableValue(const QString& value);
// An array's size the controller can hold.
bool IsRestoreArraySize(int size);

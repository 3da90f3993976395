#pragma once
// How the Configuration tool's table is laid out for a controller model: the value columns of
// an item, the rows an array item expands into, and the commands that write a whole row of the
// items the controller sets for all axes at once. Pure functions of the item and the model.

#include "tools/config/items/ConfigItem.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ControllerInfo;

// The value columns of an item: 1 for reserved and system items, the model's axes, planes or
// imaginary axes for the axis-like ones, 1 for titles and blanks, 0 for anything else.
int ConfigColumnCount(const ConfigItem& item, const ControllerInfo& model);

// Channels of an array item whose range the controller gives ("?"): the caller asks its
// arrayQuery and passes the last channel (0 when it could not ask or got no number).
// An array system item becomes one record per channel (key, commands and label numbered);
// every other item comes back alone. A "do" item of a model without a whole bank gives none.
QList<ConfigItem> ExpandArrayItem(const ConfigItem& item, const ControllerInfo& model,
                                  int queriedLastChannel = 0);

// The commands that write a whole row of a "GA", "BA", "MO" or "MT" item from the values of
// its columns (one per axis, in order; a null text is a missing cell and is skipped); none for
// other keys.
QStringList BuildRowCommands(const ConfigItem& item, const QStringList& values);

// The keys written with a whole row at once.
bool IsRowCommandKey(const QString& key);

// The channel number of an analog-range row ("AQ3" gives 3), or -1 for any other key.
int AnalogRangeChannel(const QString& key);

// A value as the controller sends it, in whatever number format is set ("1", "1.0000",
// " 1.0"): trimmed and read as a number. `ok` says whether it was one ("?" is not).
double ControllerNumber(const QString& text, bool* ok);

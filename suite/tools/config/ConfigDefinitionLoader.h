#pragma once
// Our "utility.xml" read from the data folder (never the working directory: a file planted
// where the suite is started must not choose the commands sent to a controller). It is read
// anew on every call, so a changed file takes effect with the next table; a missing or
// malformed file gives empty lists and no table rows.

#include "tools/config/items/ConfigItem.h"

#include <QList>
#include <QString>

struct ControllerInfo;

QList<ConfigItem> ReadConfigDefinitions();
// The model's rows of one section; empty for a model without a name or without definitions.
QList<ConfigItem> ReadDisplayRows(const ControllerInfo& model, const QString& revision, int section,
                                  const QList<ConfigItem>& definitions);

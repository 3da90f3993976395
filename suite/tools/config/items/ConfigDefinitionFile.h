#pragma once
// The readers of our "utility.xml", the file that describes every configuration item and each
// model's table layout, from its parsed document. They report nothing: a document without the
// elements on the way gives an empty list. Finding and parsing the file is the caller's (the
// tool reads it from the data folder anew for every table).

#include "tools/config/items/ConfigItem.h"

#include <QList>
#include <QString>

class QDomDocument;

// The definition file's name in the data folder.
extern const char* const kConfigDefinitionFileName;

// Every "cnfg" of the first "cnfgRef", sections in the order reserved, system, axis, plane,
// imaginary, each in file order.
QList<ConfigItem> ReadConfigDefinitions(const QDomDocument& document);

// The rows of section `section` (1..5) of the layout of the model named `modelName`, in file
// order: "config" rows take a copy of the first definition with their key, titles and blanks
// become records of their own; rows whose refCheck the revision text lacks are dropped.
QList<ConfigItem> ReadDisplayRows(const QDomDocument& document, const QString& modelName,
                                  const QString& revision, int section,
                                  const QList<ConfigItem>& definitions);

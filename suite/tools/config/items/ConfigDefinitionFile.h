#pragma once
// The readers of "utility.xml", the file in the data folder that describes every configuration
// item and each model's table layout. They report nothing: a missing or malformed file, or a
// missing element on the way, gives an empty list. The file is read anew on every call.

#include "tools/config/items/ConfigItem.h"

#include <QList>
#include <QString>

class QDomDocument;
struct ControllerInfo;

// The definition file's name in the data folder.
extern const char* const kConfigDefinitionFileName;

// Every "cnfg" of the first "cnfgRef", sections in the order reserved, system, axis, plane,
// imaginary, each in file order.
QList<ConfigItem> ReadConfigDefinitions();
QList<ConfigItem> ReadConfigDefinitions(const QDomDocument& document);

// The rows of section `section` (1..5) of the model's layout, in file order: "config" rows
// take a copy of the first definition with their key, titles and blanks become records of
// their own; rows whose refCheck the revision text lacks are dropped.
QList<ConfigItem> ReadDisplayRows(const ControllerInfo& model, const QString& revision, int section,
                                  const QList<ConfigItem>& definitions);
QList<ConfigItem> ReadDisplayRows(const QDomDocument& document, const ControllerInfo& model,
                                  const QString& revision, int section,
                                  const QList<ConfigItem>& definitions);

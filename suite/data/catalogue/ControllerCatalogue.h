#pragma once
// The lookups of the controller catalogue, "controller.xml" in the data folder.

#include "data/catalogue/ControllerInfo.h"

#include <QList>
#include <QString>

// They read "controller.xml" in the data folder anew on every call (a changed file
// takes effect at once); they keep no state and may be called from any thread. A missing or
// malformed file, or no match, gives the defaults with an empty name; nothing is reported.

// The first "controller" element whose "name" equals name exactly.
ControllerInfo ControllerInfoByName(const QString& name);
// The first "controller" element whose hexadecimal "flag" equals id.
ControllerInfo ControllerInfoById(int id);
// The model named by the first "default" element.
ControllerInfo DefaultControllerInfo();
// Every "controller" element in document order; empty when the file cannot be opened.
QList<ControllerInfo> ListControllerInfos();

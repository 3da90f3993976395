#pragma once
// One command group of "codeset.xml" ("vxrGroup"): how the command-help dialog sorts entries.

#include <QString>

struct CommandGroupEntry {
    QString key;
    QString display;
    bool isDefault = false;  // the group shown first
};

#pragma once
// The configuration part of a backup file (".bak", ini format through QSettings): the
// controller's identity and every backed-up item as the commands that write it back. Values
// are stored as texts, so the file holds them readably (a byte array would be encoded).

#include "tools/config/backup/ConfigSnapshot.h"

class QSettings;

class ConfigBackupWriter
{
public:
    // Groups "SystemInfo" and "Configuration" from what the window shows.
    static void WriteConfiguration(QSettings& file, const ConfigSnapshot& snapshot);
    // Group "Data", array "Variable", from the controller's variable list ("NAME= value" lines).
    static void WriteVariables(QSettings& file, const QString& list);
    // The name and size of each line of the controller's array list ("NAME[size]").
    static QList<QPair<QString, int>> ParseArrayList(const QString& list);
    // The file's path with ".bak" added unless it ends in it (in any case).
    static QString WithBackupSuffix(const QString& path);
};

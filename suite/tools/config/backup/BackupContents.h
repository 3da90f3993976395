#pragma once
// What a backup file (".bak") holds, read whole before a restore sends anything: the device it
// was taken from, the configuration texts and command lists by item key, the variables, the
// arrays and the program, each as the file stores it (unchecked).

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct BackupArray {
    QString name;        // trimmed, double quotes removed
    int size = 0;        // "Size" read as a decimal integer (0 when missing)
    QStringList values;  // "Value", the elements as stored
};

struct BackupContents {
    QString device;                            // "SystemInfo/Device", empty when missing
    QHash<QString, QString> texts;             // "Configuration/<key>" single texts
    QHash<QString, QStringList> commandLists;  // "Configuration/<key>" arrays of "Cmd"
    QList<QPair<QString, QString>> variables;  // "Data/Variable": trimmed name and value
    QList<BackupArray> arrays;                 // "Data/Array"
    QString program;                           // "Program/Program", empty when missing

    // The stored text of a configuration item (empty when missing).
    QString Text(const QString& key) const { return texts.value(key); }
};

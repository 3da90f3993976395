#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One array the controller lists: its name and the number of its elements.
struct ArrayListEntry {
    QString name;
    int size = 0;
};

// The controller's answer to "LA": one "name[size]" per array. Controllers put one entry on each
// line, indented, but a reply may as well run them together on one line, so entries are taken
// between any run of blanks, CR or LF. Reading them apart at single spaces only would hide
// every array after the first of a line-per-entry reply, and an array that exists would then be
// dimensioned again.
class ArrayList
{
public:
    // The reply up to its first NUL, the prompt ':' left out. A size that is missing or not a
    // decimal number reads 0; a piece without a name is skipped.
    static QList<ArrayListEntry> Parse(const QByteArray& reply);
    // The entry of this name (compared exactly), or null.
    static const ArrayListEntry* Find(const QList<ArrayListEntry>& entries, const QString& name);
};

#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The controller's lists of variables ("LV") and arrays ("LA"), as (name, text) pairs in the
// reply's order. Both take the reply already cleaned of its prompt.
using SourceListEntry = QPair<QString, QString>;

// "NAME= VALUE" lines: (name, value), both trimmed; lines without exactly one '=' are skipped.
QList<SourceListEntry> ParseVariableList(const QString& reply);
// " NAME[SIZE]" lines: (name, size text); lines without a name, a ']' or a size above 0 are
// skipped.
QList<SourceListEntry> ParseArrayList(const QString& reply);

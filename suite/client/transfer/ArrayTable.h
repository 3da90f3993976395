#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The array table file (one comma-separated column per array, CR LF line ends, as the
// controller tools have always written it) and the pieces an array download sends.
class ArrayTable
{
public:
    // A header line with the names, then one line per index until no array has a value there;
    // a shorter array leaves its field empty.
    static QByteArray Format(const QStringList& names, const QList<QStringList>& values);

    // Reads a table back: names from the header (trimmed, double quotes removed), per column the
    // non-empty fields in order; fields beyond the header are ignored.
    // Accepts CR LF or LF line ends.
    static void Parse(const QByteArray& file, QStringList& names, QList<QStringList>& values);

    // The values of one array as download requests: every value but the last carries a ',';
    // a chunk is closed before a piece would make it `limit` characters or longer.
    static QList<QByteArray> Chunks(const QStringList& values, int limit);

    // The client's rule for array names: letters, digits and '_' only, so that a name can never
    // carry a second command.
    static bool IsArrayName(const QString& name);

    // A value the controller takes as a number: optional sign, digits, optional fraction;
    // or '$' and hex digits.
    static bool IsArrayValue(const QString& value);
};

/*
 * Lets GoogleTest print strings and string lists as quoted text, which it finds by overload when
 * an assertion fails.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable Qt values in GoogleTest messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    // The separator precedes all but the first item: a and b give {"a", "b"}, and an empty list
    // gives {}.
    for (int index = 0; index < list.size(); ++index)
        *out << (index ? ", \"" : "\"") << list.at(index).toStdString() << '"';
    *out << '}';
}

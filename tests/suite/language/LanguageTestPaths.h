#pragma once

#include <QString>
#include <QtGlobal>

// Where the language tests find their fixtures and the shipped data files.
inline QString LanguageSourceDir()
{
    return QString::fromLocal8Bit(qgetenv("TERVO_SOURCE_DIR"));
}
inline QString LanguageFixtureDir()
{
    return LanguageSourceDir() + QStringLiteral("/tests/suite/language/data");
}
inline QString ShippedDataDir()
{
    return LanguageSourceDir() + QStringLiteral("/data");
}

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

/*
 * Builds fixture and shipped data paths under TERVO_SOURCE_DIR and swaps TERVO_DATA_DIR for the
 * lifetime of one object, whose constructor saves the old value and whose destructor puts it back.
 */
#pragma once
// Points TERVO_DATA_DIR at one fixture folder of tests/suite/data/data/ for a test and
// restores the previous value afterwards.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstdlib>

inline QString DataFixtureDir(const char* folder)
{
    return QString::fromLocal8Bit(std::getenv("TERVO_SOURCE_DIR")) +
           QStringLiteral("/tests/suite/data/data/") + QLatin1String(folder);
}

inline QString ShippedDataDir()
{
    return QString::fromLocal8Bit(std::getenv("TERVO_SOURCE_DIR")) + QStringLiteral("/data");
}

class ScopedDataDir
{
public:
    explicit ScopedDataDir(const QString& folder)
        : m_hadPrevious(qEnvironmentVariableIsSet("TERVO_DATA_DIR")),
          m_previous(qgetenv("TERVO_DATA_DIR"))
    {
        qputenv("TERVO_DATA_DIR", folder.toLocal8Bit());
    }
    ~ScopedDataDir()
    {
        // An unset variable and one set to an empty text both give an empty m_previous, so the
        // flag decides between restoring and removing.
        if (m_hadPrevious)
            qputenv("TERVO_DATA_DIR", m_previous);
        else
            qunsetenv("TERVO_DATA_DIR");
    }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

private:
    bool m_hadPrevious;
    QByteArray m_previous;
};

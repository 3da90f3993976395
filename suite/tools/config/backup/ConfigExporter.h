#pragma once
// The parameter export: the configuration as a command file that the program tools download
// to a controller ("RC 0", motors off, stop, the number formats, every backed-up item, "EN").

#include "tools/config/backup/ConfigSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

class ConfigExporter
{
public:
    explicit ConfigExporter(const ConfigSnapshot& snapshot) : m_snapshot(snapshot) {}

    // The lines of the file, in order, without line ends.
    QStringList Lines();
    // Rows written after all others; the window reads them again afterwards.
    const QList<int>& DeferredRows() const { return m_deferred; }

    // Writes the lines with CR LF line ends, as controller program files keep them, in place of
    // the file's old content only once all of them are written. False when the file could not
    // be written whole (the old one is then as it was); `error` then says why.
    static bool WriteFile(const QString& path, const QStringList& lines, QString* error);

private:
    // Appends a command text: each carriage return ends a line.
    void AddCommands(const QString& text);
    // An analog range that follows its locked partner is not written.
    bool IsLockedChannel(const ConfigItem& item) const;
    // The address follows the DHCP setting: only with DHCP off (or unknown) is it written.
    bool AddressWanted() const;

    const ConfigSnapshot& m_snapshot;
    QStringList m_lines;
    QList<int> m_deferred;
};

/*
 * Builds a command file from a snapshot and writes it to disk. Lines() puts header remarks and
 * setup commands first, then the number formats, the whole-row items, the single items, the
 * deferred rows and the motor-off row, closing with "EN". Command texts pass through AddCommands,
 * which cuts them into lines. Lines() starts by clearing both member lists, so DeferredRows()
 * describes the latest call. The snapshot is held by reference and must outlive the exporter.
 */
#include "tools/config/backup/ConfigExporter.h"

#include "tools/config/table/ConfigTableLayout.h"

#include <QSaveFile>

namespace {

constexpr int kRemoteIoModelId = 0x41;
const QLatin1String kMotorOffKey("MO");
const QLatin1String kDeadbandKey("DB");
const QLatin1String kFeedbackKey("AF");
const QLatin1String kAddressKey("IA");
const QLatin1String kDhcpKey("DH");
const QLatin1String kAnalogRangePrefix("AQ");

}  // namespace

void ConfigExporter::AddCommands(const QString& text)
{
    if (text.isEmpty()) return;
    QStringList pieces = text.split(QLatin1Char('\r'));
    // "A\rB\r" splits into "A", "B" and an empty piece after the last return; that piece is
    // dropped so that no blank line follows the commands.
    if (pieces.last().isEmpty()) pieces.removeLast();
    m_lines += pieces;
}

bool ConfigExporter::IsLockedChannel(const ConfigItem& item) const
{
    // Either lock is enough here; which channel is the follower shows in its row being read-only.
    return (m_snapshot.oddChannelLock || m_snapshot.evenChannelLock) &&
           item.key.startsWith(kAnalogRangePrefix) && item.readOnly;
}

bool ConfigExporter::AddressWanted() const
{
    bool found = false;
    // Not found covers an absent row, a cell that does not exist and a text that is no number. In
    // these cases the address is still written.
    const double dhcp = m_snapshot.FirstCellNumber(kDhcpKey, &found);
    return !found || dhcp == 0.0;
}

QStringList ConfigExporter::Lines()
{
    m_lines.clear();
    m_deferred.clear();
    const ConfigSnapshot& snapshot = m_snapshot;
    const bool remoteIo = snapshot.model.flag == kRemoteIoModelId;
    m_lines << QStringLiteral("REM Source Firmware = ") + snapshot.firmware
            << QStringLiteral("REM Source Serial = ") + snapshot.serial
            << QStringLiteral("REM Total Axis = ") + QString::number(snapshot.model.maxAxis)
            << QStringLiteral("REM ") << QStringLiteral("REM Setup Command")
            << QStringLiteral("RC 0");
    if (!remoteIo) m_lines << QStringLiteral("MO");
    m_lines << QStringLiteral("ST") << QStringLiteral("REM ")
            << QStringLiteral("REM Special Configuration");
    for (const ConfigItem& item : snapshot.specialItems)
        AddCommands(snapshot.SpecialCommand(item));
    m_lines << QStringLiteral("REM ");

    const int rows = snapshot.rows.size();
    for (int row = 0; row < rows; ++row) {
        const ConfigItem& item = snapshot.rows.at(row).item;
        // The motor-off row is held back for the last pass. The commands are joined with nothing
        // between them because AddCommands splits at the carriage returns they carry.
        if (ConfigSnapshot::IsBackedUp(item) && IsRowCommandKey(item.key) &&
            item.key != kMotorOffKey)
            AddCommands(snapshot.RowCommands(row).join(QString()));
    }
    for (int row = 0; row < rows; ++row) {
        const ConfigItem& item = snapshot.rows.at(row).item;
        if (!ConfigSnapshot::IsBackedUp(item) || IsRowCommandKey(item.key) || IsLockedChannel(item))
            continue;
        // FindRow looks only at the rows above this one. If the feedback row is not among them,
        // the dead band waits until the table has been walked.
        if (remoteIo && item.key == kDeadbandKey && snapshot.FindRow(kFeedbackKey, row) < 0) {
            m_deferred << row;
            continue;
        }
        if (item.key == kAddressKey) {
            // Waiting changes only the place of the address, since AddressWanted() reads the whole
            // snapshot. A row deferred here can still be dropped below, and DeferredRows() lists
            // it all the same.
            if (snapshot.FindRow(kDhcpKey, row) < 0) {
                m_deferred << row;
                continue;
            }
            if (!AddressWanted()) continue;
        }
        AddCommands(snapshot.SingleText(row));
    }
    for (const int row : m_deferred) {
        if (snapshot.rows.at(row).item.key == kAddressKey && !AddressWanted()) continue;
        AddCommands(snapshot.SingleText(row));
    }
    for (int row = 0; row < rows; ++row) {
        const ConfigItem& item = snapshot.rows.at(row).item;
        if (ConfigSnapshot::IsBackedUp(item) && item.key == kMotorOffKey)
            AddCommands(snapshot.RowCommands(row).join(QString()));
    }
    m_lines << QStringLiteral("EN");
    return m_lines;
}

bool ConfigExporter::WriteFile(const QString& path, const QStringList& lines, QString* error)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    // The old file stays until the new one is whole: a short write is no error to the file
    // class, nor is a failed flush to the commit, so each is checked before the commit.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    // The write returns -1 or a smaller count when bytes did not go out, and the flush is tried
    // only after a full count.
    if (written) written = file.write(bytes) == bytes.size() && file.flush();
    if (written) {
        written = file.commit();
    } else if (file.isOpen()) {
        // A file that failed to open has nothing to cancel. After a cancel the target keeps its
        // old content.
        file.cancelWriting();
    }
    // A short write sets no error: the file class has nothing to say about it.
    if (!written && error) {
        *error = file.error() == QFileDevice::NoError
                     ? QStringLiteral("it could not be written whole (is the disk full?)")
                     : file.errorString();
    }
    return written;
}

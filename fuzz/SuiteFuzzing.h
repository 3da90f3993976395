#pragma once
// What the suite's fuzz targets share: the input as Qt bytes and text, parameters taken off the
// front of an input, a scratch folder for the readers that take a file, the source tree's data
// folder (TERVO_SOURCE_DIR, set by fuzz/CMakeLists.txt), and the sanitizer's small quarantine
// (Qt's containers and documents allocate and free a lot for every input).

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SmallQuarantine.h"

namespace suitefuzz {

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// Controller text is bytes: every byte is one Latin-1 character.
inline QString Latin1Text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

// Takes parameters off the front of an input; what is left is the payload. An input too short
// for a parameter gives 0 for it.
class InputCursor
{
public:
    InputCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t TakeByte()
    {
        if (m_size == 0) return 0;
        --m_size;
        return *m_data++;
    }
    std::uint16_t TakeWord()
    {
        const std::uint16_t high = TakeByte();
        return static_cast<std::uint16_t>(high << 8 | TakeByte());
    }
    QByteArray Rest() const { return Bytes(m_data, m_size); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// The source tree's data/ folder: the shipped data files.
inline QString SourceDataFolder()
{
    return QStringLiteral(TERVO_SOURCE_DIR) + QStringLiteral("/data");
}

// A folder of this process's own, removed when the process ends.
inline QString ScratchFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid()) std::abort();
    return folder.path();
}

// Writes the input as a file. A reader that caches by size and time stamp (QSettings) must
// see every input as a new file: each write gets a later time stamp than the one before.
inline void WriteInputFile(const QString& path, const QByteArray& bytes)
{
    static QDateTime stamp = QDateTime::currentDateTimeUtc().addYears(-1);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    stamp = stamp.addSecs(1);
    file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

}  // namespace suitefuzz

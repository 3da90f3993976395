/*
 * Loads a data file in two stages: the bytes are read under a size limit, then decoded and parsed
 * into a DOM document. A read failure passes through the second stage unchanged, its reason
 * already stored in `problem`. A separate helper splits comma lists.
 */
#include "data/DataFileDocument.h"

#include "data/TervoDataDir.h"

#include <QFile>
#include <QtDebug>

namespace {

constexpr qint64 kBytesPerMegabyte = 1024 * 1024;

void Tell(QString* problem, const QString& text)
{
    if (problem != nullptr) *problem = text;
}

}  // namespace

std::optional<QByteArray> ReadDataFileBytes(const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Tell(problem,
             QStringLiteral("%1: cannot be read: %2").arg(file.fileName(), file.errorString()));
        return std::nullopt;
    }
    // Read one byte past the limit rather than trust the size: the file may be a pipe or grow.
    QByteArray bytes = file.read(kMaxDataFileBytes + 1);
    // The limit is 16 * 1024 * 1024 = 16777216 bytes: a file of exactly that size passes, and the
    // one extra byte asked for reveals a larger one.
    if (bytes.size() > kMaxDataFileBytes) {
        const QString tooLarge =
            QStringLiteral("%1: larger than %2 MB, the most a data file may hold: not read")
                .arg(file.fileName())
                .arg(kMaxDataFileBytes / kBytesPerMegabyte);
        qWarning().noquote() << tooLarge;
        Tell(problem, tooLarge);
        return std::nullopt;
    }
    // A failed read can also leave an empty or short array, so only the error state tells it from
    // a small file.
    if (file.error() != QFileDevice::NoError) {
        Tell(problem,
             QStringLiteral("%1: cannot be read: %2").arg(file.fileName(), file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

std::optional<QDomDocument> ReadDataFileDocument(const QString& fileName, QString* problem)
{
    const QString path = TervoDataFilePath(fileName);
    const std::optional<QByteArray> bytes = ReadDataFileBytes(path, problem);
    if (!bytes) return std::nullopt;
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    // Controller texts are bytes: decode as Latin-1 whatever the declaration says.
    if (!document.setContent(QString::fromLatin1(*bytes), false, &error, &line, &column)) {
        Tell(problem, QStringLiteral("%1: not well-formed XML at line %2, column %3: %4")
                          .arg(path)
                          .arg(line)
                          .arg(column)
                          .arg(error));
        // Still a value, so a caller's test for no document does not catch it; its
        // documentElement() is a null element.
        return QDomDocument();
    }
    return document;
}

QStringList SplitNameList(const QString& text)
{
    QStringList names;
    // "A,  B  C , ,D" simplifies to "A, B C , ,D"; the piece " " gets past SkipEmptyParts and is
    // dropped only after trimming, leaving "A", "B C" and "D".
    const QStringList pieces = text.simplified().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QString name = piece.trimmed();
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

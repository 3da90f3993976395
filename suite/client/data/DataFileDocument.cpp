/*
 * Turns a data file into an XML document and a comma-separated text into names, with failures
 * shown only in the returned value.
 */
#include "client/data/DataFileDocument.h"

#include "client/data/TervoDataDir.h"

#include <QFile>

std::optional<QDomDocument> ReadDataFileDocument(const QString& fileName)
{
    QFile file(TervoDataFilePath(fileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QDomDocument document;
    // Controller texts are bytes: decode as Latin-1 whatever the declaration says.
    if (!document.setContent(QString::fromLatin1(file.readAll()), false))
        return QDomDocument();
    return document;
}

QStringList SplitNameList(const QString& text)
{
    QStringList names;
    const QStringList pieces = text.simplified().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        // A piece can be a single space, which SkipEmptyParts keeps: "A, ,B" splits into "A", " "
        // and "B" but gives two names.
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

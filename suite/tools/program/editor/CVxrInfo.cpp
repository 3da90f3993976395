/*
 * Builds file records from the forms a path can take and moves program text between disk and
 * memory. Reads and writes both go through FullPath, which joins folder and name at the time of
 * the call. Line ends are converted on the way in and out, with Latin-1 as the encoding on both
 * sides.
 */
#include "tools/program/editor/CVxrInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kDefaultExtension = QStringLiteral(".vxr");
const QString kTextExtension = QStringLiteral(".txt");

}  // namespace

CVxrInfo::CVxrInfo(const QString& title, const QString& fileName, const QString& folder)
    : title(title), fileName(fileName), folder(folder)
{}

CVxrInfo CVxrInfo::NewDocument(const QString& name)
{
    return CVxrInfo(QString(), name, QString());
}

CVxrInfo::CVxrInfo(const QString& path)
{
    const QFileInfo file(path);
    fileName = file.fileName();
    // Cut at the first dot, so "a.b.vxr" gives the title "a".
    title = fileName.section(QLatin1Char('.'), 0, 0);
    folder = file.path();
}

CVxrInfo::CVxrInfo(const QString& path, const QString& title) : title(title)
{
    QString extended = path;
    const QString name = QFileInfo(path).fileName();
    // An existing "prog" is taken as it is; when there is none, the name becomes "prog.vxr".
    if (!QFileInfo::exists(path) && !name.endsWith(kDefaultExtension, Qt::CaseInsensitive) &&
        !name.endsWith(kTextExtension, Qt::CaseInsensitive))
        extended += kDefaultExtension;
    const QFileInfo file(extended);
    fileName = file.fileName();
    folder = file.absolutePath();
}

QString CVxrInfo::FullPath() const
{
    return QDir::cleanPath(QDir(folder).absoluteFilePath(fileName));
}

QString CVxrInfo::ReadContent() const
{
    QFile file(FullPath());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    bytes.replace("\r\n", "\n");
    return QString::fromLatin1(bytes);
}

bool CVxrInfo::WriteContent(const QString& text) const
{
    QSaveFile file(FullPath());
    // A writable file in a folder that is not still takes the program, written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes = text.toLatin1();  // characters outside Latin-1 become '?'
    // Expects bare line feeds, as ReadContent gives them; a CR already in front of one would be
    // doubled.
    bytes.replace("\n", "\r\n");
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

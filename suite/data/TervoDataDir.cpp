#include "data/TervoDataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr char kDataDirVariable[] = "TERVO_DATA_DIR";
// Relative to the program's own folder (build/<tree>/bin or the installed bin).
constexpr char kDataDirBesideProgram[] = "../share/tervo";
// The simulator and the test tools may have no QCoreApplication: ask the kernel instead.
constexpr char kOwnExecutable[] = "/proc/self/exe";

QString ProgramFolder()
{
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QString::fromLatin1(kOwnExecutable)).symLinkTarget()).absolutePath();
}

}  // namespace

QString TervoDataDir()
{
    const QByteArray fromEnvironment = qgetenv(kDataDirVariable);
    if (!fromEnvironment.isEmpty()) return QString::fromLocal8Bit(fromEnvironment);
    return QDir::cleanPath(ProgramFolder() + QLatin1Char('/') +
                           QLatin1String(kDataDirBesideProgram));
}

QString TervoDataFilePath(const QString& fileName)
{
    if (QFileInfo(fileName).isAbsolute()) return fileName;
    return QDir(TervoDataDir()).filePath(fileName);
}

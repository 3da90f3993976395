/*
 * Works out the path anew on each call; mkpath() makes missing parent folders too and does nothing
 * when the folder exists.
 */
#include "shell/platform/DocumentsFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace {
const QString kSuiteFolderName = QStringLiteral("TervoSuite");
}

QString SuiteDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    QString folder = QDir(documents).filePath(kSuiteFolderName);
    QDir().mkpath(folder);
    return folder;
}

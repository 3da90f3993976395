/*
 * Turns a project's ini file into its target name and ordered member list, and back. Reading makes
 * each stored path absolute against the project file's folder and writing makes it relative again,
 * so the folder can move as a whole. The array order is the build order and survives the round
 * trip.
 */
#include "tools/program/editor/CProjectInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kBuildGroup = QStringLiteral("Build");
const QString kTargetKey = QStringLiteral("TargetBinary");
const QString kFilesArray = QStringLiteral("Files");
const QString kFileKey = QStringLiteral("File");

}  // namespace

// The first of several equal entries wins.
int CProjectInfo::IndexOfMember(const QString& path) const
{
    for (int i = 0; i < files.size(); ++i)
        if (files.at(i).IsSamePath(path)) return i;
    return -1;
}

CProjectInfo ReadProjectFile(const CVxrInfo& projectFile)
{
    // The title serves as target from the start, so both early returns give a usable record
    // without members.
    CProjectInfo project;
    project.projectFile = projectFile;
    project.target = projectFile.title;
    const QString path = projectFile.FullPath();
    if (!QFileInfo(path).isFile()) return project;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) return project;
    project.target =
        file.value(kBuildGroup + QLatin1Char('/') + kTargetKey, projectFile.title).toString();
    const QDir folder = QFileInfo(path).absoluteDir();
    const int count = file.beginReadArray(kFilesArray);
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        const QString stored = file.value(kFileKey).toString();
        // With the project in /p/a, a stored "../b/x.vxr" becomes /p/b/x.vxr.
        const QString member = QDir::cleanPath(folder.absoluteFilePath(stored));
        const QFileInfo info(member);
        project.files.append(CVxrInfo(projectFile.title, info.fileName(), info.path()));
    }
    file.endArray();
    return project;
}

bool WriteProjectFile(const CProjectInfo& project)
{
    const QString path = project.projectFile.FullPath();
    QSettings file(path, QSettings::IniFormat);
    // Drops the old keys, so entries of a longer earlier list do not stay behind.
    file.clear();
    file.setValue(kBuildGroup + QLatin1Char('/') + kTargetKey, project.target);
    const QDir folder = QFileInfo(path).absoluteDir();
    file.beginWriteArray(kFilesArray, project.files.size());
    for (int i = 0; i < project.files.size(); ++i) {
        file.setArrayIndex(i);
        file.setValue(kFileKey, folder.relativeFilePath(project.files.at(i).FullPath()));
    }
    file.endArray();
    // Writes now; without it the status below could not yet tell of a failed write.
    file.sync();
    // A folder in the file's place, a read-only file or a full disk: the caller tells the user.
    return file.status() == QSettings::NoError;
}

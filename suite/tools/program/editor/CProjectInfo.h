#pragma once

#include "tools/program/editor/CVxrInfo.h"

#include <QList>
#include <QString>

// One open project: its ".mcp" file, the build target's name as stored (it may lack ".vxo")
// and the member files in build order, each titled with the project it belongs to.
class CProjectInfo
{
public:
    CVxrInfo projectFile;
    QString target;
    QList<CVxrInfo> files;

    // The member whose FullPath is this path; -1 when none.
    int IndexOfMember(const QString& path) const;
};

// Reads a project file (ini: [Build] TargetBinary, array Files of File paths relative to the
// project's folder). The members come back absolute and cleaned, titled with the project's
// title; the target defaults to the title. A missing or unreadable file gives no members.
CProjectInfo ReadProjectFile(const CVxrInfo& projectFile);

// Writes the project file anew, members relative to its folder with '/' separators.
bool WriteProjectFile(const CProjectInfo& project);

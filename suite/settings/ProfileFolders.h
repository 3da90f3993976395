#pragma once

#include <QString>

// The profile's default folder: <profile group>/ToolProperty/DefaultFolder, empty when absent.
QString DefaultFolder(const QString& profile);

// The last folder the user chose for each kind of file, per profile. A getter returns the
// stored text as it is, or, when that is empty, DefaultFolder(profile) followed by '/'.
QString LastFirmware(const QString& profile);
QString LastArray(const QString& profile);
QString LastProgram(const QString& profile);
QString LastProject(const QString& profile);
QString LastBackup(const QString& profile);

void SetLastFirmware(const QString& profile, const QString& path);
void SetLastArray(const QString& profile, const QString& path);
void SetLastProgram(const QString& profile, const QString& path);
void SetLastProject(const QString& profile, const QString& path);
void SetLastBackup(const QString& profile, const QString& path);

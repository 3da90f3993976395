#pragma once

#include <QString>
#include <QStringList>

// A profile is a top-level group of the settings file. The empty name and "[default]",
// "Default", "General" and "Bookmark" in any letter case all stand for the default profile,
// whose group is "Default" ("General" holds the file's top-level keys, "Bookmark" the
// connection bookmarks).

// True for the empty name and the reserved names in any letter case; no trimming.
bool IsDefaultProfileName(const QString& name);

// "Default" for the reserved names, else the name unchanged.
QString ProfileGroupName(const QString& name);

// The names without the reserved ones, order kept.
QStringList RemoveReservedNames(const QStringList& names);

// Group name of the profile loaded at start (the top-level key "Startup", trimmed).
QString StartupProfile();

// Stores the start-up profile: trimmed, reserved names as the empty text.
void SetStartupProfile(const QString& name);

// Whether the profile's saved connection pages are connected when it is loaded (default true).
bool ProfileAutoLoad(const QString& profile);
void SetProfileAutoLoad(const QString& profile, bool on);

// True when the file has a top-level group named ProfileGroupName(name) (exact comparison).
bool ProfileExists(const QString& name);

// ConnectId of every element of <group>/Connections, trimmed, in order. The argument is used
// as the group name as it is.
QStringList ProfileConnections(const QString& group);

#pragma once

#include <QString>

// What the profile edit dialog was given: the profile's group name and its two flags.
struct ProfileEditResult {
    QString name;                     // already the group name (ProfileGroupName)
    bool startup = false;             // make it the start-up profile
    bool restoreConnections = false;  // the profile's auto-load flag
};

#pragma once
// One connection the user keeps under a name (the "Bookmark" array of the settings file).

#include <QString>

struct BookmarkEntry {
    QString Name;
    QString Connect;       // a connection string
    bool CommLog = false;  // open it with a communication log
};

#pragma once

#include <QList>
#include <QString>

// The launcher's record of one connection page for a profile: what the containers and the
// tools receive to match their saved windows to pages.
struct ConnectionEntry {
    int window = -1;     // the page's window id (-1 until a page exists for a loaded entry)
    int position = -1;   // the page's position among the connection pages, 0 first
    QString connection;  // connection string
    QString display;     // the page's display text (saved, not read back)
};

using ConnectionEntryList = QList<ConnectionEntry>;

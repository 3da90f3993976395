#pragma once
// The bookmark array of the per-user settings file: read and written whole.

#include "shell/connection/BookmarkEntry.h"

#include <QList>

// The stored bookmarks in their order; elements with an empty name or connection are dropped.
QList<BookmarkEntry> LoadBookmarks();
// Writes the list as the whole array (element i the i-th entry, size the list's length).
void SaveBookmarks(const QList<BookmarkEntry>& bookmarks);

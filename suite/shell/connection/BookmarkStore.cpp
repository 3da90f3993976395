/*
 * Converts between the stored bookmark array and a list of entries, one array element with three
 * keys per bookmark. Loading trims and filters what it finds, while saving writes the entries as
 * given, so an entry saved with a blank name is gone at the next load. Each function opens its own
 * SettingsAccess.
 */
#include "shell/connection/BookmarkStore.h"

#include "settings/SettingsAccess.h"

namespace {

const QString kArray = QStringLiteral("Bookmark");
const QString kName = QStringLiteral("Name");
const QString kConnect = QStringLiteral("Connect");
const QString kCommLog = QStringLiteral("CommLog");

}  // namespace

QList<BookmarkEntry> LoadBookmarks()
{
    SettingsAccess settings;
    QList<BookmarkEntry> bookmarks;
    // A missing array has size 0, which gives an empty list.
    const int size = settings.beginReadArray(kArray);
    for (int index = 0; index < size; ++index) {
        settings.setArrayIndex(index);
        BookmarkEntry entry;
        entry.Name = settings.value(kName).toString().trimmed();
        entry.Connect = settings.value(kConnect).toString().trimmed();
        entry.CommLog = settings.value(kCommLog, false).toBool();
        if (!entry.Name.isEmpty() && !entry.Connect.isEmpty()) bookmarks.append(entry);
    }
    settings.endArray();
    return bookmarks;
}

void SaveBookmarks(const QList<BookmarkEntry>& bookmarks)
{
    SettingsAccess settings;
    // The array is written whole: elements of a longer old list must not survive.
    settings.remove(kArray);
    // Passing the size records it even when the list is empty.
    settings.beginWriteArray(kArray, bookmarks.size());
    for (int index = 0; index < bookmarks.size(); ++index) {
        settings.setArrayIndex(index);
        settings.setValue(kName, bookmarks.at(index).Name);
        settings.setValue(kConnect, bookmarks.at(index).Connect);
        settings.setValue(kCommLog, bookmarks.at(index).CommLog);
    }
    settings.endArray();
    settings.sync();
}

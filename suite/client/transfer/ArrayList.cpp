/*
 * Splits the controller's array listing into names and sizes, and finds an entry by name.
 */
#include "client/transfer/ArrayList.h"

QList<ArrayListEntry> ArrayList::Parse(const QByteArray& reply)
{
    QByteArray text = reply;
    const int nul = text.indexOf('\0');
    if (nul >= 0) text.truncate(nul);
    QList<ArrayListEntry> entries;
    // simplified() turns each run of blanks, CR and LF into one blank, which makes the split at '
    // ' enough. An empty reply still gives one empty piece, dropped below for want of a name.
    for (const QByteArray& piece : text.simplified().split(' ')) {
        QByteArray entryText = piece;
        // The prompt follows the last entry, with or without a blank before it.
        if (entryText.endsWith(':')) entryText.chop(1);
        const int open = entryText.indexOf('[');
        ArrayListEntry entry;
        entry.name = QString::fromLatin1(open < 0 ? entryText : entryText.left(open));
        if (entry.name.isEmpty()) continue;
        if (open >= 0) {
            const int close = entryText.indexOf(']', open);
            // For "X[10]" open is 1 and close is 4, so the two characters from index 2 are read.
            if (close > open) {
                bool number = false;
                const int size = entryText.mid(open + 1, close - open - 1).toInt(&number, 10);
                entry.size = number ? size : 0;
            }
        }
        entries << entry;
    }
    return entries;
}

// The pointer leads into the caller's list and holds only while that list lives unchanged.
const ArrayListEntry* ArrayList::Find(const QList<ArrayListEntry>& entries, const QString& name)
{
    for (const ArrayListEntry& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

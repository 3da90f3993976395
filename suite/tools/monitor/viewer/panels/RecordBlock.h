#pragma once

#include "data/records/DataRecordField.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The Viewer's field table: every field of the controller's map by its full key (the map set,
// then section and item names joined by ':'); a field's name equals its key.
using ViewerFieldTable = QHash<QString, DataRecordField>;

// One block of a data record as a Viewer panel reads it. The block is found when the table
// holds a field under prefix + ":" + path whose name is that key, and the record holds at least
// its offset + size bytes; a block that is not found reads as zeros everywhere. Values are
// little-endian.
class RecordBlock
{
public:
    RecordBlock(const QString& prefix, const ViewerFieldTable& table, const QByteArray& record,
                const QString& path, int size);

    // The full key of a block path under a prefix.
    static QString Key(const QString& prefix, const QString& path);

    bool Found() const { return m_found; }
    quint8 Byte(int k) const { return quint8(Read(k, 1)); }
    quint16 Word(int k) const { return quint16(Read(k, 2)); }
    qint16 SignedWord(int k) const { return qint16(Word(k)); }
    quint32 Long(int k) const { return quint32(Read(k, 4)); }
    qint32 SignedLong(int k) const { return qint32(Long(k)); }
    // The bytes [k, k + count) as one value, count up to 8; 0 unless the block is found and
    // the record holds them (which it does within the block's size).
    quint64 Read(int k, int count) const;

private:
    QByteArray m_record;  // shared with the caller's copy
    int m_offset = 0;
    bool m_found = false;
};

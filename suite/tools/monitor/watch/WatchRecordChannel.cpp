/*
 * Holds a single record that Store overwrites and Take copies out, so of several records stored
 * between two Takes only the newest is seen.
 */
#include "tools/monitor/watch/WatchRecordChannel.h"

#include "client/channel/CTervoClient.h"

#include <QMutexLocker>

WatchRecordChannel::WatchRecordChannel(int windowId, int senderId, int requesterId)
    : window(windowId), sender(senderId), requester(requesterId)
{}

void WatchRecordChannel::Store(const QByteArray& record)
{
    QMutexLocker locker(&m_lock);
    m_record = record;
    m_newRecord = true;
}

bool WatchRecordChannel::Take(QByteArray& record)
{
    QMutexLocker locker(&m_lock);
    // Copied even when nothing new came, so the caller gets the previous record along with false.
    record = m_record;
    const bool wasNew = m_newRecord;
    m_newRecord = false;
    return wasNew;
}

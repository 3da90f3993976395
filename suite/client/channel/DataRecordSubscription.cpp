/*
 * Keeps the data-record requests sorted by rate and works out which command the controller needs
 * next. Request edits the list, and TakeNextAction compares its head with the rate last applied,
 * so a slower request stays unsent while a faster one is listed. Calls from several threads meet
 * at one lock, which Insert and NewId expect to be held already.
 */
#include "client/channel/DataRecordSubscription.h"

#include <QMutexLocker>

int DataRecordSubscription::Request(const QString& command, int rate, int id)
{
    QMutexLocker lock(&m_lock);
    int found = -1;
    for (int index = 0; id > 0 && index < m_entries.size(); ++index) {
        if (m_entries[index].id == id) found = index;
    }
    if (found < 0) {
        if (rate <= kNoRate) return 0;
        const DataRecordRequest entry{NewId(), command, rate};
        Insert(entry);
        return entry.id;
    }
    if (rate <= kNoRate) {
        m_entries.removeAt(found);
        return 0;
    }
    if (m_entries[found].rate != rate) {
        DataRecordRequest entry = m_entries.takeAt(found);
        entry.command = command;
        entry.rate = rate;
        Insert(entry);
    }
    return id;
}

int DataRecordSubscription::NewId()
{
    // Ids start at 1 because Request takes 0 or less as no id and returns 0 for a removal.
    if (m_nextId <= 0) m_nextId = 1;
    for (;;) {
        const int candidate = m_nextId++;
        bool used = false;
        for (const DataRecordRequest& entry : m_entries)
            used = used || entry.id == candidate;
        if (!used) return candidate;
    }
}

void DataRecordSubscription::Insert(const DataRecordRequest& entry)
{
    // A new entry goes behind those of equal rate: with 10, 20, 20 in the list, a 20 lands at
    // index 3 and a 15 at index 1.
    int position = 0;
    while (position < m_entries.size() && m_entries[position].rate <= entry.rate)
        ++position;
    m_entries.insert(position, entry);
}

DataRecordSubscription::Action DataRecordSubscription::TakeNextAction(bool connected,
                                                                      QString& command)
{
    QMutexLocker lock(&m_lock);
    if (!m_entries.isEmpty() && m_entries.first().rate <= kNoRate) m_entries.removeFirst();
    if (!m_entries.isEmpty()) {
        const DataRecordRequest& fastest = m_entries.first();
        // Without a connection the applied rate stays as it was, so a later connected call still
        // sends. With 10 applied, adding a 20 sends nothing; removing the 10 then sends the 20's
        // command.
        if (m_appliedRate == fastest.rate || !connected) return Action::None;
        m_appliedRate = fastest.rate;
        command = fastest.command;
        return Action::SendFastest;
    }
    if (m_appliedRate != kNoRate) {
        m_appliedRate = kNoRate;
        return Action::SendOff;
    }
    return Action::None;
}

void DataRecordSubscription::ClearAppliedRate()
{
    QMutexLocker lock(&m_lock);
    m_appliedRate = kNoRate;
}

int DataRecordSubscription::AppliedRate() const
{
    QMutexLocker lock(&m_lock);
    return m_appliedRate;
}

QList<DataRecordRequest> DataRecordSubscription::Entries() const
{
    QMutexLocker lock(&m_lock);
    return m_entries;
}

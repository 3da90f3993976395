#pragma once

#include <QByteArray>
#include <QMutex>
#include <QPointer>

class CTervoClient;

// One window's data-record subscription: which events belong to it, the Watch's request in
// the client's list, and the newest record until the 50 ms refresh takes it. The Watch's
// channel lock guards the list of channels; each channel's own lock guards its record and flag.
class WatchRecordChannel
{
public:
    WatchRecordChannel(int window, int sender, int requester);

    // Keeps a copy of the record and marks it new.
    void Store(const QByteArray& record);
    // Copies the newest record out; returns whether it was new since the last Take.
    bool Take(QByteArray& record);

    int window = 0;                 // the connection page
    int sender = -1;                // the device connection id its records carry
    int requester = 0;              // the Watch's entry in the client's request list; 0 for none
    bool rangeFlag = false;         // the window's controller scales 16-bit analog values by 10
    QPointer<CTervoClient> client;  // the client the request was handed to; not owned

private:
    QMutex m_lock;
    QByteArray m_record;
    bool m_newRecord = true;  // a fresh channel shows its (empty) record once
};

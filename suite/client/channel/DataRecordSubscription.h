#pragma once
// The data-record requests of the tools of one client, fastest first, and the rate last sent to
// the controller. Reached from the GUI thread and, after a reset, from the client's reset
// handling; one lock guards it, and it is never held while a command is sent.

#include <QList>
#include <QMutex>
#include <QString>

struct DataRecordRequest {
    int id = 0;
    QString command;  // the complete controller command, carriage return included
    int rate = 0;     // the period the command asks for; smaller is faster
};

class DataRecordSubscription
{
public:
    static constexpr int kNoRate = 0;

    // Adds, changes or removes one request; returns the id it is now kept under, 0 when it was
    // removed or not added.
    int Request(const QString& command, int rate, int id);

    // What ApplyDataRecord has to send to bring the controller in line with the list. The rate
    // of what it returns is recorded as applied before the command goes out.
    enum class Action {
        None,
        SendFastest,
        SendOff
    };
    Action TakeNextAction(bool connected, QString& command);

    // Forgets the applied rate, so the next TakeNextAction sends again.
    void ClearAppliedRate();
    int AppliedRate() const;
    QList<DataRecordRequest> Entries() const;

private:
    void Insert(const DataRecordRequest& entry);  // caller holds m_lock
    int NewId();                                  // caller holds m_lock

    mutable QMutex m_lock;
    QList<DataRecordRequest> m_entries;  // ascending rate; equal rates in insertion order
    int m_nextId = 1;
    int m_appliedRate = kNoRate;
};

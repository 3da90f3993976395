#pragma once

#include "client/channel/CTervoClient.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>

class CProcCommand;

// The frame around one job of the transfer worker, as both program tools run it: the start
// disables the commands of every tool on the connection, shows the progress bar and wires the
// worker's and the client's progress to it; the close undoes all of that. A tool adds its own
// connections for the job with Track, and they are undone with the rest.
//
// GUI thread only. The worker's signals come from its thread and reach the bar queued.
class AsyncTransfer
{
public:
    AsyncTransfer() = default;
    ~AsyncTransfer();
    AsyncTransfer(const AsyncTransfer&) = delete;
    AsyncTransfer& operator=(const AsyncTransfer&) = delete;

    // The start steps. Until the worker's first total the bar shows the busy indicator.
    void Begin(CTervoClient* client, CProcCommand* worker, QProgressBar* bar, bool showPercentage);
    // A connection that belongs to the job (also one made just before Begin).
    void Track(const QMetaObject::Connection& connection);
    // The closing steps; nothing when no job was begun.
    void End();
    bool IsRunning() const { return m_running; }

private:
    void Disconnect();

    // Guarded: a page may drop its client while a job runs, and the job's end comes later.
    QPointer<CTervoClient> m_client;
    QPointer<QProgressBar> m_bar;
    QList<QMetaObject::Connection> m_connections;
    bool m_running = false;
};

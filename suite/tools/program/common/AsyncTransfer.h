#pragma once

#include <QList>
#include <QMetaObject>

class CProcCommand;
class CTervoClient;
class QProgressBar;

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

    CTervoClient* m_client = nullptr;
    QProgressBar* m_bar = nullptr;
    QList<QMetaObject::Connection> m_connections;
    bool m_running = false;
};

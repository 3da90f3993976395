#pragma once

#include "tools/monitor/watch/WatchPollJob.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class CTervoClient;

// The Watch's poller of one connection page: it sends a poll job's commands through the page's
// client in a thread of its own and hands the job back with its results. A client's requests
// block the calling thread until the controller answers or the service gives up on it, so a
// controller that falls silent would otherwise hold the GUI, and every other page with it, for
// a whole turn of its commands.
//
// Threads: the GUI thread owns the poller and calls Post, IsBusy and the destructor; the job
// runs in the poller's thread, which emits FirePollDone (queued to receivers in the GUI thread).
// m_lock guards m_job, m_client, m_hasJob and m_stop's wake-up.
//
// The client must outlive the job that names it: the Watch ends a page's poller (the
// destructor, which waits for the command in flight) before that page can go.
class WatchPoller : public QThread
{
    Q_OBJECT

public:
    // What each command may wait for the controller: the service gives up on it after this.
    static constexpr int kControllerWaitMs = 500;

    WatchPoller();
    ~WatchPoller() override;

    // Hands the thread one job for this client; false, and nothing sent, while the previous
    // job is still running or its results are still on their way.
    bool Post(CTervoClient* client, const WatchPollJob& job);
    bool IsBusy() const { return m_busy; }

signals:
    // A job has ended, in the poller's thread: every query and variable carries its result
    // (empty for a refused or failed read, as the controller's error prompt). A job cut short
    // by the destructor is not reported.
    void FirePollDone(WatchPollJob job);

protected:
    void run() override;

private:
    // Sends the job's commands in the Watch's order (arrays, then variables); false when the
    // destructor stopped it between two of them.
    bool RunJob(CTervoClient* client, WatchPollJob& job);

    mutable QMutex m_lock;
    QWaitCondition m_wake;
    WatchPollJob m_job;
    CTervoClient* m_client = nullptr;  // the page's client while a job waits or runs
    bool m_hasJob = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false};  // from Post until the job's end has been reported
};

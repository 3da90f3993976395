/*
 * Runs poll jobs one at a time in a worker thread that sleeps until Post leaves a job or the
 * destructor asks it to stop. Post claims m_busy, stores the job under m_lock and wakes run, which
 * works on its own copy through RunJob, emits the results and only then gives up the claim.
 */
#include "tools/monitor/watch/WatchPoller.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"

#include <QMutexLocker>

namespace {

// The reply of a read as the Watch shows it: cleaned of its prompt, empty when the request
// failed or the controller refused it.
QString ReadValue(TervoError result, const QByteArray& reply)
{
    const QString cleaned = CleanReply(reply, true, false);
    return result >= 0 && !cleaned.contains(QLatin1Char('?')) ? cleaned : QString();
}

}  // namespace

WatchPoller::WatchPoller()
{
    // A queued signal can carry a WatchPollJob to another thread only once the type is registered.
    qRegisterMetaType<WatchPollJob>();
    setObjectName(QStringLiteral("WatchPoller"));
    start();
}

WatchPoller::~WatchPoller()
{
    {
        QMutexLocker locker(&m_lock);
        // Set under the lock, so the thread cannot miss the wake-up between testing m_stop and
        // going to sleep.
        m_stop = true;
        m_wake.wakeAll();
    }
    // The command in flight ends with its reply or the service's time-out: a job never touches
    // its client after this returns.
    wait();
}

bool WatchPoller::Post(CTervoClient* client, const WatchPollJob& job)
{
    // Tested before m_busy is claimed, since only a job that runs to its end releases the claim.
    if (client == nullptr) return false;
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true)) return false;
    QMutexLocker locker(&m_lock);
    m_job = job;
    m_client = client;
    m_hasJob = true;
    m_wake.wakeAll();
    return true;
}

void WatchPoller::run()
{
    for (;;) {
        WatchPollJob job;
        CTervoClient* client = nullptr;
        {
            QMutexLocker locker(&m_lock);
            while (!m_hasJob && !m_stop)
                m_wake.wait(&m_lock);
            if (m_stop) return;
            job = m_job;
            client = m_client;
            m_hasJob = false;
        }
        const bool complete = RunJob(client, job);
        {
            QMutexLocker locker(&m_lock);
            // Must come before m_busy is cleared: after that a new Post may store its own client,
            // which this would wipe.
            m_client = nullptr;
        }
        if (!complete) return;
        emit FirePollDone(job);
        m_busy = false;
    }
}

bool WatchPoller::RunJob(CTervoClient* client, WatchPollJob& job)
{
    for (WatchArrayQuery& query : job.queries) {
        if (m_stop) return false;
        QByteArray reply;
        const TervoError result = client->SendCommand(
            query.command.toLatin1(), reply, CTervoClient::MODE_DELAY_CHECK, kControllerWaitMs);
        query.result = ReadValue(result, reply);
    }
    // One value is appended per name even when a read fails, so variableValues keeps the same
    // positions as variables.
    job.variableValues.clear();
    for (const QString& name : job.variables) {
        if (m_stop) return false;
        QByteArray reply;
        // The carriage return is added here, whereas the array commands already got theirs when
        // their query was closed.
        const TervoError result =
            client->SendCommand(QStringLiteral("MG %1\r").arg(name).toLatin1(), reply,
                                CTervoClient::MODE_NORMAL, kControllerWaitMs);
        job.variableValues << ReadValue(result, reply);
    }
    return true;
}

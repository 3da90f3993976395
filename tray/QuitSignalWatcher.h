#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so that a request to end the
// process takes the same path as the tray menu's Exit and the service gets stopped.
// Signal handlers may not call Qt: the handler only writes the signal number into a pipe,
// and a socket notifier reads it back in the event loop.

#include <csignal>

#include <QObject>

class QSocketNotifier;

class QuitSignalWatcher : public QObject
{
    Q_OBJECT

public:
    /// Installs the handlers; only one watcher may exist at a time.
    explicit QuitSignalWatcher(QObject* parent = nullptr);
    /// Puts back the handlers that were there before, then closes the pipe.
    ~QuitSignalWatcher() override;

    /// False when the pipe or a handler could not be set up (the reason went to stderr).
    bool IsWatching() const { return m_watching; }

signals:
    /// SIGINT or SIGTERM arrived; emitted once per signal delivered, in the event loop.
    void FireQuitRequested(int signalNumber);

private slots:
    void OnPipeReadable();

private:
    bool InstallHandlers();
    void RestoreHandlers();

    static constexpr int kWatched[] = {SIGINT, SIGTERM};
    static constexpr int kWatchedCount = sizeof kWatched / sizeof kWatched[0];

    int m_pipe[2] = {-1, -1};               ///< [0] read in the loop, [1] written by the handler
    QSocketNotifier* m_notifier = nullptr;  ///< watches m_pipe[0]; child of this object
    struct sigaction m_previous[kWatchedCount] {
    };                        ///< handlers to put back, same order as kWatched
    bool m_watching = false;  ///< pipe open and handlers installed
};

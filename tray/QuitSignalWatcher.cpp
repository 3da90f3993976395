#include "tray/QuitSignalWatcher.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {
// The handler's only state: the write end of the current watcher's pipe.
volatile std::sig_atomic_t g_writeFd = -1;

void WriteSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds an unread quit request; dropping this one loses nothing.
    [[maybe_unused]] ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}
}  // namespace

QuitSignalWatcher::QuitSignalWatcher(QObject* parent) : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "TervoTray: cannot watch for SIGINT/SIGTERM: %s\n",
                     std::strerror(errno));
        return;
    }
    g_writeFd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalWatcher::OnPipeReadable);
    m_watching = InstallHandlers();
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    // Handlers first: a signal arriving now must not write into a descriptor number that the
    // process may reuse once the pipe is closed.
    if (m_watching) RestoreHandlers();
    g_writeFd = -1;
    for (int fd : m_pipe)
        if (fd >= 0) ::close(fd);
}

bool QuitSignalWatcher::InstallHandlers()
{
    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kWatchedCount; ++i) {
        if (::sigaction(kWatched[i], &action, &m_previous[i]) != 0) {
            std::fprintf(stderr, "TervoTray: cannot handle signal %d: %s\n", kWatched[i],
                         std::strerror(errno));
            for (int j = 0; j < i; ++j)
                ::sigaction(kWatched[j], &m_previous[j], nullptr);
            return false;
        }
    }
    return true;
}

void QuitSignalWatcher::RestoreHandlers()
{
    for (int i = 0; i < kWatchedCount; ++i)
        ::sigaction(kWatched[i], &m_previous[i], nullptr);
}

void QuitSignalWatcher::OnPipeReadable()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        emit FireQuitRequested(byte);
}

/*
 * Decides by a lock file whether this process is the first instance, and carries messages between
 * instances over a local socket. The constructor either takes the lock and starts the server, or
 * records that another process holds it. A later start then calls sendMessage(), while
 * receiveMessage() in the first instance gives each connection a reader of its own, whose message
 * comes out as messageAvailable.
 */
#include "shell/platform/SingleApplication.h"

#include "shell/platform/InstanceMessageReader.h"

#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

const QString kLockSuffix = QStringLiteral(".lock");
const QString kServerSuffix = QStringLiteral(".socket");

}  // namespace

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv), m_key(key)
{
    m_lock = std::make_unique<QLockFile>(RuntimePath(kLockSuffix));
    // Stale only when its process is gone: a long-running suite must never lose the lock.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Only LockFailedError means that another process holds the lock; after any other error
        // isRunning() stays false and no server is started.
        m_running = m_lock->error() == QLockFile::LockFailedError;
        if (!m_running) qDebug("Unable to create single instance.");
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::receiveMessage);
    const QString serverPath = RuntimePath(kServerSuffix);
    QLocalServer::removeServer(serverPath);  // left behind by an instance that crashed
    if (!m_server->listen(serverPath))
        qDebug() << "Unable to create single instance." << m_server->errorString();
}

SingleApplication::~SingleApplication()
{
    // The server closes while the lock is still held, so a new instance cannot be setting up the
    // same socket path meanwhile.
    if (m_server != nullptr) m_server->close();
    m_lock.reset();
}

QString SingleApplication::RuntimePath(const QString& suffix) const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(m_key + suffix);
}

bool SingleApplication::sendMessage(const QString& message)
{
    if (!m_running) return false;
    QLocalSocket socket;
    socket.connectToServer(RuntimePath(kServerSuffix), QIODevice::WriteOnly);
    if (!socket.waitForConnected(kWaitMs)) {
        qDebug() << socket.errorString();
        return false;
    }
    socket.write(message.toUtf8());
    if (!socket.waitForBytesWritten(kWaitMs)) {
        qDebug() << socket.errorString();
        return false;
    }
    // Closing is what ends the message: the reader emits it only once the peer has disconnected.
    socket.disconnectFromServer();
    return true;
}

void SingleApplication::receiveMessage()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto* reader = new InstanceMessageReader(socket, kMaxMessageBytes, this);
        connect(reader, &InstanceMessageReader::FireMessage, this,
                &SingleApplication::messageAvailable);
        reader->Start(kWaitMs);
    }
}

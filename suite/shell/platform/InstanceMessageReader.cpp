#include "shell/platform/InstanceMessageReader.h"

#include <QDebug>
#include <QLocalSocket>

InstanceMessageReader::InstanceMessageReader(QLocalSocket* socket, int maxBytes, QObject* parent)
    : QObject(parent), m_socket(socket), m_maxBytes(maxBytes)
{
    m_socket->setParent(this);
    // Qt reads no further ahead than this, so a peer that floods the socket cannot grow the
    // suite's memory before the cap below drops it.
    m_socket->setReadBufferSize(m_maxBytes + 1);
    connect(m_socket, &QLocalSocket::readyRead, this, &InstanceMessageReader::OnReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &InstanceMessageReader::OnPeerClosed);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &InstanceMessageReader::OnDeadline);
}

void InstanceMessageReader::Start(int deadlineMs)
{
    m_deadline.start(deadlineMs);
    if (m_socket->bytesAvailable() > 0) OnReadyRead();
    if (m_socket->state() == QLocalSocket::UnconnectedState) OnPeerClosed();
}

void InstanceMessageReader::OnReadyRead()
{
    if (m_done) return;
    // One byte beyond the cap is enough to know the peer broke it.
    m_message += m_socket->read(m_maxBytes + 1 - m_message.size());
    if (m_message.size() > m_maxBytes) Drop("message longer than the limit");
}

void InstanceMessageReader::OnPeerClosed()
{
    if (m_done) return;
    OnReadyRead();
    if (m_done) return;
    if (m_message.isEmpty()) {
        Drop("connection closed without a message");
        return;
    }
    const QString message = QString::fromUtf8(m_message);
    Finish();
    emit FireMessage(message);
}

void InstanceMessageReader::OnDeadline()
{
    Drop("message not complete in time");
}

void InstanceMessageReader::Drop(const char* reason)
{
    if (m_done) return;
    qDebug() << "Single instance: dropped a connection:" << reason;
    Finish();
    m_socket->abort();
}

void InstanceMessageReader::Finish()
{
    m_done = true;
    m_deadline.stop();
    m_message.clear();
    m_socket->disconnect(this);
    deleteLater();
}

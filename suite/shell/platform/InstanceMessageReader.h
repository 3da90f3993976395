#pragma once
// Reads one message of a later start from its local connection, in the event loop: the GUI
// thread never waits on the peer. A message ends when the peer closes its end; a peer that has
// not done so within the deadline, or that sends more than the size cap, is dropped and gives
// no message. The reader deletes itself (and the socket) once it is done.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;

class InstanceMessageReader : public QObject
{
    Q_OBJECT

public:
    // Takes the socket over (it becomes a child of the reader).
    InstanceMessageReader(QLocalSocket* socket, int maxBytes, QObject* parent = nullptr);

    // Starts the deadline and reads what is there already; connect FireMessage first.
    void Start(int deadlineMs);

signals:
    // The whole message, decoded from UTF-8; emitted at most once, in the thread of the reader.
    void FireMessage(QString message);

private slots:
    void OnReadyRead();
    void OnPeerClosed();
    void OnDeadline();

private:
    void Drop(const char* reason);
    void Finish();

    QLocalSocket* m_socket;  // child of this object
    QByteArray m_message;    // bytes received so far, never more than m_maxBytes
    int m_maxBytes;
    QTimer m_deadline;  // single shot: the whole message must be in by then
    bool m_done = false;
};

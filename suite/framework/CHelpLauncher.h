#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include "common/TervoProtocol.h"

// The suite's side of the help viewer: checks with an alive datagram whether the viewer runs
// on 127.0.0.1:<port>, starts it when it does not answer in time, and sends help requests
// as datagrams. A viewer that answers an empty request's check is asked to bring its window
// forward (a request that names no page). Nothing is ever reported to the user.
class CHelpLauncher : public QObject
{
    Q_OBJECT

public:
    // Port of the help viewer on the local host.
    static constexpr int kDefaultPort = tervo::HELP_REQUEST_PORT;
    // How long the viewer has to answer the alive datagram before it is started.
    static constexpr int kAliveWaitMs = 500;

    explicit CHelpLauncher(int port, QObject* parent = nullptr);
    ~CHelpLauncher() override;

    // Makes sure the viewer runs, then sends the request; an empty one starts the viewer, or
    // asks the running one to come forward.
    void ShowHelp(const QString& request);
    // The request that names no page: "TERVOSUITE$DEV_HELP$0###". The viewer shows its window
    // in front and keeps its page.
    static QString RaiseRequest();
    // Sends the text as one datagram at once, without the alive check.
    void SendRequest(const QString& text);

    // The viewer program: tervo-help beside the suite's own program, never a path relative to
    // the working directory. Tests point it at a script of theirs.
    QString ViewerPath() const { return m_viewerPath; }
    void SetViewerPath(const QString& path) { m_viewerPath = path; }

    // The local port the socket is bound to (the viewer answers there).
    quint16 LocalPort() const { return m_socket.localPort(); }

public slots:
    void OnSocketData();
    void OnVerifyHelpStarted();

private:
    void SendDatagram(const QString& text);

    int m_port;              // UDP port of the help viewer on 127.0.0.1
    QUdpSocket m_socket;     // bound to 127.0.0.1 and a port chosen by the system
    bool m_replied = false;  // the viewer answered the last alive datagram
    QString m_pending;       // request of the last ShowHelp, kept until the check ends
    QTimer m_verifyTimer;    // single shot: the end of the alive check
    QString m_viewerPath;    // program started when the viewer does not answer
};

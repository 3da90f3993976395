#pragma once

#include "HelpPageResolver.h"
#include "common/TervoProtocol.h"

#include <QObject>
#include <QUdpSocket>

// The viewer's end of the help link on 127.0.0.1:<port>: echoes the alive text to its sender,
// turns every request datagram into a page to show, and one that names no page into a raise.
class HelpRequestServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kHelpPort = tervo::HELP_REQUEST_PORT;

    HelpRequestServer(const HelpPageResolver& resolver, QObject* parent = nullptr);

    // False when the port is taken (another viewer runs).
    bool Listen(quint16 port = kHelpPort);

    // Sends a request to the viewer that holds the port.
    static void ForwardRequest(const QString& request, quint16 port = kHelpPort);

signals:
    void FireShowPage(const QString& path);
    // A request that names no page: bring the window forward.
    void FireRaise();

private slots:
    void OnDatagrams();

private:
    HelpPageResolver m_resolver;
    QUdpSocket m_socket;
};

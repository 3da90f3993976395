/*
 * Receives datagrams on the loopback address and sorts them by their text: the alive text is
 * answered to its sender, a raise request emits FireRaise, and another help request is resolved to
 * a path and emitted with FireShowPage. Other text is dropped without an answer.
 */
#include "HelpRequestServer.h"

#include <QNetworkDatagram>

HelpRequestServer::HelpRequestServer(const HelpPageResolver& resolver, QObject* parent)
    : QObject(parent), m_resolver(resolver)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &HelpRequestServer::OnDatagrams);
}

bool HelpRequestServer::Listen(quint16 port)
{
    // Loopback only: requests come from the suite on this machine.
    return m_socket.bind(QHostAddress(QHostAddress::LocalHost), port);
}

void HelpRequestServer::ForwardRequest(const QString& request, quint16 port)
{
    QUdpSocket socket;
    socket.writeDatagram(request.toLatin1(), QHostAddress(QHostAddress::LocalHost), port);
}

void HelpRequestServer::OnDatagrams()
{
    // Reads until nothing is pending, because one readyRead can stand for several datagrams.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        QByteArray data = datagram.data();
        // Text ends at the first null byte, so a sender may include its terminator.
        const int nul = data.indexOf('\0');
        if (nul >= 0) data.truncate(nul);
        const QString text = QString::fromLatin1(data).trimmed();
        if (text.compare(HelpAliveText(), Qt::CaseInsensitive) == 0) {
            m_socket.writeDatagram(HelpAliveText().toLatin1(), datagram.senderAddress(),
                                   static_cast<quint16>(datagram.senderPort()));
        } else if (IsRaiseRequest(text)) {
            // Must be tested before IsHelpRequest, which also accepts these texts and would
            // replace the open page with the index.
            emit FireRaise();
        } else if (IsHelpRequest(text)) {
            emit FireShowPage(m_resolver.PageFor(text));
        }
    }
}

#include "framework/CHelpLauncher.h"

#include "data/commands/HelpRequestText.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QProcess>

namespace {
const QString kViewerProgram = QStringLiteral("tervo-help");
}

CHelpLauncher::CHelpLauncher(int port, QObject* parent)
    : QObject(parent), m_port(port),
      m_viewerPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kViewerProgram)
{
    // Loopback only: the viewer is a local program, and nothing on the network may answer
    // (or keep it from starting).
    m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    connect(&m_socket, &QUdpSocket::readyRead, this, &CHelpLauncher::OnSocketData);
    m_verifyTimer.setSingleShot(true);
    m_verifyTimer.setInterval(kAliveWaitMs);
    connect(&m_verifyTimer, &QTimer::timeout, this, &CHelpLauncher::OnVerifyHelpStarted);
}

CHelpLauncher::~CHelpLauncher()
{
    m_socket.disconnect(this);
}

void CHelpLauncher::ShowHelp(const QString& request)
{
    m_replied = false;
    m_pending = request;
    SendDatagram(BuildHelpAliveText());
    // One check at a time: a second request within the wait replaces the first and restarts
    // the wait, so the viewer is never started twice for one burst of requests.
    m_verifyTimer.start();
}

void CHelpLauncher::SendRequest(const QString& text)
{
    SendDatagram(text);
}

void CHelpLauncher::OnSocketData()
{
    const QString aliveText = BuildHelpAliveText();
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // Only the viewer's own port on the local host may answer.
        if (datagram.senderAddress() != QHostAddress(QHostAddress::LocalHost) ||
            datagram.senderPort() != m_port)
            continue;
        const QByteArray data = datagram.data();
        const int nul = data.indexOf('\0');
        const QString text = QString::fromLatin1(nul < 0 ? data : data.left(nul));
        if (text.compare(aliveText, Qt::CaseInsensitive) == 0) m_replied = true;
    }
}

void CHelpLauncher::OnVerifyHelpStarted()
{
    if (!m_replied) QProcess::startDetached(m_viewerPath, {m_pending});
    if (!m_pending.isEmpty())
        SendRequest(m_pending);
    else if (m_replied)
        SendRequest(RaiseRequest());  // the open window may be behind others: bring it forward
    m_pending.clear();
    m_replied = false;
}

QString CHelpLauncher::RaiseRequest()
{
    return BuildHelpRequest(QString(), QString(), 0, QString());
}

void CHelpLauncher::SendDatagram(const QString& text)
{
    m_socket.writeDatagram(text.toLatin1(), QHostAddress(QHostAddress::LocalHost),
                           static_cast<quint16>(m_port));
}

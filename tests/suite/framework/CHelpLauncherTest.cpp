// The help launcher against a fake viewer (a script that records its arguments) and an echo
// peer on a loopback port of the test's own.

#include "framework/CHelpLauncher.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kAlive = QStringLiteral("TERVOSUITE$DEV_HELP$3");

// Records every datagram that reaches the viewer's port and answers each with a text of the
// test's choice, from that port or from another one.
class EchoPeer : public QObject
{
public:
    EchoPeer()
    {
        m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        m_otherSocket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_socket.receiveDatagram();
                received.append(QString::fromLatin1(datagram.data()));
                if (reply.isEmpty()) continue;
                QUdpSocket& from = replyFromOtherPort ? m_otherSocket : m_socket;
                from.writeDatagram(reply, datagram.senderAddress(), datagram.senderPort());
            }
        });
    }
    int Port() const { return m_socket.localPort(); }

    QByteArray reply;  // empty: no answer
    bool replyFromOtherPort = false;
    QStringList received;

private:
    QUdpSocket m_socket;
    QUdpSocket m_otherSocket;
};

class CHelpLauncherTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const QString script = m_folder.filePath(QStringLiteral("fake-viewer"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "#!/bin/sh\n"
            "{ echo \"count=$#\"; for a in \"$@\"; do echo \"arg=[$a]\"; done; } > \"$0.tmp\"\n"
            "mv \"$0.tmp\" \"$0.log\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_launcher = std::make_unique<CHelpLauncher>(m_peer.Port());
        m_launcher->SetViewerPath(script);
    }

    QString ViewerLog() const
    {
        QFile file(m_folder.filePath(QStringLiteral("fake-viewer.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Waits for the end of the alive check and then for the viewer, when one is expected.
    void FinishCheck(bool viewerExpected)
    {
        RunEventsFor(CHelpLauncher::kAliveWaitMs + 100);
        if (viewerExpected)
            ASSERT_TRUE(WaitWithEvents([this] { return !ViewerLog().isEmpty(); }));
        else
            RunEventsFor(200);  // a started viewer would have written its log by now
    }

    QTemporaryDir m_folder;
    EchoPeer m_peer;
    std::unique_ptr<CHelpLauncher> m_launcher;
};

// A running viewer is never started again: it gets the request, and the general Help entries
// (an empty request) ask it to bring its window forward, which may be behind others.
TEST_F(CHelpLauncherTest, ARunningViewerGetsTheRequestOrIsAskedToComeForward)
{
    const QString request = QStringLiteral("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL");
    const struct {
        QString request;
        QString sent;
    } cases[] = {
        {QString(), QStringLiteral("TERVOSUITE$DEV_HELP$0###")},
        {request, request},
    };
    m_peer.reply = kAlive.toLatin1();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.request.toStdString());
        m_peer.received.clear();
        m_launcher->ShowHelp(row.request);
        FinishCheck(false);
        ASSERT_TRUE(WaitWithEvents([this] { return m_peer.received.size() == 2; }));
        EXPECT_EQ(m_peer.received, (QStringList{kAlive, row.sent}));
        EXPECT_EQ(ViewerLog(), QString());
    }
}

TEST_F(CHelpLauncherTest, WithoutAnAnswerTheViewerStartsWithOneEmptyArgument)
{
    m_launcher->ShowHelp(QString());
    EXPECT_EQ(ViewerLog(), QString());  // not before the wait is over
    FinishCheck(true);
    EXPECT_EQ(ViewerLog(), QStringLiteral("count=1\narg=[]\n"));
    EXPECT_EQ(m_peer.received, QStringList{kAlive});
}

TEST_F(CHelpLauncherTest, ARequestWithoutAnAnswerGoesAsArgumentAndAsDatagram)
{
    const QString request = QStringLiteral("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL");
    m_launcher->ShowHelp(request);
    FinishCheck(true);
    EXPECT_EQ(ViewerLog(), QStringLiteral("count=1\narg=[%1]\n").arg(request));
    ASSERT_TRUE(WaitWithEvents([this] { return m_peer.received.size() == 2; }));
    EXPECT_EQ(m_peer.received, (QStringList{kAlive, request}));
}

TEST_F(CHelpLauncherTest, OnlyTheAliveTextFromTheViewersPortCounts)
{
    const struct {
        const char* name;
        QByteArray reply;
        bool otherPort;
        bool alive;
    } cases[] = {
        {"lower case", "tervosuite$dev_help$3", false, true},
        {"ended by a NUL", QByteArray("TERVOSUITE$DEV_HELP$3\0junk", 26), false, true},
        {"one more character", "TERVOSUITE$DEV_HELP$3x", false, false},
        {"from another port", "TERVOSUITE$DEV_HELP$3", true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QFile::remove(m_folder.filePath(QStringLiteral("fake-viewer.log")));
        m_peer.reply = row.reply;
        m_peer.replyFromOtherPort = row.otherPort;
        m_launcher->ShowHelp(QString());
        FinishCheck(!row.alive);
        EXPECT_EQ(ViewerLog().isEmpty(), row.alive);
    }
}

TEST_F(CHelpLauncherTest, SendRequestSendsWithoutAViewerAndStartsNothing)
{
    m_launcher->SendRequest(QStringLiteral("TERVOSUITE$DEV_HELP$0#Terminal##SP"));
    ASSERT_TRUE(WaitWithEvents([this] { return !m_peer.received.isEmpty(); }));
    EXPECT_EQ(m_peer.received, QStringList{QStringLiteral("TERVOSUITE$DEV_HELP$0#Terminal##SP")});
    RunEventsFor(CHelpLauncher::kAliveWaitMs + 100);
    EXPECT_EQ(ViewerLog(), QString());
}

TEST_F(CHelpLauncherTest, TheDefaultViewerIsTheSuitesOwnTervoHelp)
{
    CHelpLauncher launcher(CHelpLauncher::kDefaultPort);
    EXPECT_EQ(launcher.ViewerPath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/tervo-help"));
}

}  // namespace

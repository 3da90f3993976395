// tervo-help as a program in a private network namespace (its port is fixed).

#include "common/TervoProtocol.h"
#include "support/PrivateNetwork.h"
#include "support/suite/framework/QtPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QUdpSocket>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The viewer answers this text with the same bytes, which tells a sender that a viewer is running.
const QByteArray kAlive = "TERVOSUITE$DEV_HELP$3";
constexpr quint16 kViewerPort = tervo::HELP_REQUEST_PORT;
// The limit for a single wait, not a pause: a wait ends as soon as its event arrives.
constexpr int kWaitMs = 15000;

QString ViewerProgram()
{
    return qEnvironmentVariable("TERVO_BUILD_DIR") + QStringLiteral("/bin/tervo-help");
}

QString DocFolder()
{
    return qEnvironmentVariable("TERVO_SOURCE_DIR") + QStringLiteral("/data/doc");
}

// Runs the real program and talks to it as its clients do: m_peer sends requests to the fixed
// port, and the lines the viewer prints tell which page it shows. Tests read the first page line
// before they send anything, since a datagram that arrives before the port is bound is lost.
class HelpViewerNetnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does. It is made once and kept, and later tests in the process find the same instance.
        static int argc = 1;
        static char name[] = "HelpViewerNetnsTest";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
        // Set in the test's own environment, which the viewers inherit when they start.
        qputenv("TERVO_DATA_DIR", QFile::encodeName(qEnvironmentVariable("TERVO_SOURCE_DIR") +
                                                    QStringLiteral("/data")));
        // Lets the viewer open its window without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Port 0 lets the system choose a free one, which leaves the fixed port to the viewer.
        ASSERT_TRUE(m_peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }

    void TearDown() override
    {
        for (auto& viewer : m_viewers) {
            if (viewer->state() != QProcess::NotRunning) {
                viewer->terminate();
                // A viewer that ignores the polite request is killed, and the second wait collects
                // it. None may outlive its test, or it would still hold the fixed port when the
                // next test starts its own.
                if (!viewer->waitForFinished(kWaitMs)) viewer->kill();
                viewer->waitForFinished(kWaitMs);
            }
        }
    }

    // Starts tervo-help; with a data folder, it reads its pages there.
    QProcess* StartViewer(const QStringList& arguments, const QString& dataFolder = QString())
    {
        // The vector owns the processes through pointers, so the raw pointer handed to the test
        // stays valid when a second viewer is added.
        m_viewers.push_back(std::make_unique<QProcess>());
        QProcess* viewer = m_viewers.back().get();
        if (!dataFolder.isEmpty()) {
            // setProcessEnvironment replaces the whole environment, so the copy starts from the
            // current one and changes a single variable.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TERVO_DATA_DIR"), dataFolder);
            viewer->setProcessEnvironment(environment);
        }
        // The viewer's error output goes to the test's own, which keeps it out of the lines that
        // NextLine reads.
        viewer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        viewer->start(ViewerProgram(), arguments);
        EXPECT_TRUE(viewer->waitForStarted(kWaitMs));
        return viewer;
    }

    // Reads the viewer's standard output until a "page: " line arrives; its path.
    QString NextPage(QProcess* viewer) { return NextLine(viewer, QStringLiteral("page: ")); }

    // The next line of the viewer's standard output, without its start.
    QString NextLine(QProcess* viewer, const QString& start)
    {
        // A wait may end with only part of a line, hence the loop. If a wait times out or the
        // viewer exits, the result is an empty string, which matches no expected path. Lines that
        // arrived together stay buffered for the next call.
        while (!viewer->canReadLine()) {
            if (!viewer->waitForReadyRead(kWaitMs)) return QString();
        }
        const QString line = QString::fromLocal8Bit(viewer->readLine()).trimmed();
        // A line with another start is not skipped but returned with a mark, so the failed
        // comparison shows what the viewer printed.
        return line.startsWith(start) ? line.mid(start.size())
                                      : QStringLiteral("unexpected: ") + line;
    }

    void Send(const QByteArray& datagram)
    {
        m_peer.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), kViewerPort);
    }

    QByteArray SendAndReceive(const QByteArray& datagram)
    {
        m_peer.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), kViewerPort);
        if (!m_peer.waitForReadyRead(kWaitMs)) return QByteArray();
        QByteArray reply(int(m_peer.pendingDatagramSize()), '\0');
        m_peer.readDatagram(reply.data(), reply.size());
        return reply;
    }

    QUdpSocket m_peer;
    std::vector<std::unique_ptr<QProcess>> m_viewers;
};

TEST_F(HelpViewerNetnsTest, EchoesTheAliveTextAndShowsTheIndexWithoutARequest)
{
    QProcess* viewer = StartViewer({QString()});
    EXPECT_EQ(NextPage(viewer), DocFolder() + QStringLiteral("/index.html"));
    EXPECT_EQ(SendAndReceive(kAlive), kAlive);
    // Letter case is ignored in the request, and the reply is the upper-case form, not an echo of
    // the bytes sent.
    EXPECT_EQ(SendAndReceive("tervosuite$dev_help$3"), kAlive);
}

TEST_F(HelpViewerNetnsTest, ShowsThePageOfItsStartRequestAndOfLaterDatagrams)
{
    QProcess* viewer =
        StartViewer({QStringLiteral("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL")});
    EXPECT_EQ(NextPage(viewer), DocFolder() + QStringLiteral("/terminal.html"));
    m_peer.writeDatagram("TERVOSUITE$DEV_HELP$2#Terminal#comref#SP",
                         QHostAddress(QHostAddress::LocalHost), kViewerPort);
    EXPECT_EQ(NextPage(viewer), DocFolder() + QStringLiteral("/comref/SP.html"));
    // A refused request does not leave the current page in place: the viewer moves from SP.html to
    // the index.
    m_peer.writeDatagram("TERVOSUITE$DEV_HELP$1#x##MENU:../x",
                         QHostAddress(QHostAddress::LocalHost), kViewerPort);
    EXPECT_EQ(NextPage(viewer), DocFolder() + QStringLiteral("/index.html"));
}

TEST_F(HelpViewerNetnsTest, ASecondStartForwardsItsRequestAndExits)
{
    QProcess* first = StartViewer({QString()});
    // The first viewer must be up before the second starts, or the second could take the port and
    // become the one that stays.
    ASSERT_EQ(NextPage(first), DocFolder() + QStringLiteral("/index.html"));
    QProcess* second = StartViewer({QStringLiteral("TERVOSUITE$DEV_HELP$1#Editor##MENU:EDITOR")});
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // The page line comes from the first viewer's output, which proves that the request was handed
    // over.
    EXPECT_EQ(NextPage(first), DocFolder() + QStringLiteral("/editor.html"));
}

TEST_F(HelpViewerNetnsTest, ARequestNamingAPathShowsTheIndex)
{
    // Terminal has a page of its own, yet a folder of ".." leads to the index, not to that page as
    // a merely missing page would.
    QProcess* viewer = StartViewer({QStringLiteral("TERVOSUITE$DEV_HELP$2#Terminal#..#x")});
    EXPECT_EQ(NextPage(viewer), DocFolder() + QStringLiteral("/index.html"));
}

// The fixture's doc folder has "secret.html" beside it: requests that name it by a path, at
// start or as datagrams, show the index.
TEST_F(HelpViewerNetnsTest, NoRequestShowsAPageBesideTheDocFolder)
{
    const QString data =
        qEnvironmentVariable("TERVO_SOURCE_DIR") + QStringLiteral("/tests/helpviewer/data");
    const QString index = data + QStringLiteral("/doc/index.html");
    ASSERT_TRUE(QFile::exists(data + QStringLiteral("/doc/../secret.html")));
    QProcess* viewer =
        StartViewer({QStringLiteral("TERVOSUITE$DEV_HELP$1#x##MENU:../secret")}, data);
    EXPECT_EQ(NextPage(viewer), index);
    for (const char* request :
         {"TERVOSUITE$DEV_HELP$2#x#..#secret", "TERVOSUITE$DEV_HELP$0#../secret##k",
          "TERVOSUITE$DEV_HELP$2#x#comref#../../secret"}) {
        // The viewer prints a line for each of these requests even though the index is already
        // shown, so reading one line after each send pairs every answer with its request.
        Send(request);
        EXPECT_EQ(NextPage(viewer), index) << request;
    }
    // An ordinary request at the end shows that the viewer still follows requests and reads its
    // pages from the fixture's folder.
    Send("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL");
    EXPECT_EQ(NextPage(viewer), data + QStringLiteral("/doc/terminal.html"));
}

// The suite's Help button asks an open viewer to come forward: the window rises with its page.
TEST_F(HelpViewerNetnsTest, ARequestNamingNoPageRaisesTheWindowAndKeepsItsPage)
{
    QProcess* viewer =
        StartViewer({QStringLiteral("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL")});
    ASSERT_EQ(NextPage(viewer), DocFolder() + QStringLiteral("/terminal.html"));
    // All fields are empty, which differs from naming an unknown page: that would show the index.
    // NextLine skips nothing, so a page line printed before the "raised: " line would fail the
    // test.
    Send("TERVOSUITE$DEV_HELP$0###");
    EXPECT_EQ(NextLine(viewer, QStringLiteral("raised: ")),
              DocFolder() + QStringLiteral("/terminal.html"));
}

}  // namespace

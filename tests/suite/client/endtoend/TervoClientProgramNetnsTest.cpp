// The tervo-client tool against the real service and the simulated controller.

#include <QProcess>

#include "support/service/ServiceFixture.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

// Runs the tervo-client program as a child process and judges it by its output and exit code: 0
// after a normal run, 2 for a refused port, 1 for a lost connection. Each test obtains the
// application object before it starts the process. The waits are QProcess's own blocking calls, so
// the service has to answer while the test's thread stands still.
constexpr int kWaitMs = 20000;

class TervoClientProgramTest : public simservice::EthernetServiceTest
{};

TEST_F(TervoClientProgramTest, ConnectsOpensSendsAndPrints)
{
    REQUIRE_PRIVATE_NETWORK();
    testsupport::CoreApplication();
    QProcess program;
    // Standard error is merged into standard output, so one read returns everything the program
    // printed.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TERVO_CLIENT_PROGRAM),
                  {QStringLiteral("--open"), QString::fromLatin1(simservice::kTcpDevice),
                   QStringLiteral("--command"), QStringLiteral("MG 1"), QStringLiteral("--command"),
                   QStringLiteral("NOSUCH"), QStringLiteral("--events"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    const QString output = QString::fromLatin1(program.readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("connected: Switched to Binary Mode")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("opened: eth:tcp:127.0.0.2:23")))
        << output.toStdString();
    // The program prints control characters as escapes: the doubled backslashes match a visible \r
    // or \n, while the single \n is the real line break between command and reply.
    EXPECT_TRUE(output.contains(QStringLiteral("> MG 1\\r\n<  1\\r\\n:"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("> NOSUCH\\r\n< ?"))) << output.toStdString();
    // A command the controller answers with "?" does not make the run a failure.
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(TervoClientProgramTest, PortsOutsideTheRangeAreRefused)
{
    REQUIRE_PRIVATE_NETWORK();
    testsupport::CoreApplication();
    // 73536 cut to 16 bits is the service's own port 8000.
    for (const char* port : {"73536", "99999", "0", "-1"}) {
        QProcess program;
        program.start(QStringLiteral(TERVO_CLIENT_PROGRAM),
                      {QStringLiteral("--port"), QString::fromLatin1(port),
                       QStringLiteral("--events"), QStringLiteral("0")});
        ASSERT_TRUE(program.waitForFinished(kWaitMs)) << port;
        EXPECT_EQ(program.exitCode(), 2) << port;
        const QString errors = QString::fromLatin1(program.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("--port takes a port number from 1 to 65535")))
            << port;
        // The channels are separate here, so empty standard output shows that the program refused
        // the port before it reported any connection.
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << port;
    }
}

TEST_F(TervoClientProgramTest, ServiceThatGoesAwayEndsTheEventsWithAFailure)
{
    REQUIRE_PRIVATE_NETWORK();
    testsupport::CoreApplication();
    QProcess program;
    program.start(QStringLiteral(TERVO_CLIENT_PROGRAM),
                  {QStringLiteral("--events"), QStringLiteral("60")});
    QByteArray output;
    // Output may come in pieces and is collected until the text is there. The loop also ends when
    // the program exits or stays silent for kWaitMs; the assertion below then reports what was
    // read. The service may be stopped only after this point, or the program could fail to connect
    // instead of losing its connection.
    while (!output.contains("connected: ") && program.waitForReadyRead(kWaitMs))
        output += program.readAllStandardOutput();
    ASSERT_TRUE(output.contains("connected: ")) << output.constData();
    // The stopped sessions' sockets close when the watchdog deletes them during the stop pause:
    // this stop keeps the real pause, as a host that unloads the service would.
    SetStopPauseMs(kStopPauseMs);
    simservice::StopService();
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    // Checked before the exit code, which is meaningful only after a normal exit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromLatin1(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(
        QStringLiteral("lost the connection to the service: Server closed or resetted (-506)")))
        << errors.toStdString();
}

}  // namespace

// The tervo-client tool against the real service and the simulated controller.

#include <QProcess>

#include "integration/ServiceFixture.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

constexpr int kWaitMs = 20000;

class TervoClientProgramTest : public simservice::EthernetServiceTest {};

TEST_F(TervoClientProgramTest, ConnectsOpensSendsAndPrints)
{
    REQUIRE_PRIVATE_NETWORK();
    testsupport::CoreApplication();
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TERVO_CLIENT_PROGRAM),
                  {QStringLiteral("--open"), QString::fromLatin1(simservice::kTcpDevice), QStringLiteral("--command"),
                   QStringLiteral("MG 1"), QStringLiteral("--command"), QStringLiteral("NOSUCH"),
                   QStringLiteral("--events"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    const QString output = QString::fromLatin1(program.readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("connected: Switched to Binary Mode"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("opened: eth:tcp:127.0.0.2:23"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("> MG 1\\r\n<  1\\r\\n:"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("> NOSUCH\\r\n< ?"))) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace

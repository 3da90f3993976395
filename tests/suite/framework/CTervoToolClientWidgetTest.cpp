// The tool base class with a client connected to the scripted fake service: the connected
// state, the command-enable test and the serial-connection test.

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"

#include "support/suite/framework/RecordingTool.h"
#include "support/suite/framework/WidgetApplication.h"
#include "support/suite/FakeTervoService.h"

#include "common/TervoProtocol.h"

#include <gtest/gtest.h>

namespace {

// Drives a tool through a client that is connected over loopback to a scripted service. The
// fixture's helper scripts the service and connects the client; the tests then hand that client to
// the tool and ask what it allows. Whether the tool reports a serial connection follows from the
// device connection text in the service's answer, so the helper takes that text as its argument.
constexpr int kWaitMs = 5000;

class CTervoToolClientWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // Connects the client to a fake service whose client is attached to that connection.
    void ConnectAttachedTo(const char* deviceConnection)
    {
        // The lambda keeps the bare pointer, so the text must outlive the handler, as the string
        // literals passed here do.
        m_service.SetHandler([deviceConnection](const testsupport::FakeRequest& request) {
            if (request.Header.Cmd == tervo::CMD_INFO)
                return testsupport::FakeAnswer().Then(testsupport::FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    testsupport::FakeTervoService::ClientInfoPayload(2001, 1005,
                                                                     deviceConnection)));
            return testsupport::FakeTervoService::DefaultAnswer(request);
        });
        m_client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        ASSERT_EQ(m_client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
    }

    void TearDown() override { m_client.Disconnect(); }

    // Members are destroyed in reverse order: the tool goes before the client it points to, and
    // the client before its service.
    testsupport::FakeTervoService m_service;
    CTervoClient m_client;
    RecordingTool m_tool;
};

TEST_F(CTervoToolClientWidgetTest, CommandsNeedTheFlagAConnectedClientAndAWorker)
{
    ConnectAttachedTo("eth:tcp:127.0.0.2:23");
    CProcCommand idleWorker;
    CProcCommand* worker = &idleWorker;

    m_tool.SetClient(&m_client, nullptr);
    EXPECT_TRUE(m_tool.Connected());
    EXPECT_FALSE(m_tool.IsCmdEnabled());  // no worker
    m_tool.SetClient(&m_client, worker);
    EXPECT_TRUE(m_tool.IsCmdEnabled());
    m_tool.CallSetCmdEnable(false);
    EXPECT_FALSE(m_tool.IsCmdEnabled());
    m_tool.CallSetCmdEnable(true);
    EXPECT_FALSE(m_tool.IsSerialConnection());

    // Flag and worker are both in place at this point, so the lost connection alone turns commands
    // off.
    m_client.Disconnect();
    EXPECT_FALSE(m_tool.IsCmdEnabled());
}

TEST_F(CTervoToolClientWidgetTest, ASerialDeviceMakesASerialConnection)
{
    ConnectAttachedTo("ser:COM3:19200");
    m_tool.SetClient(&m_client, nullptr);
    EXPECT_TRUE(m_tool.IsSerialConnection());
}

}  // namespace

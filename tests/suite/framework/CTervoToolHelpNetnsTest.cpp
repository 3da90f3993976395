// A tool's help requests on the viewer's fixed port, in a private network namespace.

#include "framework/CHelpLauncher.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/PrivateNetwork.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/RecordingTool.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// Plays the help viewer with a UDP socket on the default port and compares the request texts a
// tool sends there. The fixture binds the socket before it creates the tool, and Received()
// collects datagrams while events run. With echo set it also returns each text to its sender,
// which makes the socket pass for a running viewer.
class CTervoToolHelpNetnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        EnsureWidgetApplication();
        ASSERT_TRUE(
            m_viewer.bind(QHostAddress(QHostAddress::LocalHost), CHelpLauncher::kDefaultPort));
        // Created here and not as a plain member, because a widget needs the application object
        // that EnsureWidgetApplication() provides.
        m_tool = std::make_unique<RecordingTool>(0);
        // A viewer that must never be started here.
        m_tool->HelpLauncher()->SetViewerPath(QStringLiteral("/nonexistent/tervo-help"));
    }

    // Returns whatever arrived once count texts are there, possibly more. The result of the wait
    // is ignored: on a timeout the list is short and the caller's comparison fails.
    QStringList Received(int count)
    {
        QStringList texts;
        WaitWithEvents([&] {
            while (m_viewer.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_viewer.receiveDatagram();
                texts.append(QString::fromLatin1(datagram.data()));
                if (echo)
                    m_viewer.writeDatagram(datagram.data(), datagram.senderAddress(),
                                           datagram.senderPort());
            }
            return texts.size() >= count;
        });
        return texts;
    }

    bool echo = false;
    QUdpSocket m_viewer;
    std::unique_ptr<RecordingTool> m_tool;
};

// The kind becomes the digit after the last dollar sign, and 5 falls back to 0. Kind 2 alone fills
// the topic field: with key SP and no controller it gives $2#Terminal#comref#SP.
TEST_F(CTervoToolHelpNetnsTest, AutoLoadHelpSendsTheRequestOfItsKind)
{
    const struct {
        int kind;
        const char* key;
        const char* request;
    } cases[] = {
        {2, "SP", "TERVOSUITE$DEV_HELP$2#Terminal#comref#SP"},
        {5, "SP", "TERVOSUITE$DEV_HELP$0#Terminal##SP"},
        {0, "AC", "TERVOSUITE$DEV_HELP$0#Terminal##AC"},
        {1, "MENU:TERMINAL", "TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL"},
    };
    for (const auto& row : cases) {
        m_tool->CallAutoLoadHelp(row.kind, QLatin1String(row.key));
        EXPECT_EQ(Received(1), QStringList{QLatin1String(row.request)}) << row.kind;
    }
}

// A code set without a model name is not enough: the topic stays comref until the name is filled
// in too, then becomes vxr.
TEST_F(CTervoToolHelpNetnsTest, TheTopicIsTheControllersCodeSetOnceItHasAModel)
{
    ControllerInfo info;
    info.codeSet = QStringLiteral("vxr");
    m_tool->SetDeviceInfo(info, CommandNameSet());  // no model name yet
    m_tool->CallAutoLoadHelp(2, QStringLiteral("SP"));
    EXPECT_EQ(Received(1), QStringList{QStringLiteral("TERVOSUITE$DEV_HELP$2#Terminal#comref#SP")});
    info.name = QStringLiteral("VXR7040");
    m_tool->SetDeviceInfo(info, CommandNameSet());
    m_tool->CallAutoLoadHelp(2, QStringLiteral("SP"));
    EXPECT_EQ(Received(1), QStringList{QStringLiteral("TERVOSUITE$DEV_HELP$2#Terminal#vxr#SP")});
}

TEST_F(CTervoToolHelpNetnsTest, TheHelpActionAsksARunningViewerToComeForward)
{
    // Must be set before the first Received(), since the answer to the alive text is sent from
    // inside that call.
    echo = true;
    m_tool->on_actionTervoSuiteHelp_triggered();
    EXPECT_EQ(Received(1), QStringList{QStringLiteral("TERVOSUITE$DEV_HELP$3")});
    // Its window may be behind others: a request that names no page brings it to the front.
    EXPECT_EQ(Received(1), QStringList{QStringLiteral("TERVOSUITE$DEV_HELP$0###")});
    // Outlasts the alive check, so a late second request would show up as a pending datagram.
    RunEventsFor(CHelpLauncher::kAliveWaitMs + 100);
    EXPECT_FALSE(m_viewer.hasPendingDatagrams());
}

}  // namespace

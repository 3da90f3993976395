// The connection browser finds controllers on a network: a second namespace joined by a veth
// pair holds a simulated controller that answers the network search, or one that asks for an
// address by BOOTP, which gets it through the assign dialog and is then opened by a page. The
// service (TervoTray) runs in the test's own private namespace.

#include "shell/connection/FrameConnect.h"
#include "shell/connection/WidgetTervoDashBoard.h"

#include "support/PrivateNetwork.h"
#include "support/suite/endtoend/ServicePrograms.h"
#include "support/VethNamespace.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

// Runs a simulated controller in the peer namespace and the service in the test's own, then polls
// an open FrameConnect through RowWhere, with Qt events running, until the expected row appears.
// The order of steps differs between the tests: the search test waits for the simulator's "ready"
// before it starts the service, while the BOOTP test opens the list first and reads "ready" only
// after an address was assigned. A veth pair that can't be set up skips the test with its reason
// instead of failing it.
constexpr const char* kLocalAddress = "198.18.0.1";
constexpr const char* kPeerAddress = "198.18.0.2";
// The veth peer's own MAC: the simulator's default identity (VXR7040, serial 12345).
constexpr const char* kPeerMac = "02:54:56:24:30:39";
constexpr int kFoundWaitMs = 20000;

// Compares the whole cell text and looks only at direct children of the server group. The first
// match wins, and null means no such row yet, which the wait loops use as their "keep waiting"
// answer.
QTreeWidgetItem* RowWhere(const FrameConnect& frame, int column, const QString& text)
{
    QTreeWidgetItem* server = frame.ServerGroup();
    for (int index = 0; index < server->childCount(); ++index) {
        if (server->child(index)->text(column) == text) return server->child(index);
    }
    return nullptr;
}

class ConnectionDiscoveryNetnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        EnsureWidgetApplication();
        m_answerer = std::make_unique<ModalAnswerer>();
    }
    // Resetting an empty pointer does nothing, so this also holds when SetUp ends before the
    // answerer is made.
    void TearDown() override { m_answerer.reset(); }

    ProfileSandbox m_sandbox;
    ServicePrograms m_programs;
    vethtest::VethNamespace m_veth;
    std::unique_ptr<ModalAnswerer> m_answerer;  // made once the application exists
};

TEST_F(ConnectionDiscoveryNetnsTest, TheNetworkSearchListsTheEthernetController)
{
    std::string why;
    if (!m_veth.Start(kLocalAddress, kPeerMac, kPeerAddress, why)) GTEST_SKIP() << why;
    vethtest::PeerProgram sim(
        m_veth.Holder(), {vethtest::BuildProgram("tervo-sim"), "--eth", kPeerAddress, "--search"});
    ASSERT_TRUE(sim.Started());
    // Blocks until the first full line arrives, so the controller is already up when the service
    // starts and the list is opened.
    ASSERT_EQ(sim.ReadOutput(kFoundWaitMs, "\n"), "ready\n");
    ASSERT_TRUE(m_programs.StartService());

    FrameConnect frame;
    frame.show();
    frame.InitConnectWindow();
    ASSERT_TRUE(WaitWithEvents(
        [&] {
            return RowWhere(frame, FrameConnect::COL_LOCATION, QLatin1String(kPeerAddress)) !=
                   nullptr;
        },
        kFoundWaitMs));
    QTreeWidgetItem* row = RowWhere(frame, FrameConnect::COL_LOCATION, QLatin1String(kPeerAddress));
    EXPECT_EQ(row->text(FrameConnect::COL_SORT), QStringLiteral("300"));
    // No serial switch is passed above, so the simulator's default identity shows here.
    EXPECT_EQ(row->text(FrameConnect::COL_SERIAL), QStringLiteral("12345"));
    // Only the start is compared, which leaves the revision text free to change.
    EXPECT_TRUE(row->text(FrameConnect::COL_DEVICE).startsWith(QStringLiteral("VXR7040 Rev ")))
        << row->text(FrameConnect::COL_DEVICE).toStdString();
    EXPECT_TRUE(m_answerer->Records().isEmpty());
}

TEST_F(ConnectionDiscoveryNetnsTest, ABootpControllerGetsItsAddressAndIsOpenedOverUdp)
{
    std::string why;
    if (!m_veth.Start(kLocalAddress, kPeerMac, "", why)) GTEST_SKIP() << why;
    ASSERT_TRUE(m_programs.StartService());
    FrameConnect frame;
    frame.show();
    frame.InitConnectWindow();

    // Started with the list already on screen, so its row has to arrive as an update. "ready"
    // isn't awaited here, since the address is still to come.
    vethtest::PeerProgram sim(m_veth.Holder(),
                              {vethtest::BuildProgram("tervo-sim"), "--bootp",
                               vethtest::VethNamespace::kPeerLink, "--serial", "4242"});
    ASSERT_TRUE(sim.Started());
    ASSERT_TRUE(WaitWithEvents(
        [&] {
            return RowWhere(frame, FrameConnect::COL_LOCATION, QStringLiteral("unassigned")) !=
                   nullptr;
        },
        kFoundWaitMs));
    QTreeWidgetItem* row =
        RowWhere(frame, FrameConnect::COL_LOCATION, QStringLiteral("unassigned"));
    EXPECT_EQ(row->text(FrameConnect::COL_TYPE), QStringLiteral("30"));
    EXPECT_EQ(row->text(FrameConnect::COL_SERIAL), QStringLiteral("4242"));

    // The assign dialog knows the interface: only the last octet is the user's.
    m_answerer->AnswerWith([](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("EditIp2"))->text(),
                  QStringLiteral("0"));
        dialog->findChild<QLineEdit*>(QStringLiteral("EditIp3"))->setText(QStringLiteral("50"));
        dialog->accept();
    });
    QSignalSpy chosen(&frame, &CConnFrame::FireSelectChanged);
    row->setSelected(true);
    // Calls the slot by name and, being on the same thread, directly: the assign dialog opens and
    // is answered inside this call. The answer must therefore be installed beforehand, and the
    // signal count can be checked right after without a wait.
    QMetaObject::invokeMethod(&frame, "on_ButtonConnect_clicked");
    ASSERT_EQ(chosen.size(), 1);
    ASSERT_EQ(frame.GetSelectionList().size(), 1);
    EXPECT_EQ(frame.GetSelectionList().first().device.connection,
              QStringLiteral("eth:udp:198.18.0.50:-1"));
    // Must come before the page opens the entry, or the page could try the new address before the
    // controller answers there.
    ASSERT_EQ(sim.ReadOutput(kFoundWaitMs, "\n"), "ready\n");

    WidgetTervoDashBoard page;
    QSignalSpy described(&page, &WidgetTervoDashBoard::FireDeviceInfoChanged);
    page.OpenEntry(frame.GetSelectionList().first());
    ASSERT_TRUE(WaitWithEvents([&] { return described.size() > 0; }, kFoundWaitMs));
    EXPECT_TRUE(page.GetConnectionStatus().status.contains(QStringLiteral("198.18.0.50")))
        << page.GetConnectionStatus().status.toStdString();
    EXPECT_EQ(m_answerer->Records().size(), 1);  // the assign dialog only
    page.Disconnect();
}

}  // namespace

// The connection browser against the real service (TervoTray) and simulated controllers
// (tervo-sim) in a private network namespace: a serial controller on a pseudo-terminal named in
// the device-name folder and a PCI card are listed, and a chosen one is opened by a page as the
// launcher will do it (the first record of the selection to the page's OpenEntry).

#include "shell/connection/FrameConnect.h"
#include "shell/connection/WidgetTervoDashBoard.h"

#include "support/PrivateNetwork.h"
#include "support/suite/endtoend/ServicePrograms.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QFile>
#include <QSignalSpy>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

constexpr int kListWaitMs = 15000;
constexpr int kDescriptionWaitMs = 20000;

QTreeWidgetItem* RowStartingWith(const FrameConnect& frame, const QString& start)
{
    QTreeWidgetItem* server = frame.ServerGroup();
    for (int index = 0; index < server->childCount(); ++index) {
        if (server->child(index)->text(FrameConnect::COL_CONNECTION_ID).startsWith(start))
            return server->child(index);
    }
    return nullptr;
}

TEST(ConnectionBrowserNetnsTest, ListsSerialAndPciControllersAndAPageOpensTheChosenOne)
{
    REQUIRE_PRIVATE_NETWORK();
    EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ModalAnswerer answerer;
    ServicePrograms programs;
    ASSERT_TRUE(programs.StartSimulatorWith({QStringLiteral("--serial-port"), QStringLiteral("pty"),
                                             QStringLiteral("--pci"), QStringLiteral("HXPCI0")}));
    ASSERT_FALSE(programs.SerialPortPath().isEmpty());
    ASSERT_TRUE(
        QFile::link(programs.SerialPortPath(), programs.DeviceFolder() + QStringLiteral("/COM3")));
    ASSERT_TRUE(programs.StartService());

    FrameConnect frame;
    frame.show();
    frame.InitConnectWindow();
    ASSERT_TRUE(WaitWithEvents(
        [&] {
            return RowStartingWith(frame, QStringLiteral("ser:COM3:")) != nullptr &&
                   RowStartingWith(frame, QStringLiteral("pci:HXPCI0")) != nullptr;
        },
        kListWaitMs));
    EXPECT_EQ(RowStartingWith(frame, QStringLiteral("ser:COM3:"))->text(FrameConnect::COL_LOCATION),
              QStringLiteral("COM3"));
    EXPECT_EQ(RowStartingWith(frame, QStringLiteral("pci:HXPCI0"))->text(FrameConnect::COL_SORT),
              QStringLiteral("200"));
    EXPECT_TRUE(frame.SerialPorts().contains(QStringLiteral("COM3")));
    EXPECT_TRUE(frame.PciDevices().contains(QStringLiteral("HXPCI0")));

    QSignalSpy chosen(&frame, &CConnFrame::FireSelectChanged);
    frame.OnAvailableDClick(RowStartingWith(frame, QStringLiteral("pci:HXPCI0")), 0);
    ASSERT_EQ(chosen.size(), 1);
    ASSERT_FALSE(frame.GetSelectionList().isEmpty());

    WidgetTervoDashBoard page;
    QSignalSpy described(&page, &WidgetTervoDashBoard::FireDeviceInfoChanged);
    page.OpenEntry(frame.GetSelectionList().first());
    ASSERT_TRUE(WaitWithEvents([&] { return described.size() > 0; }, kDescriptionWaitMs));
    EXPECT_TRUE(page.GetConnectionStatus().status.contains(QStringLiteral("HXPCI0")))
        << page.GetConnectionStatus().status.toStdString();
    EXPECT_TRUE(page.GetClient()->IsConnected());
    EXPECT_TRUE(answerer.Records().isEmpty());
    page.Disconnect();
}

// The service restarted under an open suite: the first opening of the list reconnects the
// browser's own client and lists the controllers, without a word to the user.
TEST(ConnectionBrowserNetnsTest, AfterAServiceRestartTheFirstOpeningListsTheControllers)
{
    REQUIRE_PRIVATE_NETWORK();
    EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ModalAnswerer answerer;
    ServicePrograms programs;
    ASSERT_TRUE(programs.StartSimulatorWith({QStringLiteral("--pci"), QStringLiteral("HXPCI0")}));
    ASSERT_TRUE(programs.StartService());
    FrameConnect frame;
    ASSERT_TRUE(frame.IsServiceConnected());

    programs.StopService();
    ASSERT_TRUE(WaitWithEvents([&] { return !frame.IsServiceConnected(); }, kListWaitMs));
    ASSERT_TRUE(programs.StartService());
    frame.show();
    frame.InitConnectWindow();
    EXPECT_TRUE(frame.IsServiceConnected());
    EXPECT_TRUE(WaitWithEvents(
        [&] { return RowStartingWith(frame, QStringLiteral("pci:HXPCI0")) != nullptr; },
        kListWaitMs));
    EXPECT_TRUE(answerer.Records().isEmpty()) << answerer.Records().first().text.toStdString();
}

}  // namespace

// The connection browser, its dialogs and a connection page as a user sees them, under a
// virtual display, with fixture data and the scripted fake service.

#include "shell/connection/DialogAdvConnect.h"
#include "shell/connection/DialogAssignIp.h"
#include "shell/connection/FrameConnect.h"
#include "shell/connection/WidgetTervoDashBoard.h"

#include "ScriptedDevice.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Puts each window in a known state, shows it and saves a picture of it. The browser gets its rows
// from a written bookmark list and from device events handed straight to its handler, while the
// dialogs are filled through their Init calls or constructor. The dashboard alone makes a
// connection, to the fake service with a scripted device behind it. All of them end in Shoot,
// which checks that something was drawn but compares with no earlier picture.
constexpr TervoEvent kDeviceFound = 0x0204;
constexpr int kWaitMs = 5000;

class ConnectionScreenshotTest : public ::testing::Test
{
protected:
    // The platform has to be chosen first, because Qt loads its platform plugin while the
    // application object is being built.
    static void SetUpTestSuite()
    {
        UseXcbPlatform();
        EnsureWidgetApplication();
    }
    // The events run between show and capture, so that the window is laid out and painted by then.
    // A picture that is flat, as of a window not yet drawn, fails the test.
    void Shoot(QWidget* window, const char* name)
    {
        window->move(60, 60);
        window->show();
        RunEventsFor(100);
        const QImage image = SaveScreenshot(window, QLatin1String(name));
        EXPECT_FALSE(IsFlatImage(image));
    }

    ProfileSandbox m_sandbox;
    testsupport::FakeTervoService m_service;
};

TEST_F(ConnectionScreenshotTest, Browser)
{
    // Written before the frame exists, so the bookmarks are there whenever it reads them. The size
    // key gives the number of array elements and must match the two entries.
    m_sandbox.WriteSettings(
        "[Bookmark]\n1\\Name=Bench controller\n1\\Connect=eth:tcp:10.0.0.7:23\n"
        "2\\Name=Lab port\n2\\Connect=ser:COM4:38400\n2\\CommLog=true\nsize=2\n");
    // A static call, made before the frame is built so that the frame finds the ports of the fake
    // service.
    FrameConnect::SetServicePortsForTesting(m_service.TcpPort(), m_service.EventPort());
    FrameConnect frame;
    frame.RefreshList();
    const auto found = [&](const char* connection, std::uint8_t model, const char* modelText,
                           const char* revision, std::uint32_t serial, std::uint32_t key = 0) {
        // Calls the handler directly, so the rows do not depend on a search or on the timing of
        // the service.
        frame.OnEventGeneric(kDeviceFound, 0, 0,
                             DevicePayload(connection, model, modelText, revision, serial, key));
    };
    // The rows cover different address forms, with and without model and revision texts. Only the
    // last one passes a key other than 0.
    found("ser:COM3:115200", 0, "", "", 0xFFFFFFFF);
    found("pci:HXPCI0", 0x25, "VXR1840", "VXR1840 Rev 2.1", 5120);
    found("eth:udp:10.0.0.9:23", 0x24, "VXR7040", "VXR7040 Rev 1.2", 1234);
    found("eth:unreachable:10.0.0.99:23", 0x22, "VXR2040", "", 2345);
    found("mac:00:11:22:33:44:55", 0x22, "VXR2040", "", 4321, 0x0501a8c0);
    // Connection strings are switched on and the tree is opened, so that the picture shows every
    // row in full.
    frame.findChild<QCheckBox*>(QStringLiteral("CheckShowConnId"))->setChecked(true);
    frame.findChild<QTreeWidget*>(QStringLiteral("TreeAvailable"))->expandAll();
    frame.resize(560, 550);
    Shoot(&frame, "browser");
}

TEST_F(ConnectionScreenshotTest, AdvancedConnectOnASerialRow)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_ADVANCED);
    dialog.InitForAdvanced({QStringLiteral("COM1"), QStringLiteral("COM3")},
                           {QStringLiteral("HXPCI0")}, QStringLiteral("ser:COM3:38400 -cfoff"));
    Shoot(&dialog, "adv-connect");
}

TEST_F(ConnectionScreenshotTest, BookmarkDialog)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
    ConnectionSelection record;
    dialog.InitForBookmark({QStringLiteral("COM1")}, {QStringLiteral("HXPCI0")}, record);
    Shoot(&dialog, "bookmark-dialog");
}

TEST_F(ConnectionScreenshotTest, AssignIp)
{
    NetInterfaceEntry entry;
    entry.label = QStringLiteral("VXR2040, 4321, unassigned");
    // The key holds the same address as the text below, first part in the lowest byte: 0xc0, 0xa8,
    // 0x01, 0x25 is 192.168.1.37. Change both together.
    entry.key = 0x2501a8c0;
    entry.address = QStringLiteral("192.168.1.37");
    entry.netmask = QStringLiteral("255.255.255.240");
    DialogAssignIp dialog(entry);
    Shoot(&dialog, "assign-ip");
}

TEST_F(ConnectionScreenshotTest, DashboardConnectedAndDisconnected)
{
    WidgetTervoDashBoard page;
    page.SetServicePortsForTesting(m_service.TcpPort(), m_service.EventPort());
    // As wide as its buttons in one row, and as high as that width needs (the launcher fits
    // its page the same way).
    const int width = page.sizeHint().width();
    page.resize(width, page.heightForWidth(width));
    Shoot(&page, "dashboard-disconnected");

    ScriptedDevice device;
    // The handler is in place before Connect, so the first request already finds the scripted
    // device.
    m_service.SetHandler(device.Handler());
    // Created before Connect, so that a signal sent early is counted too.
    QSignalSpy described(&page, &WidgetTervoDashBoard::FireDeviceInfoChanged);
    page.Connect(QString::fromStdString(device.connection), true);
    ASSERT_TRUE(WaitWithEvents([&] { return described.size() > 0; }, kWaitMs));
    RunEventsFor(200);
    Shoot(&page, "dashboard-connected");
    // Ends the connection while the scripted device still exists; it was declared after the page
    // and is therefore destroyed before it.
    page.Disconnect();
}

}  // namespace

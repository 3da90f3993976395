// A *NetnsScreenshotTest runs in a private network namespace of its own and under a virtual
// display at once: the display is reached through its socket file, which the namespace does not
// hide, while the network shows nothing but the namespace's own loopback.

#include "support/PrivateNetwork.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QGuiApplication>
#include <QLabel>
#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace {

TEST(PrivateDisplayNetnsScreenshotTest, AWidgetIsShownInsideThePrivateNetwork)
{
    UseXcbPlatform();
    EnsureWidgetApplication();
    REQUIRE_PRIVATE_NETWORK();
    QStringList interfaces;
    for (const QNetworkInterface& network : QNetworkInterface::allInterfaces())
        interfaces << network.name();
    EXPECT_EQ(interfaces, QStringList{QStringLiteral("lo")});

    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QLabel label(QStringLiteral("Shown in a private network"));
    label.setStyleSheet(
        QStringLiteral("QLabel { background: white; color: black; padding: 20px; }"));
    label.move(40, 40);
    label.show();
    const QImage image = SaveScreenshot(&label, QStringLiteral("private-network-display"));
    EXPECT_FALSE(IsFlatImage(image));
}

}  // namespace

// A floating stand-in tool with its File menu open, as a user sees it under a virtual display.

#include "tools/program/ToolTerminal.h"

#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// Fills a floating terminal with connection details, opens its File menu and saves a picture of
// both, then checks the picture and the title built from the details. The platform is chosen
// before the application is created, because Qt reads it at that moment.
TEST(StandInScreenshotTest, FloatingTerminalWithItsMenu)
{
    UseXcbPlatform();
    EnsureWidgetApplication();
    ToolTerminal terminal;
    terminal.SetFloating(true);
    ConnectionStatus status;
    status.window = 1;
    status.status = QStringLiteral("VXR7040, 127.0.0.2, 12345");
    status.revision = QStringLiteral("Rev 1.0c");
    terminal.SetConnectionInfo(status);
    terminal.move(40, 40);
    terminal.show();
    // Lets the window settle on screen first, since the menu's position is computed from the menu
    // bar's geometry.
    QApplication::processEvents();
    QMenu* menu = terminal.FileMenu();
    menu->popup(terminal.menuBar()->mapToGlobal(
        terminal.menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
    const QImage image = SaveScreenshot(&terminal, QStringLiteral("standin-terminal"), {menu});
    EXPECT_FALSE(IsFlatImage(image));
    EXPECT_EQ(terminal.windowTitle(),
              QStringLiteral("Terminal - VXR7040, 127.0.0.2, 12345, Rev 1.0c"));
    menu->hide();
}

}  // namespace

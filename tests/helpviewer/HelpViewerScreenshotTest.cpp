// The help viewer's window as a user sees it, under a virtual display.

#include "HelpPageResolver.h"
#include "HelpViewerWindow.h"

#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

// Renders the Terminal help page in a real window and saves the picture; the check is just that
// the image is not flat, so it shows that something was drawn, not that the text is right.
TEST(HelpViewerScreenshotTest, TerminalPage)
{
    // Comes first because Qt picks its platform when the application object is constructed.
    UseXcbPlatform();
    EnsureWidgetApplication();
    const HelpPageResolver resolver(qEnvironmentVariable("TERVO_SOURCE_DIR") +
                                    QStringLiteral("/data/doc"));
    HelpViewerWindow window;
    window.OnShowPage(
        resolver.PageFor(QStringLiteral("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL")));
    window.move(40, 40);
    window.show();
    const QImage image = SaveScreenshot(&window, QStringLiteral("help-viewer"));
    EXPECT_FALSE(IsFlatImage(image));
}

}  // namespace

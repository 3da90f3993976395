// The About box as a user sees it, under a virtual display.

#include "framework/DialogAbout.h"

#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutScreenshotTest, About)
{
    UseXcbPlatform();
    EnsureWidgetApplication();
    auto* dialog = new DialogAbout;
    dialog->move(60, 60);
    dialog->show();
    const QImage image = SaveScreenshot(dialog, QStringLiteral("about"));
    EXPECT_FALSE(IsFlatImage(image));
    dialog->close();
}

}  // namespace

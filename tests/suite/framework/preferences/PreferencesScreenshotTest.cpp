// Every page of the Preferences dialog as a user sees it, under a virtual display.

#include "framework/preferences/DialogToolProperty.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PreferencesScreenshotTest, EveryPage)
{
    // Comes before the application is created, because Qt picks its platform plugin at that
    // moment.
    UseXcbPlatform();
    EnsureWidgetApplication();
    ProfileSandbox sandbox;  // the source tree's catalogue
    sandbox.WriteSettings("[Lab]\nToolProperty\\OfflineDevice=VXR7040\n"
                          "ToolProperty\\DefaultFolder=/home/user/Documents/TervoSuite\n");
    // Must follow the order of the rows in ListOptions, as the loop pairs them by index: row 0 is
    // saved as prefs-general, row 8 as prefs-timing.
    const char* const pages[] = {"general", "format", "syntax", "launcher", "terminal",
                                 "tuner",   "editor", "system", "timing"};
    DialogToolProperty dialog(QStringLiteral("Lab"), DialogToolProperty::PageCodeGeneral);
    dialog.move(60, 60);
    dialog.show();
    // A window not yet exposed may have nothing painted to capture.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ListOptions"));
    ASSERT_NE(list, nullptr);
    // Guards the index into the names below, and fails when a page is added or dropped without its
    // name.
    ASSERT_EQ(list->count(), int(sizeof(pages) / sizeof(pages[0])));
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        const QImage image =
            SaveScreenshot(&dialog, QStringLiteral("prefs-") + QLatin1String(pages[row]));
        // Not fatal, so one blank page does not keep the remaining pages from being captured.
        EXPECT_FALSE(IsFlatImage(image)) << pages[row];
    }
    dialog.close();
}

}  // namespace

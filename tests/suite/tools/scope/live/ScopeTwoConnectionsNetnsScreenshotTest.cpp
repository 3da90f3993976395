// The Scope plotting two connections at once under a virtual display:
// build/test/screenshots/scope-live.png shows three sources (the analog demo signals of two
// controllers), the time cursors, the advanced panel and a Repeat trigger armed on the first.
#include "suite/tools/scope/live/ScopeTwoConnections.h"

#include "shell/containers/DialogToolContainer.h"
#include "support/suite/framework/Screenshot.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>

namespace {

class ScopeTwoConnectionsNetnsScreenshotTest : public ScopeTwoConnections
{
protected:
    ScopeTwoConnectionsNetnsScreenshotTest() : ScopeTwoConnections(Display::Screen) {}
};

TEST_F(ScopeTwoConnectionsNetnsScreenshotTest, ThreeSourcesOfTwoConnectionsPlotLive)
{
    ToolScope* scope = StartScopeWithThreeSources();
    ASSERT_NE(scope, nullptr);
    DialogToolContainer* window = Container(ToolKindScope);
    ASSERT_NE(window, nullptr);
    window->setGeometry(20, 40, 1200, 800);
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    for (const int page : {0, 1}) {
        ASSERT_TRUE(WaitUntil([&] { return FewestPoints(scope, Window(page)) > 200; }))
            << FewestPoints(scope, Window(page));
    }

    scope->findChild<QAction*>(QStringLiteral("actionAutoScale"))->trigger();
    scope->findChild<QAction*>(QStringLiteral("actionAdvancedOption"))->setChecked(true);
    ASSERT_TRUE(scope->findChild<QAction*>(QStringLiteral("actionShowCursor"))->isChecked());
    scope->findChild<QGroupBox*>(QStringLiteral("GroupTrigger"))->setChecked(true);
    scope->findChild<QComboBox*>(QStringLiteral("ComboMode"))->setCurrentIndex(1);
    scope->findChild<QComboBox*>(QStringLiteral("ComboSource"))->setCurrentIndex(0);
    // Mid-scale of the unsigned analog word, where the sine rises through its middle.
    scope->findChild<QDoubleSpinBox*>(QStringLiteral("SpinLevel"))->setValue(32768.0);
    auto* status = scope->findChild<QLabel*>(QStringLiteral("LabelTriggerStatus"));
    EXPECT_TRUE(WaitUntil([&] {
        return status->text() == QStringLiteral("Armed") ||
               status->text() == QStringLiteral("Triggered");
    })) << status->text().toStdString();
    const int newest = NewestTime(scope, Window(1));
    ASSERT_TRUE(WaitUntil([&] { return NewestTime(scope, Window(1)) > newest; }));
    const QImage picture = SaveScreenshot(window, QStringLiteral("scope-live"));
    EXPECT_FALSE(IsFlatImage(picture));
    Button(scope, QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(scope->IsPlotting());
}

}  // namespace

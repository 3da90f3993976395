// Two connections plotting at once, end to end: the real service, two simulated controllers
// and the launcher with two pages; one Scope holds sources of both. Each controller is
// subscribed on its own, each window's curves fill and advance with their own records, and
// closing one page stops the plot and takes only that window's sources away.
#include "suite/tools/scope/live/ScopeTwoConnections.h"

#include "shell/launcher/MainLauncher.h"

#include <QComboBox>

namespace {

class ScopeTwoConnectionsNetnsTest : public ScopeTwoConnections
{};

TEST_F(ScopeTwoConnectionsNetnsTest, BothWindowsPlotAndClosingOnePageRemovesItsSources)
{
    ToolScope* scope = StartScopeWithThreeSources();
    ASSERT_NE(scope, nullptr);
    const int first = Window(0);
    const int second = Window(1);
    ASSERT_NE(first, second);
    {
        const auto curves = CurvesByWindow(scope);
        ASSERT_EQ(curves.size(), 2u);
        EXPECT_EQ(curves.at(first).size(), 1u);
        EXPECT_EQ(curves.at(second).size(), 2u);
    }
    EXPECT_EQ(scope->findChild<QComboBox*>(QStringLiteral("ComboSource"))->count(), 3);

    Controller(0).ClearTranscript();
    Controller(1).ClearTranscript();
    Button(scope, QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    // Each controller is asked for its sample time and subscribed at its model's fastest rate.
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(Controller(index).WaitForReceived("DR10\r"))
            << Controller(index).Transcript().toStdString();
        EXPECT_EQ(Controller(index).Transcript().count(QStringLiteral("MG_TM")), 2);
    }
    for (const int window : {first, second}) {
        SCOPED_TRACE(window);
        ASSERT_TRUE(WaitUntil([&] { return FewestPoints(scope, window) > 100; }))
            << FewestPoints(scope, window);
        // The window's own records keep coming: its newest sample moves on.
        const int newest = NewestTime(scope, window);
        EXPECT_TRUE(WaitUntil([&] { return NewestTime(scope, window) > newest; }))
            << newest << " " << NewestTime(scope, window);
    }

    Controller(0).ClearTranscript();
    Launcher()->OnCloseConn(1);
    EXPECT_TRUE(WaitUntil([&] { return !scope->IsPlotting(); }));
    // The plot stopped: the remaining controller's subscription is cancelled.
    EXPECT_TRUE(Controller(0).WaitForReceived("DR 0\r"))
        << Controller(0).Transcript().toStdString();
    const auto curves = CurvesByWindow(scope);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves.begin()->first, first);
    EXPECT_EQ(curves.begin()->second.size(), 1u);
    EXPECT_EQ(scope->findChild<QComboBox*>(QStringLiteral("ComboSource"))->count(), 1);
    EXPECT_TRUE(Button(scope, QDialogButtonBox::Ok)->isEnabled());
}

}  // namespace

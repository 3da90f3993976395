// The shared view-state reload: device information reaches a tool's controller-dependent parts
// only while the tool is seen, once per change, and late information is caught up on showing.

#include "framework/CReloadingTool.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class CountingTool : public CReloadingTool
{
public:
    void UpdateEnableState() override {}
    void OnReloadCurrentDeviceInfo() override
    {
        CReloadingTool::OnReloadCurrentDeviceInfo();
        ++reloads;
    }
    bool Pending() const { return m_deviceInfoLoaded; }
    int reloads = 0;
};

CommandNameSet NamesOf(const QString& codeSet)
{
    CommandNameSet names;
    names.codeSet = codeSet;
    return names;
}

// Long enough for a scheduled reload to have run, several times its delay.
constexpr int kSettleMs = 3 * CReloadingTool::kDeviceInfoReloadDelayMs;

class CReloadingToolWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    bool WaitForReloads(int count)
    {
        return QTest::qWaitFor([&] { return m_tool.reloads >= count; }, 5000);
    }

    CountingTool m_tool;
};

TEST_F(CReloadingToolWidgetTest, DeviceInfoWhileSeenReloadsOnceAfterTheDelay)
{
    for (int state : {CTervoTool::ViewDocked, CTervoTool::ViewShown}) {
        SCOPED_TRACE(state);
        m_tool.reloads = 0;
        m_tool.SetViewState(state);
        m_tool.SetDeviceInfo(ControllerInfo(), NamesOf(QStringLiteral("A")));
        EXPECT_EQ(m_tool.reloads, 0);  // never within the call
        ASSERT_TRUE(WaitForReloads(1));
        EXPECT_FALSE(m_tool.Pending());
        QTest::qWait(kSettleMs);
        EXPECT_EQ(m_tool.reloads, 1);
    }
}

TEST_F(CReloadingToolWidgetTest, DeviceInfoWhileHiddenWaitsUntilTheToolIsSeenAgain)
{
    m_tool.SetViewState(CTervoTool::ViewHidden);
    m_tool.SetDeviceInfo(ControllerInfo(), NamesOf(QStringLiteral("A")));
    m_tool.SetViewState(CTervoTool::ViewHidden);  // a repeated request is no transition
    QTest::qWait(kSettleMs);
    EXPECT_EQ(m_tool.reloads, 0);
    EXPECT_TRUE(m_tool.Pending());

    m_tool.SetViewState(CTervoTool::ViewShown);
    ASSERT_TRUE(WaitForReloads(1));
    m_tool.SetViewState(CTervoTool::ViewHidden);  // nothing pending any more
    m_tool.SetViewState(CTervoTool::ViewDocked);
    QTest::qWait(kSettleMs);
    EXPECT_EQ(m_tool.reloads, 1);
}

TEST_F(CReloadingToolWidgetTest, ShowingWithoutPendingInformationReloadsNothing)
{
    m_tool.SetViewState(CTervoTool::ViewHidden);
    m_tool.SetViewState(CTervoTool::ViewShown);
    QTest::qWait(kSettleMs);
    EXPECT_EQ(m_tool.reloads, 0);
}

TEST_F(CReloadingToolWidgetTest, AToolDeletedBeforeTheDelayIsNotReloaded)
{
    auto* tool = new CountingTool;
    tool->SetViewState(CTervoTool::ViewShown);
    tool->SetDeviceInfo(ControllerInfo(), NamesOf(QStringLiteral("A")));
    delete tool;
    QTest::qWait(kSettleMs);  // a timer left behind would reach freed memory (ASan)
}

}  // namespace

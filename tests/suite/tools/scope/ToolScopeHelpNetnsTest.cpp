// The Scope's help menu on the help viewer's fixed port, in a private network namespace: a
// viewer that runs (it echoes the alive check) gets the Scope's own page and the suite's.

#include "tools/scope/ToolScope.h"

#include "framework/CHelpLauncher.h"
#include "support/PrivateNetwork.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ToolScopeHelpNetnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        EnsureWidgetApplication();
        ASSERT_TRUE(
            m_viewer.bind(QHostAddress(QHostAddress::LocalHost), CHelpLauncher::kDefaultPort));
        m_modal = std::make_unique<ModalAnswerer>();
        m_scope = std::make_unique<ToolScope>();
        // A viewer that must never be started here.
        m_scope->HelpLauncher()->SetViewerPath(QStringLiteral("/nonexistent/tervo-help"));
    }

    // The texts the viewer received, answering each as a running viewer does.
    QStringList Received(int count)
    {
        QStringList texts;
        WaitWithEvents([&] {
            while (m_viewer.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_viewer.receiveDatagram();
                texts.append(QString::fromLatin1(datagram.data()));
                m_viewer.writeDatagram(datagram.data(), datagram.senderAddress(),
                                       datagram.senderPort());
            }
            return texts.size() >= count;
        });
        return texts;
    }

    QUdpSocket m_viewer;
    std::unique_ptr<ModalAnswerer> m_modal;
    std::unique_ptr<ToolScope> m_scope;
};

TEST_F(ToolScopeHelpNetnsTest, HelpMenuAsksForTheScopesPageAndTheSuites)
{
    const struct {
        const char* action;
        QStringList datagrams;  // the alive check, then the request
    } cases[] = {
        {"actionToolHelp",
         {QStringLiteral("TERVOSUITE$DEV_HELP$3"),
          QStringLiteral("TERVOSUITE$DEV_HELP$1#Scope##MENU:SCOPE")}},
        {"actionTervoSuiteHelp",
         {QStringLiteral("TERVOSUITE$DEV_HELP$3"), QStringLiteral("TERVOSUITE$DEV_HELP$0###")}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.action);
        auto* action = m_scope->findChild<QAction*>(QLatin1String(row.action));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(Received(2), row.datagrams);
        RunEventsFor(CHelpLauncher::kAliveWaitMs + 100);
        EXPECT_FALSE(m_viewer.hasPendingDatagrams());
    }
}

}  // namespace

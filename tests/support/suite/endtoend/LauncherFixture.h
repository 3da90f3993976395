#pragma once
// The launcher in a settings sandbox with the real service and the simulated controller in
// the test's private network, so its service check passes and its pages connect for real.

#include "support/suite/endtoend/ServiceHostProcess.h"

#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/containers/ToolFactory.h"
#include "shell/launcher/CMainTabBar.h"
#include "shell/launcher/MainLauncher.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/RecordingTool.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

#include "support/PrivateNetwork.h"

class LauncherFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureWidgetApplication();
        if (!testsupport::InPrivateNetwork()) GTEST_SKIP() << "needs a private network namespace";
        service = std::make_unique<ServiceHostProcess>();
        ASSERT_TRUE(service->Start());
        sandbox = std::make_unique<ProfileSandbox>();
        ToolFactory::SetCreator(
            [](int kind, QWidget* parent) { return new RecordingTool(kind, parent); });
        launcher = std::make_unique<MainLauncher>();
        ASSERT_TRUE(launcher->IsServiceAvailable());
        launcher->show();
    }
    void TearDown() override
    {
        launcher.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ToolFactory::SetCreator({});
        sandbox.reset();
        service.reset();
    }

    // A new page for a "+" click, without the browser.
    WidgetTervoDashBoard* AddPage() { return launcher->CreatePage(-1, QString(), false); }
    int Window(int page) const { return launcher->Page(page)->GetConnectionStatus().window; }
    RecordingTool* Tool(int kind, int page) const
    {
        return qobject_cast<RecordingTool*>(launcher->Container(kind)->DockedTool(Window(page)));
    }
    // Starts a tool for a page as its dashboard button does.
    RecordingTool* StartTool(int kind, int page)
    {
        launcher->TabBar()->setCurrentIndex(page);
        launcher->OnStartTool(kind);
        return Tool(kind, page);
    }

    std::unique_ptr<ServiceHostProcess> service;
    std::unique_ptr<ProfileSandbox> sandbox;
    std::unique_ptr<MainLauncher> launcher;
};

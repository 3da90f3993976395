#pragma once
// A method panel whose run talks to the scripted fake service through a real client and
// transfer worker: the commands it sends are logged in order, the controller's answers are
// scripted per command, and its message boxes go through the modal answerer.

#include <QtTest/QSignalSpy>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/ProtocolCodes.h"
#include "support/suite/FakeTransferDevice.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"
#include "tools/tuner/panels/TunerPanel.h"

class TuningRunFixture : public ::testing::Test
{
protected:
    static constexpr int kRunLimitMs = 30000;

    TuningRunFixture() { EnsureWidgetApplication(); }

    void SetUp() override
    {
        client.SetEventPortForTesting(service.EventPort());
        QString reply;
        ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), reply), 0);
        ASSERT_TRUE(service.WaitForRegistration(5000));
        Answer("MG_DM\r", "8000.0000\r\n:");
        Answer("REZZ=\r", "1.0000\r\n:");
        Answer("KDA=?\r", "64.5000\r\n:");
        Answer("KPA=?\r", "6.2500\r\n:");
        Answer("KIA=?\r", "0.1250\r\n:");
        Answer("RC?\r", "0.0000\r\n:");
        Answer("MG_BGA\r", "0.0000\r\n:");
        Answer("MG_MOA\r", "0.0000\r\n:");
        Answer("QU A_[]\r", "0.0000\r\n40.0000\r\n:");
        Answer("QU B_[]\r", "0.0000\r\n38.0000\r\n:");
        Answer("QU C_[]\r", "0.0000\r\n2.0000\r\n:");
        Answer("QU D_[]\r", "0.0000\r\n32767.0000\r\n:");
        device.SetDelayAnswer("UL\r", {"#USER\r\nBGA\r\nEN\r\n", "\x1a:"});
        controller.maxAxis = 4;
        controller.flag = 0x10;
    }
    void TearDown() override
    {
        client.Disconnect();
        CTervoClient::SetBusyRetryDelayForTesting(0);
    }

    void Answer(const char* command, const char* reply, TervoError result = 0)
    {
        device.SetCommandAnswer(QByteArray(command), QByteArray(reply), result);
    }

    // Wires the panel as the Tuner window does: Tune leads to BeginSession.
    void Attach(TunerPanel& panel)
    {
        panel.SetControllerInfo(controller);
        QObject::connect(&panel, &TunerPanel::FireStartTuning, &panel,
                         [this, &panel] { panel.BeginSession(profile, &client, &worker); });
        panel.SetTuneEnabled(true);
        stopped = std::make_unique<QSignalSpy>(&panel, &TunerPanel::FireStopTuning);
        dataReady = std::make_unique<QSignalSpy>(&panel, &TunerPanel::FireNewDataReady);
    }
    static QPushButton* Button(TunerPanel& panel, QDialogButtonBox::StandardButton which)
    {
        return panel.findChild<QDialogButtonBox*>(QStringLiteral("ButtonOperation"))->button(which);
    }
    void Tune(TunerPanel& panel) { Button(panel, QDialogButtonBox::Ok)->click(); }
    bool WaitForStops(int count)
    {
        return WaitWithEvents([&] { return stopped->count() >= count; }, kRunLimitMs);
    }
    bool RunToEnd(TunerPanel& panel)
    {
        const int before = stopped->count();
        Tune(panel);
        return WaitForStops(before + 1);
    }

    // Every command after the connection's handshake but the program lines of downloads (mode
    // 'F'), each with its mode letter in front when it is not the normal mode.
    QList<QByteArray> CommandLog() const
    {
        QList<QByteArray> log;
        const std::vector<testsupport::FakeRequest> requests = service.Requests();
        for (std::size_t i = 1; i < requests.size(); ++i) {
            const testsupport::FakeRequest& request = requests[i];
            if (request.Header.Cmd != tervo::CMD_DATA) continue;
            const char mode = static_cast<char>(request.Header.IoMode);
            if (mode == 'F') continue;
            log << (mode == 'B' ? request.Data : QByteArray(1, mode) + ' ' + request.Data);
        }
        return log;
    }
    int CountOf(const QByteArray& command) const { return CommandLog().count(command); }

    QApplication* application = EnsureWidgetApplication();  // before the client's timers
    ProfileSandbox sandbox;
    testsupport::FakeTervoService service;
    testsupport::FakeTransferDevice device{service};
    CTervoClient client;
    CProcCommand worker;
    ModalAnswerer modals;
    ControllerInfo controller;
    TunerProfileSetting profile;
    std::unique_ptr<QSignalSpy> stopped;
    std::unique_ptr<QSignalSpy> dataReady;
};

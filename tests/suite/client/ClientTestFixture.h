#pragma once
// A client connected to the scripted fake service, for the request and event tests.

#include <gtest/gtest.h>

#include "client/channel/CTervoClient.h"
#include "support/suite/CoreApplicationFixture.h"
#include "support/suite/FakeTervoService.h"

class ClientTestFixture : public ::testing::Test
{
protected:
    static constexpr int kFixedSequenceId = 0x10;
    static constexpr int kWaitMs = 5000;

    void SetUp() override
    {
        testsupport::CoreApplication();
        CTervoIoChannel::SetFirstSequenceIdForTesting(kFixedSequenceId);
        client.SetEventPortForTesting(service.EventPort());
    }
    void TearDown() override
    {
        client.Disconnect();
        CTervoIoChannel::SetFirstSequenceIdForTesting(-1);
        CTervoClient::SetBusyRetryDelayForTesting(0);
        CTervoClient::SetResetWaitForTesting(0);
    }

    void Connect()
    {
        QString reply;
        ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), reply), 0);
        ASSERT_TRUE(service.WaitForRegistration(kWaitMs));
    }

    // The requests after the handshake's INFO ID.
    std::vector<testsupport::FakeRequest> RequestsAfterConnect() const
    {
        std::vector<testsupport::FakeRequest> requests = service.Requests();
        if (!requests.empty()) requests.erase(requests.begin());
        return requests;
    }

    // First: the client's timers need the application when the client is built.
    QCoreApplication& application = testsupport::CoreApplication();
    testsupport::FakeTervoService service;
    CTervoClient client;
};

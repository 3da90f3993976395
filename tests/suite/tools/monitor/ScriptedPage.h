#pragma once
// A connection page for the monitoring tools' tests: a scripted fake service, a client
// attached to a device connection, and the channel record the launcher would hand out for it.

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "framework/ChannelRecord.h"

#include "support/suite/FakeTervoService.h"

#include "common/TervoProtocol.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

// The device connection id the client reports; its data records carry it as sender.
constexpr quint16 kDeviceConnection = 1005;

// Controller commands are answered from a table; anything else with the prompt.
class ScriptedPage
{
public:
    ScriptedPage(int window, const char* connection)
    {
        m_service.SetHandler([this, connection](const testsupport::FakeRequest& request) {
            if (request.Header.Cmd == tervo::CMD_INFO)
                return testsupport::FakeAnswer().Then(testsupport::FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    testsupport::FakeTervoService::ClientInfoPayload(2001, kDeviceConnection,
                                                                     connection)));
            if (request.Header.Cmd == tervo::CMD_DATA) {
                const QByteArray answer = m_answers.value(request.Data, QByteArrayLiteral(":"));
                return testsupport::FakeAnswer().Then(
                    testsupport::FakeTervoService::ReplyPacket(request.Header, 0, answer));
            }
            return testsupport::FakeTervoService::DefaultAnswer(request);
        });
        client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        EXPECT_EQ(client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
        record.status.window = window;
        record.status.dataRecords = 1;
        record.client = &client;
        record.worker = &worker;
        record.commandEnabled = true;
        record.controller.mapSet = QStringLiteral("MS");
    }
    ~ScriptedPage() { client.Disconnect(); }

    void Answer(const QByteArray& command, const QByteArray& reply)
    {
        m_answers.insert(command, reply);  // set before the commands go out
    }
    // The controller commands the client sent, in order.
    QStringList Commands() const
    {
        QStringList commands;
        for (const testsupport::FakeRequest& request : m_service.Requests()) {
            if (request.Header.Cmd == tervo::CMD_DATA)
                commands << QString::fromLatin1(request.Data);
        }
        return commands;
    }

    CTervoClient client;
    CProcCommand worker;
    ChannelRecord record;

private:
    testsupport::FakeTervoService m_service;
    QHash<QByteArray, QByteArray> m_answers;
};

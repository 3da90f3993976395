#pragma once
// A client connected to the scripted fake service, whose controller answers each command as the
// test says: a reply, or a failure (a negative result). Records the commands with their modes,
// so a test sees what a tool sent, in order.

#include "client/channel/CTervoClient.h"
#include "common/TervoProtocol.h"

#include "support/suite/FakeTervoService.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

class ScriptedController
{
public:
    // Commands without an answer of their own get ":".
    void Answer(const QByteArray& command, const QByteArray& reply, TervoError result = 0)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.insert(command, {reply, result});
    }

    void Connect()
    {
        m_service.SetHandler([this](const testsupport::FakeRequest& request) {
            using testsupport::FakeTervoService;
            if (request.Header.Cmd != tervo::CMD_DATA)
                return FakeTervoService::DefaultAnswer(request);
            Scripted answer{QByteArrayLiteral(":"), 0};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                answer = m_answers.value(request.Data, answer);
                m_sent << QString::fromLatin1(request.Data) + QLatin1Char(' ') +
                              QLatin1Char(static_cast<char>(request.Header.IoMode));
            }
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, answer.result, answer.reply));
        });
        m_client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        ASSERT_EQ(m_client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
    }

    void Disconnect() { m_client.Disconnect(); }

    // Each command as "<bytes> <I/O mode letter>", in the order received.
    QStringList Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }

    CTervoClient& Client() { return m_client; }

private:
    struct Scripted {
        QByteArray reply;
        TervoError result = 0;
    };
    testsupport::FakeTervoService m_service;
    CTervoClient m_client;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Scripted> m_answers;
    QStringList m_sent;
};

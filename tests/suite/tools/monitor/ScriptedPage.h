#pragma once
// A connection page for the monitoring tools' tests: a scripted fake service, a client
// attached to a device connection, and the channel record the launcher would hand out for it.

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "framework/ChannelRecord.h"

#include "support/suite/FakeTervoService.h"

#include "common/ResultCodes.h"
#include "common/TervoProtocol.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

// The device connection id the client reports; its data records carry it as sender.
constexpr quint16 kDeviceConnection = 1005;

// Controller commands are answered from a table; anything else with the prompt. The page's
// controller can fall silent for a while (HoldReplies): the replies wait until it answers again.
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
                const Reply reply = ReplyWhenAnswering(request.Data);
                return testsupport::FakeAnswer().Then(testsupport::FakeTervoService::ReplyPacket(
                    request.Header, reply.result, reply.bytes));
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
    ~ScriptedPage()
    {
        ReleaseReplies();
        client.Disconnect();
    }

    void Answer(const QByteArray& command, const QByteArray& reply)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.insert(command, Reply{0, reply});
    }
    // The service's answer when the controller did not reply in time.
    void AnswerTimedOut(const QByteArray& command)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.insert(command, Reply{tervo::ERR_TIMEOUT, QByteArray()});
    }
    // From now on the controller answers nothing until ReleaseReplies, or, so that a test of
    // code that waits for the reply still ends, until holdMs have passed for a reply.
    void HoldReplies(int holdMs)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = true;
        m_holdMs = holdMs;
    }
    void ReleaseReplies()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = false;
        m_released.notify_all();
    }
    // Still holding: ReleaseReplies has not come and no held reply ran out of patience.
    bool IsHolding() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_holding;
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
    struct Reply {
        TervoError result = 0;
        QByteArray bytes;
    };

    // In the fake service's thread: waits while the replies are held, then the answer.
    Reply ReplyWhenAnswering(const QByteArray& command)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_holding && !m_released.wait_for(lock, std::chrono::milliseconds(m_holdMs),
                                              [this] { return !m_holding; }))
            m_holding = false;
        return m_answers.value(command, Reply{0, QByteArrayLiteral(":")});
    }

    // Before the service, so that they outlive its thread.
    mutable std::mutex m_lock;  // guards the answers and the hold
    std::condition_variable m_released;
    QHash<QByteArray, Reply> m_answers;
    bool m_holding = false;
    int m_holdMs = 0;
    testsupport::FakeTervoService m_service;
};

#pragma once
// A Configuration window connected through a real client to the scripted fake service, which
// answers controller commands from a table (":" for anything unscripted) and keeps the commands
// it received, in order.

#include "tools/config/ToolSystem.h"

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "framework/ConnectionStatus.h"

#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include "common/ProtocolCodes.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

class ToolSystemFixture : public ::testing::Test
{
protected:
    static constexpr int kJobWaitMs = 20000;

    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    ToolSystemFixture()
    {
        m_service.SetHandler([this](const testsupport::FakeRequest& request) {
            using testsupport::FakeTervoService;
            if (request.Header.Cmd == tervo::CMD_INFO)
                return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    FakeTervoService::ClientInfoPayload(2001, 1005, m_deviceConnection)));
            if (request.Header.Cmd != tervo::CMD_DATA)
                return FakeTervoService::DefaultAnswer(request);
            QMutexLocker lock(&m_lock);
            m_commands << request.Data;
            if (m_closeOn.contains(request.Data)) return testsupport::FakeAnswer::Close();
            const bool isRead = request.Data.endsWith("?\r") || request.Data.startsWith("MG_");
            const QByteArray unscripted =
                isRead && !m_defaultRead.isEmpty() ? m_defaultRead : QByteArrayLiteral(":");
            const QByteArray answer = m_answers.value(request.Data, unscripted);
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, answer), m_replyDelayMs);
        });
    }

    void TearDown() override
    {
        m_tool.SetClient(nullptr, nullptr);
        m_client.Disconnect();
    }

    // What the controller answers to a command (the prompt included).
    void Answer(const char* command, const char* reply)
    {
        QMutexLocker lock(&m_lock);
        m_answers.insert(QByteArray(command), QByteArray(reply));
    }
    // The service goes away when it receives this command.
    void CloseOn(const char* command)
    {
        QMutexLocker lock(&m_lock);
        m_closeOn << QByteArray(command);
    }
    // What unscripted reads ("...?", "MG_...") get in place of an empty reply.
    void AnswerReadsWith(const char* reply)
    {
        QMutexLocker lock(&m_lock);
        m_defaultRead = QByteArray(reply);
    }
    // Every controller reply comes this much later: a slow line, a job that lasts.
    void DelayReplies(int milliseconds)
    {
        QMutexLocker lock(&m_lock);
        m_replyDelayMs = milliseconds;
    }
    QList<QByteArray> Commands()
    {
        QMutexLocker lock(&m_lock);
        return m_commands;
    }
    void ClearCommands()
    {
        QMutexLocker lock(&m_lock);
        m_commands.clear();
    }

    // The tool on a connection page of the model, with the page's revision text.
    void Connect(const char* model, const char* revision = "Rev 1.0c")
    {
        m_client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        ASSERT_EQ(m_client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
        ShowModel(model, revision);
        m_tool.SetClient(&m_client, &m_worker);
    }
    void ShowModel(const char* model, const char* revision = "Rev 1.0c")
    {
        ConnectionStatus status;
        status.window = 1;
        status.revision = QLatin1String(revision);
        m_tool.SetConnectionInfo(status);
        m_tool.SetDeviceInfo(ControllerInfoByName(QLatin1String(model)), CommandNameSet());
    }

    // Waits for the reading job that the device information started (the table is built
    // 100 ms after it arrives) to run to its end.
    void Reload()
    {
        ASSERT_TRUE(
            WaitWithEvents([this] { return m_tool.ReadJob().completedJobs > 0; }, kJobWaitMs));
    }

    QTableWidget* Table() { return m_tool.findChild<QTableWidget*>(QStringLiteral("TableData")); }
    int RowOf(const char* key) const
    {
        const QList<ConfigItem>& rows = m_tool.RowItems();
        for (int row = 0; row < rows.size(); ++row)
            if (rows.at(row).key == QLatin1String(key)) return row;
        return -1;
    }
    QString Output() const
    {
        return m_tool.findChild<QPlainTextEdit*>(QStringLiteral("TextOutput"))->toPlainText();
    }

    ProfileSandbox m_sandbox;
    ModalAnswerer m_modals;
    testsupport::FakeTervoService m_service;
    CTervoClient m_client;
    CProcCommand m_worker;
    ToolSystem m_tool;
    const char* m_deviceConnection = "eth:tcp:127.0.0.2:23";

private:
    QMutex m_lock;
    QHash<QByteArray, QByteArray> m_answers;
    QByteArray m_defaultRead;
    QList<QByteArray> m_closeOn;
    QList<QByteArray> m_commands;
    int m_replyDelayMs = 0;
};

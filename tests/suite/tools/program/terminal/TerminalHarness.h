/*
 * Each test scripts the service first: Reply fills a table, and Connect installs a handler that
 * answers from it, opens the client and hands client and worker to the window. Type, Enter and
 * Send then push key events into the display pane, and DataRequests shows which command bytes came
 * out at the far end. The table is read anew for each data request, so replies may be changed
 * between two sends. Handler and test share it under one mutex.
 */
#pragma once
// A Terminal window connected through a real client to the scripted fake service, in a settings
// sandbox: what the window sends is in the fake's requests, what it shows in its panes.

#include "tools/program/terminal/ToolTerminal.h"

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/TervoProtocol.h"

#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

class TerminalHarness : public ::testing::Test
{
protected:
    static constexpr int kWaitMs = 5000;
    static QString Profile() { return QStringLiteral("Default"); }

    // Runs before the first fixture object is built. That order matters because the window is a
    // member and a widget cannot be constructed without an application.
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // Replies by command bytes; anything else is answered ":".
    void Reply(const QByteArray& command, const QByteArray& reply)
    {
        // The handler takes the same lock, so a test may change a reply while the service is
        // running.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.insert(command, reply);
    }

    void Connect()
    {
        m_service.SetHandler([this](const testsupport::FakeRequest& request) {
            using testsupport::FakeTervoService;
            if (request.Header.Cmd == tervo::CMD_INFO)
                return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    FakeTervoService::ClientInfoPayload(2001, 1005, "eth:tcp:127.0.0.2:23")));
            if (request.Header.Cmd != tervo::CMD_DATA)
                return FakeTervoService::DefaultAnswer(request);
            // The lookup compares the whole request, closing "\r" included: a reply stored for
            // "XX\r" is found, one stored for "XX" would leave the prompt as the answer.
            QByteArray reply(":");
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                reply = m_replies.value(request.Data, reply);
            }
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, reply));
        });
        m_client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        // A failed ASSERT leaves this function only, not the calling test, and the window is then
        // still without a client.
        ASSERT_EQ(m_client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
        // The profile is the one SetSettings writes to, so preferences changed by a test are the
        // ones this window uses.
        m_terminal->RestoreWindowSettings(Profile(), 0, {}, false);
        m_terminal->SetClient(&m_client, &m_worker);
    }

    void TearDown() override
    {
        // The window goes first because it was given plain pointers to the client and the worker.
        m_terminal.reset();
        m_client.Disconnect();
    }

    std::vector<testsupport::FakeRequest> DataRequests() const
    {
        std::vector<testsupport::FakeRequest> data;
        for (const auto& request : m_service.Requests()) {
            if (request.Header.Cmd == tervo::CMD_DATA) data.push_back(request);
        }
        return data;
    }

    QTextEdit* Pane(const char* name) const
    {
        return m_terminal->findChild<QTextEdit*>(QLatin1String(name));
    }
    QString TerminalText() const { return Pane("EditDisplay")->toPlainText(); }
    QString MessageText() const { return Pane("EditEvent")->toPlainText(); }

    // A key as the platform delivers it, with its text (offscreen keys carry none by themselves).
    void Key(int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(Pane("EditDisplay"), &press);
    }
    void Type(const QString& text)
    {
        for (QChar c : text) {
            // Letters map to one key whatever their case, and the text carries the case: "s" gives
            // Key_S with the text "s". Other characters use their own code, which equals the Qt
            // key for ASCII digits and punctuation.
            const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
            Key(key, QString(c));
        }
    }
    void Enter() { Key(Qt::Key_Return, QStringLiteral("\r")); }
    void Send(const QString& line)
    {
        Type(line);
        Enter();
    }

    void SetSettings(const std::function<void(ToolSettings&)>& change)
    {
        // Loads before saving so that the preferences a test does not touch keep their values.
        ToolSettings settings = LoadToolSettings(Profile());
        change(settings);
        SaveToolSettings(Profile(), settings);
    }

    // Members are built in this order, so the sandbox is in place before the window is
    // constructed.
    ProfileSandbox m_sandbox;
    ModalAnswerer m_answerer;
    testsupport::FakeTervoService m_service;
    CTervoClient m_client;
    CProcCommand m_worker;
    std::unique_ptr<ToolTerminal> m_terminal = std::make_unique<ToolTerminal>();
    std::mutex m_mutex;
    QHash<QByteArray, QByteArray> m_replies;
};

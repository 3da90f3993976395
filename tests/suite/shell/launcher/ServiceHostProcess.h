#pragma once
// The service and the simulated controller (eth:tcp:127.0.0.2:23) in a child process, in the
// test's private network namespace.

#include <QProcess>

#include <gtest/gtest.h>

constexpr const char* kSimConnection = "eth:tcp:127.0.0.2:23";
constexpr int kServiceStartMs = 20000;
constexpr int kAnswerWaitMs = 10000;

class ServiceHostProcess {
public:
    // Starts the host and waits for its "ready"; false (with a test failure) when it fails.
    bool Start()
    {
        m_process.setProgram(QStringLiteral(SERVICE_HOST));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        while (m_process.waitForReadyRead(kServiceStartMs))
            if (m_process.readAll().contains("ready"))
                return true;
        ADD_FAILURE() << "the service host did not start";
        return false;
    }
    ~ServiceHostProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kServiceStartMs))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

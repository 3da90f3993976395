/*
 * Runs the service host as a child process, taking a line on its standard output as the sign that
 * it is up.
 */
#include "support/suite/endtoend/ServiceHostProcess.h"

#include <gtest/gtest.h>

namespace {

QString HostProgram()
{
    return QString::fromLocal8Bit(qgetenv("TERVO_BUILD_DIR")) +
           QStringLiteral("/bin/test-service-host");
}

}  // namespace

bool ServiceHostProcess::Start(Simulator simulator)
{
    m_process.setProgram(HostProgram());
    if (simulator == Simulator::Excluded)
        m_process.setArguments({QStringLiteral("--no-simulator")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // Output is gathered because "ready\n" may arrive split over two reads. Each new chunk
    // restarts the kServiceStartMs wait, and the loop also ends if the host exits.
    QByteArray output;
    while (m_process.waitForReadyRead(kServiceStartMs)) {
        output += m_process.readAll();
        if (output.contains("ready\n")) return true;
    }
    ADD_FAILURE() << "the service host (" << HostProgram().toStdString() << ") did not start";
    return false;
}

ServiceHostProcess::~ServiceHostProcess()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(kServiceStartMs)) m_process.kill();
    m_process.waitForFinished();
}

/*
 * Runs the simulator and the tray program as child processes with a shared environment and device
 * folder. The simulator reports readiness on its standard output, while the service counts as
 * started once its TCP port accepts a connection. Both waits go through WaitWithEvents under a
 * time limit. What the simulator records is read back from a transcript file in the test's own
 * folder.
 */
#include "support/suite/endtoend/ServicePrograms.h"

#include "common/TervoProtocol.h"
#include "support/suite/framework/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace {

constexpr int kStartMs = 10000;
constexpr int kProbeMs = 200;
constexpr quint16 kServicePort = tervo::CLIENT_TCP_PORT;

}  // namespace

ServicePrograms::ServicePrograms()
{
    QDir().mkpath(DeviceFolder());
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ServicePrograms::~ServicePrograms()
{
    // The service goes first, so the simulator is still there while the service shuts down.
    StopService();
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.terminate();
        if (!m_sim.waitForFinished(kStartMs)) m_sim.kill();
        m_sim.waitForFinished(kStartMs);
    }
}

QString ServicePrograms::BinDir()
{
    return QString::fromLocal8Bit(qgetenv("TERVO_BUILD_DIR")) + QStringLiteral("/bin");
}

QProcessEnvironment ServicePrograms::ChildEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The children are not under test here: their leak report would only add noise.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.insert(QStringLiteral("TERVO_DEVICE_DIR"), DeviceFolder());
    return environment;
}

bool ServicePrograms::StartSimulator(const QStringList& switches)
{
    return StartSimulatorWith(QStringList{QStringLiteral("--eth"), QLatin1String(kSimAddress)} +
                              switches);
}

bool ServicePrograms::StartSimulatorWith(const QStringList& switches)
{
    // The transcript switch is added here, so Transcript works for both ways of starting the
    // simulator.
    const QStringList arguments =
        switches + QStringList{QStringLiteral("--transcript"),
                               m_folder.filePath(QStringLiteral("transcript.txt"))};
    m_sim.setProcessEnvironment(ChildEnvironment());
    m_sim.start(BinDir() + QStringLiteral("/tervo-sim"), arguments);
    if (!m_sim.waitForStarted(kStartMs)) return false;
    QByteArray output;
    const bool ready = WaitWithEvents(
        [&] {
            // Waits in short slices so that the condition is checked again soon; an exit of the
            // simulator also ends the wait instead of using up kStartMs.
            m_sim.waitForReadyRead(kProbeMs);
            output += m_sim.readAllStandardOutput();
            return output.contains("ready\n") || m_sim.state() == QProcess::NotRunning;
        },
        kStartMs);
    // Parsed once the wait is over, so the serial line has to come before "ready" or together with
    // it. "serial /dev/pts/3" gives "/dev/pts/3".
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("serial "))
            m_serialPath = QString::fromLocal8Bit(line.mid(int(qstrlen("serial "))).trimmed());
    }
    // The wait also succeeds when the process has died, hence the second check of its state.
    return ready && m_sim.state() == QProcess::Running;
}

bool ServicePrograms::StartService()
{
    m_service.setProcessEnvironment(ChildEnvironment());
    m_service.start(BinDir() + QStringLiteral("/TervoTray"), QStringList());
    if (!m_service.waitForStarted(kStartMs)) return false;
    return WaitWithEvents(
        [] {
            // A new socket for each try, so a refused attempt leaves no state behind for the next
            // one.
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), kServicePort);
            return probe.waitForConnected(kProbeMs);
        },
        kStartMs);
}

void ServicePrograms::StopService()
{
    // Makes a second call harmless: the destructor stops the service again after a test has done
    // so itself.
    if (m_service.state() == QProcess::NotRunning) return;
    m_service.terminate();
    if (!m_service.waitForFinished(kStartMs)) m_service.kill();
    m_service.waitForFinished(kStartMs);
}

QString ServicePrograms::Transcript() const
{
    QFile file(m_folder.filePath(QStringLiteral("transcript.txt")));
    // A file that cannot be opened yet reads as empty, so WaitForTranscript can begin before the
    // simulator has created it.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(file.readAll());
}

bool ServicePrograms::WaitForTranscript(const QString& text, int timeoutMs) const
{
    return WaitWithEvents([&] { return Transcript().contains(text); }, timeoutMs);
}

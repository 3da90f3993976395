#pragma once
// The real service, and unless asked otherwise the simulated controller on kSimConnection, in a
// child program (test-service-host) in the test's private network namespace: the suite reaches
// them only through their ports, as it reaches the tray program's service. The host stops
// the service with a short pause: a test's few device threads end at once, and the real 3 s
// pause would be paid by every case.

#include <QProcess>

constexpr const char* kSimConnection = "eth:tcp:127.0.0.2:23";
constexpr int kServiceStartMs = 20000;
constexpr int kAnswerWaitMs = 10000;

class ServiceHostProcess
{
public:
    enum class Simulator {
        Included,
        Excluded
    };

    ServiceHostProcess() = default;
    // Ends the host (SIGTERM, then SIGKILL after kServiceStartMs).
    ~ServiceHostProcess();
    ServiceHostProcess(const ServiceHostProcess&) = delete;
    ServiceHostProcess& operator=(const ServiceHostProcess&) = delete;

    // Starts the host and waits until the service (and the simulator) listen; false, with a test
    // failure, when it does not come up. Excluded: the test runs its own simulator on
    // 127.0.0.2 (SimulatedController).
    bool Start(Simulator simulator = Simulator::Included);
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

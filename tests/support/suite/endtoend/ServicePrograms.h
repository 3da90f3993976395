#pragma once
// The service host (TervoTray) and the simulated controller (tervo-sim) as child programs of an
// end-to-end test in a private network namespace; both end with the object.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ServicePrograms
{
public:
    static constexpr const char* kSimAddress = "127.0.0.2";
    static constexpr const char* kTcpDevice = "eth:tcp:127.0.0.2:23";

    ServicePrograms();
    ~ServicePrograms();

    // Starts tervo-sim on kSimAddress with these extra switches; true once it is ready.
    bool StartSimulator(const QStringList& switches = {});
    // Starts tervo-sim with exactly these switches (and the transcript); true once it is ready.
    bool StartSimulatorWith(const QStringList& switches);
    // The device-name folder of both programs (a temporary one).
    QString DeviceFolder() const { return m_folder.filePath(QStringLiteral("devices")); }
    // The tty that "--serial-port pty" opened, empty without one.
    QString SerialPortPath() const { return m_serialPath; }
    // Starts TervoTray; true once the service accepts connections on 127.0.0.1:8000.
    bool StartService();
    void StopService();
    // Everything the simulator received so far, control bytes escaped ("MG_BV\r" reads "MG_BV\\r").
    QString Transcript() const;
    // Waits until the transcript holds text.
    bool WaitForTranscript(const QString& text, int timeoutMs = 5000) const;

private:
    static QString BinDir();
    QProcessEnvironment ChildEnvironment() const;

    QTemporaryDir m_folder;
    QProcess m_sim;
    QProcess m_service;
    QString m_serialPath;
};

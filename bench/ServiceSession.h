// What the benches that time a tool against a simulated controller share: the process set up
// for them (a private network namespace, offscreen, the source tree's data files) and the
// service in this process with the suite's client attached to one controller connection.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "ServiceGlobals.h"
#include "client/channel/CTervoClient.h"
#include "device/DeviceIoThread.h"
#include "include/TervoSrv.h"
#include "support/PrivateNetwork.h"

namespace benchservice {

// Moves the process into a private network namespace, where the service's fixed ports are its
// own, and points Qt offscreen and the suite at the source tree's data files (unless
// TERVO_DATA_DIR names others). False, with a line saying why, where no namespace can be made:
// the bench is then skipped.
inline bool PrepareProcess(const char* bench)
{
    std::string why;
    if (!testsupport::EnterPrivateNetwork(why)) {
        std::printf("%s: skipped, needs a private network namespace: %s\n", bench, why.c_str());
        return false;
    }
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (qEnvironmentVariableIsEmpty("TERVO_DATA_DIR"))
        qputenv("TERVO_DATA_DIR", QByteArrayLiteral(TERVO_SOURCE_DIR "/data"));
    return true;
}

// The launcher's settings, documents and runtime files in a folder of the bench's own.
inline void UseOwnSettings(const QTemporaryDir& root)
{
    const QDir folder(root.path());
    for (const char* sub : {"home/Documents", "config", "runtime", "system"})
        folder.mkpath(QLatin1String(sub));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.filePath(QStringLiteral("runtime"))));
    qputenv("XDG_DOCUMENTS_DIR",
            QFile::encodeName(folder.filePath(QStringLiteral("home/Documents"))));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       folder.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       folder.filePath(QStringLiteral("system")));
}

// The service in this process with a client attached to one controller connection. The
// controller's front end is the bench's own; it must be started before and stopped after this
// session. The destructor detaches the client, stops the service and waits for its device
// threads, so that nothing of the service outlives the front end it talks to.
class ServiceSession
{
public:
    explicit ServiceSession(const char* bench) : bench_(bench) {}
    ~ServiceSession()
    {
        if (client_) client_->Disconnect();
        client_.reset();
        if (serviceStarted_) {
            StopTervoService();
            WaitForDeviceThreads(kDeviceThreadsEndMs);
        }
    }
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    // Starts the service alone, for benches whose clients are the suite's own (a tool's page);
    // false, with a line saying so, when it does not start.
    bool StartService()
    {
        if (StartTervoService() != 0) {
            std::printf("%s: the service did not start\n", bench_);
            return false;
        }
        serviceStarted_ = true;
        Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
        return true;
    }

    // Starts the service and attaches the client to the connection; false, with a line saying
    // what failed, when either does not come about.
    bool Start(const QString& connection)
    {
        if (!StartService()) return false;
        client_ = std::make_unique<CTervoClient>();
        QString reply;
        if (client_->Connect(QStringLiteral("127.0.0.1"), tervo::CLIENT_TCP_PORT, reply) != 0 ||
            client_->OpenDevice(connection, reply) != 0) {
            std::printf("%s: the client could not attach to %s\n", bench_, qPrintable(connection));
            return false;
        }
        return true;
    }

    // Only after Start.
    CTervoClient& Client() { return *client_; }

private:
    static constexpr int kDeviceThreadsEndMs = 10000;

    const char* bench_;
    bool serviceStarted_ = false;
    std::unique_ptr<CTervoClient> client_;
};

}  // namespace benchservice

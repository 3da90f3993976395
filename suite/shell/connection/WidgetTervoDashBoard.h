#pragma once
// One connection page of the launcher: the strip of tool buttons under a connection tab. It
// owns the client side of one connection (the client of the service, the transfer worker, the
// page's status, the controller description and command set), connects and disconnects,
// reads the controller's description after a connect or reset, reacts to the service's
// reset and disconnection events and sends abort and reset.
//
// Threads: the page lives in the GUI thread; the client's signals arrive queued. Client calls
// block the GUI thread as long as the service takes to answer (up to their time-outs);
// follow-up work is chained with single-shot timers.

#include "client/channel/CTervoClient.h"
#include "common/TervoProtocol.h"
#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "shell/connection/ConnectionSelection.h"
#include "framework/ChannelRecord.h"
#include "framework/ConnectionStatus.h"

#include <QButtonGroup>
#include <QWidget>

#include <memory>

class CProcCommand;

namespace Ui {
class WidgetTervoDashBoard;
}

class WidgetTervoDashBoard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kServicePort = tervo::CLIENT_TCP_PORT;
    static constexpr int kLargeIconSize = 30;
    static constexpr int kSmallIconSize = 20;
    // Event payloads longer than this are not the service's: ignored.
    static constexpr int kMaxEventPayload = 450;
    static constexpr int kReconnectAfterFirmwareMs = 3000;
    static constexpr int kCommandRetryMs = 100;

    explicit WidgetTervoDashBoard(QWidget* parent = nullptr);
    ~WidgetTervoDashBoard() override;

    ConnectionStatus GetConnectionStatus() const { return m_status; }
    void SetConnectionStatus(ConnectionStatus status);
    ControllerInfo GetControllerInfo() const { return m_controller; }
    CommandNameSet GetCommandNameSet() const { return m_commandNames; }
    CTervoClient* GetClient() { return &m_client; }
    // The page's transfer worker; tools started for this page borrow it.
    CProcCommand* GetWorker() const { return m_worker.get(); }
    bool IsCommandEnabled() const { return m_commandsEnabled; }
    // What a tool of this page is handed for it: status, controller, client, worker and the
    // command-enabled flag (command names left empty, as the launcher hands them).
    ChannelRecord GetChannelRecord();
    void SetProfileName(const QString& profile) { m_profileName = profile; }
    QString ProfileName() const { return m_profileName; }

    void SetMessageLimits(int bufferKb, int charsPerFlush);
    void SetLargeIcons(bool large);
    void OpenConnectWindow();
    void Connect(const QString& connection, bool showErrors);
    void OpenEntry(const ConnectionSelection& entry);
    void Disconnect();
    void Close();
    void ResendCmdEnable();
    void ApplyOfflineDevice(const QString& offlineDevice);

    // Tests only: reach a service on these ports instead of 8000 and 8002.
    void SetServicePortsForTesting(quint16 tcpPort, quint16 eventPort);

signals:
    void FireClientInfoChanged();
    void FireDeviceInfoChanged(QWidget* page);
    void FireStartTool(int kind);
    void FireOpenConnectWindow();
    void FireDisconnect();
    void FireReconnect();
    void FireAbort();

public slots:
    void OnChannelShutdown();
    void OnUpdateDeviceInfo();
    void OnCmdEnable(bool enable);
    void OnEvtGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);

protected slots:
    void OnRequestReconn();

private slots:
    void on_ToolConnect_clicked();
    void on_ToolDisc_clicked();
    void on_ToolReconnect_clicked();
    void on_ToolAbort_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetDisconnectedState();
    void ShowIdText();
    void SetConnectedButtons(bool connected);
    // The separator between the connection buttons and the tool buttons, as high as a button.
    void FitSeparator();
    // Steps of OnUpdateDeviceInfo; false stops the refresh.
    bool ReadDeviceInfo(DeviceInfo& device);
    bool ReadAxisCount();
    bool ReadDataRecordInfo();
    void ReadProgramLimits();
    void ReportOptionChanges(const DeviceInfo& device);
    void FinishDeviceInfo();
    QString ErrorPart(TervoError error) const;

    ConnectionStatus m_status;
    QButtonGroup m_toolButtons;
    QString m_profileName;
    QString m_currentConnection;
    QString m_lastConnection;
    bool m_commandsEnabled = true;
    CTervoClient m_client{true};
    // Declared after the client: a running transfer is stopped before the client it uses goes.
    std::unique_ptr<CProcCommand> m_worker;
    ControllerInfo m_controller;
    CommandNameSet m_commandNames;
    std::unique_ptr<Ui::WidgetTervoDashBoard> m_ui;  // the form
    quint16 m_servicePort = kServicePort;
};

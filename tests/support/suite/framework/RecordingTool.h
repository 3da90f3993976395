#pragma once

#include "framework/CTervoTool.h"

#include <QStringList>

// A CTervoTool that logs the calls the framework makes on it ("SetConnected(true)", ...) and
// can refuse SetViewState(2) as an Editor with unsaved documents does. Its protected state is
// readable, and its protected slots callable, for the tests.
class RecordingTool : public CTervoTool
{
    Q_OBJECT

public:
    explicit RecordingTool(int kind = 0, QWidget* parent = nullptr);

    int GetToolKind() const override { return m_kind; }
    void SetClient(CTervoClient* client, CProcCommand* worker) override;
    void SetConnectionInfo(ConnectionStatus status) override;
    void SetDeviceInfo(ControllerInfo info, CommandNameSet names) override;
    void SetFloating(bool floating) override;
    void SetConnected(bool connected) override;
    void UpdateEnableState() override;
    bool SetViewState(int state) override;
    void ApplyCommandChannels(QList<ChannelRecord> channels) override;
    void SetWindowOrder(QList<ConnectionStatus> order) override;
    void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                            bool write) override;
    void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                               bool read) override;
    void ApplyPreferences() override;
    void SaveAllFiles() override;
    void OnToolEvent(int type, QString module) override;

    // Refuse the next requests for view state 2.
    void SetRefuseHide(bool refuse) { m_refuseHide = refuse; }

    QStringList log;                    // every call, in order
    QList<ChannelRecord> lastChannels;  // from ApplyCommandChannels

    bool Connected() const { return m_connected; }
    bool CmdEnabledFlag() const { return m_cmdEnabled; }
    bool DeviceInfoLoaded() const { return m_deviceInfoLoaded; }
    bool CommandSetChanged() const { return m_commandSetChanged; }
    bool Floating() const { return m_floating; }
    QString SettingsGroup() const { return m_settingsGroup; }
    int WindowIndex() const { return m_windowIndex; }
    QList<ConnectionEntry> WindowList() const { return m_windowList; }
    QList<ConnectionStatus> WindowOrder() const { return m_windowOrder; }
    ControllerInfo Controller() const { return m_controller; }
    CTervoClient* Client() const { return m_client; }
    CProcCommand* Worker() const { return m_worker; }
    bool Dragging() const { return m_dragging; }

    void CallAutoLoadHelp(int kind, const QString& key) { OnAutoLoadHelp(kind, key); }
    void CallSetCmdEnable(bool enable) { OnSetCmdEnable(enable); }
    void CallReloadCurrentDeviceInfo() { OnReloadCurrentDeviceInfo(); }

private:
    int m_kind;
    bool m_refuseHide = false;
};

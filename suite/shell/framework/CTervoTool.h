#pragma once

#include "client/data/catalogue/ControllerInfo.h"
#include "client/data/commands/CommandNameSet.h"
#include "shell/framework/ChannelRecord.h"
#include "shell/framework/ConnectionEntry.h"
#include "shell/framework/ConnectionStatus.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <memory>

class CHelpLauncher;
class CProcCommand;
class CTervoClient;

// The base of every tool window. A container creates a tool for one connection page; the
// tool lives docked in the container's tab area or floating on its own, talks to one
// controller through the page's client and transfer worker (used, never owned), and reaches
// the container and the launcher only through its signals. Everything runs in the GUI thread.
class CTervoTool : public QMainWindow {
    Q_OBJECT

public:
    // View states: whether the tool is seen.
    enum ViewState { ViewDocked = 0, ViewShown = 1, ViewHidden = 2 };
    // Help request kinds of OnAutoLoadHelp.
    enum HelpKind { HelpPlain = 0, HelpMenu = 1, HelpTopic = 2 };

    explicit CTervoTool(QWidget* parent = nullptr);
    ~CTervoTool() override;

    virtual void SetClient(CTervoClient* client, CProcCommand* worker);
    virtual void SetConnectionInfo(ConnectionStatus status);
    virtual void SetDeviceInfo(ControllerInfo info, CommandNameSet names);
    virtual void SetFloating(bool floating);
    virtual int GetToolKind() const;
    virtual void SetConnected(bool connected);
    // Enables the tool's actions and widgets from the connected and commands-enabled flags.
    virtual void UpdateEnableState() = 0;
    // Only a request for 2 can be refused (a tool that must ask the user first).
    virtual bool SetViewState(int state);
    virtual int GetViewState() const;
    virtual void ApplyCommandChannels(QList<ChannelRecord> channels);
    virtual void SetWindowOrder(QList<ConnectionStatus> order);
    virtual void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries, bool write);
    virtual void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries, bool read);
    virtual void ApplyPreferences();
    virtual void SaveAllFiles();

    ConnectionStatus GetConnectionStatus() const { return m_connectionStatus; }
    // Commands enabled, a client set and connected, and a worker set.
    bool IsCmdEnabled() const;
    // A connected client attached to a device whose connection string is a serial one.
    bool IsSerialConnection() const;
    // Makes a floating window follow the mouse right after it was torn off the tab bar.
    void BeginWindowDrag(QPoint global);
    // The tool's own help launcher (the tools' help menus use ShowHelp on it).
    CHelpLauncher* HelpLauncher() const { return m_helpLauncher.get(); }

signals:
    void FireCloseTool(QWidget* tool);
    void FireRedockFloatTool(QWidget* tool);
    void FireRequestCmdChannel(CTervoTool* tool, QList<int> windows);
    void FireRequestAllChannel(CTervoTool* tool);
    void FireRequestWindowOrder(CTervoTool* tool);
    void FireRequestPropertyWindow(int page, QPoint position);
    void FireBackupWindowPos();
    void FireRestoreWindowPos();
    void FireAdjustToolWindow();
    void FireStartToolWindow(int kind, int window);

public slots:
    // The base ignores every tool event.
    virtual void OnToolEvent(int type, QString module);

    // The actions every tool shares; a tool's actions of these names connect to them.
    void OnRedockTool();
    void on_actionExit_triggered();
    void on_actionTervoSuiteHelp_triggered();
    void on_actionProvideFeedback_triggered();
    void on_actionMainWebPage_triggered();
    void on_actionEmailSupport_triggered();
    void on_actionAbout_triggered();

protected slots:
    void OnConnectionChanged();
    // Asks the help viewer for the page of a key, without starting the viewer.
    void OnAutoLoadHelp(int kind, QString key);
    virtual void OnSetCmdEnable(bool enable);
    virtual void OnReloadCurrentDeviceInfo();

public:
    // A client is set and connected (the containers decide from it whether a tool is usable).
    bool IsClientConnected() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    ConnectionStatus m_connectionStatus;      // the connection page this tool serves
    QList<ConnectionStatus> m_windowOrder;    // last list given by SetWindowOrder
    ControllerInfo m_controller;              // description of the connected controller model
    bool m_deviceInfoLoaded = false;          // set by SetDeviceInfo, cleared by OnReloadCurrentDeviceInfo
    CommandNameSet m_commandNames;            // command names of the controller's code set
    bool m_commandSetChanged = false;         // SetDeviceInfo brought another code set
    bool m_connected = false;                 // the client is connected
    bool m_cmdEnabled = true;                 // commands may be sent now
    CTervoClient* m_client = nullptr;         // the page's client; not owned
    CProcCommand* m_worker = nullptr;         // the page's transfer worker; not owned
    bool m_dragging = false;                  // a floating window follows the mouse
    QPoint m_dragOffset;                      // cursor relative to the window during a drag
    bool m_floating = false;                  // a top-level window of its own
    QString m_settingsGroup;                  // profile group of the last settings call
    int m_windowIndex = 0;                    // array index of the last settings call
    QList<ConnectionEntry> m_windowList;      // list of the last settings call
    std::unique_ptr<CHelpLauncher> m_helpLauncher;  // owned; port 8999
    int m_viewState = ViewDocked;

private:
    void ConnectClient(bool connect);
};

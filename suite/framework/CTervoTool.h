#pragma once

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "framework/ChannelRecord.h"
#include "framework/ConnectionEntry.h"
#include "framework/ConnectionStatus.h"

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
// the container and the launcher only through its signals.
//
// Threads: every virtual below is called in the GUI thread, and every signal is emitted there.
// The client emits its signals from its own threads; the connections that SetClient makes are
// automatic, so OnConnectionChanged and OnSetCmdEnable run queued in the GUI thread too. A tool
// that connects further client or worker signals does the same, and never blocks the GUI thread
// on the controller beyond a client call's own time-out.
//
// Life of a tool, as its container drives it (overrides see the calls in this order):
//   construction (parent: the container) -> SetViewState(ViewHidden) -> SetClient ->
//   RestoreWindowSettings(group, 0, {}, false) -> SetConnectionInfo -> SetFloating(false) ->
//   docked; SetViewState(ViewShown) when the container is visible -> SetDeviceInfo when the
//   page has read its controller. Afterwards SetConnectionInfo, SetWindowOrder, SetDeviceInfo,
//   ApplyCommandChannels, ApplyPreferences, SaveAllFiles and the settings calls keep it current.
//   Closing only hides a tool; it is deleted when its page goes, after SetClient(nullptr, nullptr).
class CTervoTool : public QMainWindow
{
    Q_OBJECT

public:
    // View states: whether the tool is seen.
    //   ViewDocked  docked in a visible container, but not the current tab;
    //   ViewShown   the current tab of a visible container, or floating;
    //   ViewHidden  not seen: just made, in a hidden container, closed or about to close.
    enum ViewState {
        ViewDocked = 0,
        ViewShown = 1,
        ViewHidden = 2
    };
    // Help request kinds of OnAutoLoadHelp.
    enum HelpKind {
        HelpPlain = 0,
        HelpMenu = 1,
        HelpTopic = 2
    };

    explicit CTervoTool(QWidget* parent = nullptr);
    ~CTervoTool() override;

    // Hands the tool its page's client and transfer worker (either may be null: no connection,
    // or the page is going). Called at creation and with nullptr, nullptr before the tool is
    // deleted. The base moves the ChannelConnected, ChannelShutdown and FireRequestEnableCmd
    // connections from the old client to the new one and ends with SetConnected. An override
    // calls the base first, then disconnects what it connected to the old client and connects
    // the new one's further signals (messages, data records) with automatic connections; it
    // must not keep the old pointers.
    virtual void SetClient(CTervoClient* client, CProcCommand* worker);
    // The page's status changed (connected, renamed, reordered). Called on every change. The
    // base stores it and retitles a floating window; an override calls the base, then
    // SetConnected(client set and connected), and refreshes what shows the status.
    virtual void SetConnectionInfo(ConnectionStatus status);
    // The page has read its controller's description, or read it anew after a reconnection.
    // The base stores both, sets the device-info-loaded flag and notes whether the command set
    // changed; an override calls the base, then rebuilds what depends on the controller (axis
    // lists, command completion). Called also for a tool that is closed (hidden).
    virtual void SetDeviceInfo(ControllerInfo info, CommandNameSet names);
    // The tool was torn off (true) or docked again (false). The base stores the flag; an
    // override also shows its Redock action only while floating.
    virtual void SetFloating(bool floating);
    // The tool's ToolKind (ToolKindNone in the base); every tool class answers its own.
    virtual int GetToolKind() const;
    // Whether the client is connected now: from SetClient, SetConnectionInfo and the client's
    // channel signals. The base stores it and calls UpdateEnableState; an override calls the
    // base and may start or stop work that needs the controller.
    virtual void SetConnected(bool connected);
    // Enables the tool's actions and widgets from the connected and commands-enabled flags.
    // Called by SetConnected and OnSetCmdEnable; every tool must implement it, and it must only
    // enable and disable (it is called often, also during a profile load).
    virtual void UpdateEnableState() = 0;
    // The container tells the tool whether it is seen (see ViewState). Returns whether the
    // change is taken; only a request for ViewHidden may be refused, and only by a tool that
    // must keep its window (unsaved documents, a run that would lose the user's program), after
    // asking its user if need be. A refused request keeps the tool where it is on every close
    // path: tab, Exit action, floating window, container window, page and program close. The
    // same request may come twice in a row (once to ask, once after the close); an override
    // acts on transitions only, stores the state through the base and answers true otherwise.
    virtual bool SetViewState(int state);
    // The last state SetViewState took.
    virtual int GetViewState() const;
    // The launcher's answer to FireRequestCmdChannel or FireRequestAllChannel: one record per
    // chosen connection. The base discards it; a tool that works on several connections copies
    // what it needs (the records' client and worker stay the pages'; they are valid until the
    // next SetWindowOrder that leaves their window out).
    virtual void ApplyCommandChannels(QList<ChannelRecord> channels);
    // The launcher's connection pages in tab order; called whenever a page is opened, moved or
    // closed, and in answer to FireRequestWindowOrder. The base stores it; an override drops
    // whatever it holds of a window that is no longer in the list.
    virtual void SetWindowOrder(QList<ConnectionStatus> order);
    // Remembers the profile group, array index and entry list, and with write set writes the
    // window's geometry and state to that entry of the settings file's "Windows" array (a
    // profile save). An override calls the base, then writes its own keys into the same entry
    // through a SettingsAccess of its own, synced before it returns.
    virtual void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                    bool write);
    // The same for a profile load: with read set the base restores geometry and state (absent
    // keys restore nothing); an override calls the base, then reads its own keys, falling back
    // to its defaults for keys that are not there.
    virtual void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                       bool read);
    // The Preferences dialog saved new formats: re-read the profile's ToolSettings. Nothing in
    // the base.
    virtual void ApplyPreferences();
    // A profile is about to be loaded: save what the user would lose (open documents). Nothing
    // in the base; it must not ask anything it cannot answer by itself.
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
    // Close this tool: from the Exit action, and from the window's close of a floating tool.
    // The container closes it through SetViewState(ViewHidden), which may refuse.
    void FireCloseTool(QWidget* tool);
    // Dock this floating tool again (the Redock action).
    void FireRedockFloatTool(QWidget* tool);
    // The tool wants the command channels of these connection windows; the launcher answers
    // at once, within the emit, with ApplyCommandChannels.
    void FireRequestCmdChannel(CTervoTool* tool, QList<int> windows);
    // The same for every connection page.
    void FireRequestAllChannel(CTervoTool* tool);
    // The tool wants the container's window order; answered within the emit by SetWindowOrder.
    void FireRequestWindowOrder(CTervoTool* tool);
    // The Preferences action: the launcher opens the modal Preferences dialog at this page
    // (Terminal 4, Editor 5, Viewer 6, Scope 7, Watch 8, Tuner 9, Configuration 10, Source 11);
    // ApplyPreferences follows when formats changed.
    void FireRequestPropertyWindow(int page, QPoint position);
    // Around a reload that moves the tool's window; the container keeps its place.
    void FireBackupWindowPos();
    void FireRestoreWindowPos();
    // The tool's panels changed size (new device information): the container fits itself.
    void FireAdjustToolWindow();
    // The tool wants the tool of another kind for a window (the Watch opens the Source tool);
    // the launcher starts it within the emit.
    void FireStartToolWindow(int kind, int window);

public slots:
    // A tool event (types 3001 to 3899) addressed to this tool's kind and window, delivered
    // by the container in the GUI thread. The base ignores it; an override checks the type and
    // the target window itself.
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
    // The client's channel came up or went down (queued from the client's thread).
    void OnConnectionChanged();
    // Asks the help viewer for the page of a key, without starting the viewer.
    void OnAutoLoadHelp(int kind, QString key);
    // The client's FireRequestEnableCmd: commands may (true) or may not (false) be sent now,
    // for instance while a transfer holds the controller. The base stores the flag and calls
    // UpdateEnableState; an override calls the base.
    virtual void OnSetCmdEnable(bool enable);
    // Reload what depends on the controller (the tool became seen again after device
    // information arrived while it was hidden). The base clears the device-info-loaded flag;
    // an override calls the base, then reloads.
    virtual void OnReloadCurrentDeviceInfo();

public:
    // A client is set and connected (the containers decide from it whether a tool is usable).
    bool IsClientConnected() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // A floating tool's window asks its container to close it (FireCloseTool) and stays open
    // when the tool refuses; a docked tool's close is the container's business.
    void closeEvent(QCloseEvent* event) override;

    ConnectionStatus m_connectionStatus;    // the connection page this tool serves
    QList<ConnectionStatus> m_windowOrder;  // last list given by SetWindowOrder
    ControllerInfo m_controller;            // description of the connected controller model
    bool m_deviceInfoLoaded = false;   // set by SetDeviceInfo, cleared by OnReloadCurrentDeviceInfo
    CommandNameSet m_commandNames;     // command names of the controller's code set
    bool m_commandSetChanged = false;  // SetDeviceInfo brought another code set
    bool m_connected = false;          // the client is connected
    bool m_cmdEnabled = true;          // commands may be sent now
    CTervoClient* m_client = nullptr;  // the page's client; not owned
    CProcCommand* m_worker = nullptr;  // the page's transfer worker; not owned
    bool m_dragging = false;           // a floating window follows the mouse
    QPoint m_dragOffset;               // cursor relative to the window during a drag
    bool m_floating = false;           // a top-level window of its own
    QString m_settingsGroup;           // profile group of the last settings call
    int m_windowIndex = 0;             // array index of the last settings call
    QList<ConnectionEntry> m_windowList;            // list of the last settings call
    std::unique_ptr<CHelpLauncher> m_helpLauncher;  // owned; port 8999
    int m_viewState = ViewDocked;

private:
    void ConnectClient(bool connect);
};

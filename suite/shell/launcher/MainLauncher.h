#pragma once

#include "common/TervoProtocol.h"
#include "framework/ConnectionEntry.h"
#include "framework/ChannelRecord.h"
#include "framework/ToolKind.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>

class CHelpLauncher;
class CMainTabBar;
class CTervoTool;
class DialogToolContainer;
class FrameConnect;
class QLabel;
class QStackedWidget;
class SettingsWriteCheck;
class WidgetTervoDashBoard;
struct ToolSettings;
namespace Ui {
class MainLauncher;
}

// The suite's main window: a row of connection tabs over the current connection's page, and
// the buttons for the window arrangements, the Profile Manager, the Preferences and Help.
// It owns the pages, the connection browser and the eight tool containers, starts tools for
// the pages, answers the tools' channel requests, routes tool events, saves and loads
// profiles, and gives the focus back to the window the user used last.
class MainLauncher : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kActivationDelayMs = 500;
    static constexpr int kTitleBarLatchMs = 250;
    static constexpr int kMinHeightDelayMs = 100;
    // The Preferences page the launcher's own button opens.
    static constexpr int kGeneralPreferencesPage = 0;
    static constexpr int kHelpPort = tervo::HELP_REQUEST_PORT;

    explicit MainLauncher(QWidget* parent = nullptr);
    ~MainLauncher() override;

    // False when the service did not answer at construction: the launcher is not usable then
    // and main ends without showing it.
    bool IsServiceAvailable() const { return m_serviceAvailable; }

    WidgetTervoDashBoard* CreatePage(int index, QString tabText, bool openBrowser,
                                     QString connection = {});
    void ApplyLargeIcon(bool large);
    // Program files named on the command line, opened once the event loop runs.
    void AddStartupFiles(const QStringList& files) { m_startupFiles << files; }
    // The base title and the profile's part.
    void UpdateTitle();

    // What the tests and main look at.
    CMainTabBar* TabBar() const { return m_tabBar; }
    QStackedWidget* PageStack() const { return m_pageStack; }
    FrameConnect* Browser() const { return m_browser.get(); }
    DialogToolContainer* Container(int kind) const;
    CHelpLauncher* HelpLauncher() const { return m_helpLauncher.get(); }
    WidgetTervoDashBoard* Page(int index) const;
    WidgetTervoDashBoard* CurrentPage() const;
    int PageCount() const;
    QString CurrentProfile() const { return m_currentProfile; }
    bool LauncherActive() const { return m_launcherActive; }
    bool TitleBarLatch() const { return m_titleBarLatch; }
    int LastActiveToolKind() const { return m_lastActiveKind; }
    QStringList StartupFiles() const { return m_startupFiles; }
    // Every page's channel record in tab order.
    QList<ChannelRecord> ChannelRecords() const;

public slots:
    void OnMinHeight();
    void OnExternalMsg(QString message);
    void OnLoadStartupVxrFiles();
    void OnCurConnChanged(int index);
    void OnStartConn(int index, QString text);
    void OnCloseConn(int index);
    void OnMoveConn(int from, int to);
    void OnStartTool(int kind);
    void OnStartToolWindow(int kind, int window);
    void OnClientInfoChanged();
    void OnDeviceInfoChanged(QWidget* page);
    void OnAlignActiveClient();
    void OnRequestCmdChannel(CTervoTool* tool, QList<int> windows);
    void OnRequestAllChannel(CTervoTool* tool);
    void OnSaveProfile(QString profile);
    void OnLoadProfile(QString profile, QStringList connections);
    void OnChangeProfile(QString profile, QStringList connections);
    void OnShowPropertyWindow(int page, QPoint position);
    void OnApplyPropertyFormat();
    void OnOpenConnectWindow();
    void OnConnectWindowAbort();
    void OnConnectWindowSelect();
    void OnMainWindowActivate();
    void OnTitleBarActive();
    void OnActivateLastTool();
    void on_ToolWindowCascade_clicked();
    void on_ToolWindowStack_clicked();
    void on_ToolWindowSplitStack_clicked();
    void on_ToolSetting_clicked();
    void on_ToolHelp_clicked();
    void on_ToolProfileManager_clicked();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using ViewStates = std::array<int, kToolKindCount>;

    void SetUpContainers();
    // Hands saved preferences to the pages, the containers and the launcher's buttons.
    void ApplyPreferences(const ToolSettings& settings);
    void ConnectPage(WidgetTervoDashBoard* page);
    void ConnectCurrentPageTools();
    void DisconnectPage(WidgetTervoDashBoard* page);
    ViewStates RecordViewStates(const WidgetTervoDashBoard* page) const;
    bool HideToolsOfPage(const WidgetTervoDashBoard* page);
    void RestoreViewStates(const WidgetTervoDashBoard* page, const ViewStates& states);
    QList<ConnectionEntry> ConnectionEntries() const;
    void CheckDefaultFolder(const QString& defaultFolder);
    // The profile's keys, the containers' and the tools': all of them reach the file, or none.
    void WriteProfile(const QString& profile);
    // Tells the user once when a write under the check failed.
    void ReportProfileWriteFailure(const SettingsWriteCheck& check);
    void LoadStartupProfile();
    QList<DialogToolContainer*> ShownContainers() const;
    void StackAt(DialogToolContainer* container, QPoint position);
    // The launcher's frame corner below which the containers are arranged.
    QPoint FrameBottomLeft() const;
    // The screen area the launcher is on (without panels).
    QRect AvailableScreen() const;
    // The height the launcher needs at this width: its button rows wrap when it is narrow.
    int FittingHeight(int width) const;
    // Puts the launcher's own buttons beside the page where both fit in one line, else under it.
    void ArrangeButtonRows(int width);
    // Widens the launcher to show its button rows on one line where the screen has room, and
    // narrows it to the screen where it does not.
    void FitWidthToScreen();
    // Puts a container that has never been placed below (else above) the launcher, shortened
    // to the room there, so it does not cover the launcher; where even its minimum height has
    // no room, the window manager places it.
    void PlaceBesideLauncher(DialogToolContainer* container) const;

    CMainTabBar* m_tabBar;                    // owned by the window
    QStackedWidget* m_pageStack;              // owned by the window; the hint page last
    std::unique_ptr<FrameConnect> m_browser;  // a window of its own
    bool m_launcherActive = false;
    bool m_titleBarLatch = false;
    int m_lastActiveKind = ToolKindNone;
    QTimer m_activationTimer;
    QTimer m_titleBarTimer;
    std::array<std::unique_ptr<DialogToolContainer>, kToolKindCount>
        m_containers;  // windows of their own
    std::unique_ptr<CHelpLauncher> m_helpLauncher;
    QString m_baseTitle;
    bool m_buttonsBesidePage = true;                      // as the form places them
    std::array<bool, kToolKindCount> m_containerShown{};  // by OnStartTool, once at least
    QString m_currentProfile;
    QStringList m_startupFiles;
    std::unique_ptr<Ui::MainLauncher> m_ui;
    bool m_serviceAvailable = false;
};

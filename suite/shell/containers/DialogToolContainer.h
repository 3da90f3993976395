#pragma once

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "framework/ChannelRecord.h"
#include "framework/ConnectionEntry.h"
#include "framework/ConnectionStatus.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>

#include <memory>

class CProcCommand;
class CTervoClient;
class CTervoTool;
class CToolTabBar;
class QLabel;
class WidgetResizeStack;
namespace Ui {
class DialogToolContainer;
}

// The window that holds every tool of one kind, at most one per connection page. A tool is
// docked (a tab and a stack entry, tab i and entry i always the same tool), floating (a
// top-level window the container still manages) or closed (hidden and kept, so starting it
// again for the same page brings the same window back). The launcher owns the eight
// containers; a container relays its tools' requests to it and keeps them current for it.
class DialogToolContainer : public QMainWindow
{
    Q_OBJECT

public:
    explicit DialogToolContainer(QWidget* parent = nullptr);
    ~DialogToolContainer() override;

    // Stores the kind and applies its default size and icon.
    void SetToolKind(int kind);
    int GetToolKind() const { return m_kind; }
    // Brings up the tool of the status; true only when one was created.
    bool StartTool(ConnectionStatus status, CTervoClient* client, CProcCommand* worker);
    void ApplyConnectionStatus(ConnectionStatus status);
    void ApplyDeviceInfo(ConnectionStatus status, ControllerInfo info, CommandNameSet names);
    void ApplyHelperOptions(bool autoComplete, bool vxrHelper);
    void ApplyToolPreferences();
    void SaveAllToolFiles();
    int GetToolViewState(ConnectionStatus status) const;
    bool SetToolViewState(ConnectionStatus status, int state);
    void CloseToolOfConnection(ConnectionStatus status);
    void SetWindowOrder(QList<ConnectionStatus> order);
    void FloatTool(QWidget* tool);
    void SaveContainerSettings(QString profile, QList<ConnectionEntry> entries, bool write);
    void RestoreContainerSettings(QString profile, QList<ConnectionEntry> entries,
                                  QList<ChannelRecord> channels, bool read);

    // What the launcher and the tests look at.
    CToolTabBar* TabBar() const { return m_tabBar; }
    WidgetResizeStack* Stack() const { return m_stack; }
    QList<QWidget*> FloatingTools() const { return m_floatingTools; }
    QList<QWidget*> ClosedTools() const { return m_closedTools; }
    QList<ConnectionStatus> WindowOrder() const { return m_windowOrder; }
    QString ProfileGroup() const { return m_profileGroup; }
    QString TraceText() const;
    CTervoTool* DockedTool(int window) const;
    CTervoTool* FloatingTool(int window) const;
    CTervoTool* ClosedTool(int window) const;
    // The docked tool of the current tab, if any.
    CTervoTool* CurrentTool() const;
    // Docked, floating and closed tools, in that order.
    QList<CTervoTool*> AllTools() const;

signals:
    void FireRequestCmdChannel(CTervoTool* tool, QList<int> windows);
    void FireRequestAllChannel(CTervoTool* tool);
    void FireRequestPropertyWindow(int page, QPoint position);
    void FireStartToolWindow(int kind, int window);

public slots:
    void OnCurToolChanged(int index);
    void OnCloseTool(int index);
    void OnCloseTool(QWidget* tool);
    void OnToolUndock(int index, QPoint globalPosition);
    void OnCloseFloatTool(QWidget* tool);
    void OnRedockFloatTool(QWidget* tool);
    void OnRequestWindowOrder(CTervoTool* tool);
    void OnToolAdjustWindow();
    void OnBackupWindowPos();
    void OnRestoreWindowPos();
    void OnToolEvent(int type, QString module);
    void OnExternalMessage(QString message);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int DockedIndex(int window) const;
    void CloseVanishedTool(CTervoTool* tool);
    void ConnectTool(CTervoTool* tool);
    void ConnectPlaceSignals(CTervoTool* tool);
    void DisconnectPlaceSignals(CTervoTool* tool);
    void DisconnectTool(CTervoTool* tool);
    QString ToolTitle(const CTervoTool* tool) const;
    void ShowDocked();

    QList<QWidget*> m_closedTools;    // hidden, kept for reuse
    QList<QWidget*> m_floatingTools;  // top-level windows of their own
    int m_kind = -1;
    QList<ConnectionStatus> m_windowOrder;  // the launcher's pages in tab order
    CToolTabBar* m_tabBar;                  // one tab per docked tool; owned by the window
    WidgetResizeStack* m_stack;             // the docked tools in tab order; owned by the window
    QString m_profileGroup;                 // of the last settings call
    QLabel* m_traceLabel;                   // in the status bar, which stays hidden
    std::unique_ptr<Ui::DialogToolContainer> m_ui;
};

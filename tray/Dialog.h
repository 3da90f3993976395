#pragma once
// The tray host's one object: a dialog that is never shown and exists to own the tray icon,
// its menu and the service's running/stopped state.

#include <memory>

#include <QDialog>
#include <QSystemTrayIcon>

#include "tray/TrayServiceCalls.h"

class QAction;
class QMenu;

namespace Ui {
class Dialog;
}

class Dialog : public QDialog
{
    Q_OBJECT

public:
    /// Starts the service through `calls` before returning, so the icon shows it running.
    explicit Dialog(TrayServiceCalls calls);
    /// Stops the service, always, even when the menu already stopped it.
    ~Dialog() override;

    /// The icon the user sees; its context menu is the tray menu.
    const QSystemTrayIcon& TrayIcon() const { return m_trayIcon; }

public slots:
    /// Every menu choice lands here and is told apart by the action's text.
    void OnTrayMenu(QAction* action);
    /// A request to end the program from outside the menu takes the menu's own Exit path.
    void OnQuitRequested();

private:
    void BuildMenu();
    void ShowPicture(const QString& picture);

    TrayServiceCalls m_calls;          ///< the service's two exports, or a test's fakes
    QSystemTrayIcon m_trayIcon;        ///< shows the service's state; no parent
    std::unique_ptr<Ui::Dialog> m_ui;  ///< the form; deleted before the icon
    QMenu* m_menu = nullptr;           ///< the icon's context menu, owned by the dialog
    QAction* m_startAction = nullptr;  ///< enabled only while the service is stopped
    QAction* m_stopAction = nullptr;   ///< enabled only while the service runs
    QAction* m_exitAction = nullptr;   ///< ends the event loop
};

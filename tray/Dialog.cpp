/*
 * Ties the tray icon, its menu and the service calls together. Menu choices go through OnTrayMenu,
 * which matches the action's text, updates the picture and enabled items, then calls the service.
 * The constructor uses the same path for its initial start. Exit only ends the event loop; the
 * service's stop then comes from the destructor.
 */
#include "tray/Dialog.h"

#include <QApplication>
#include <QMenu>

#include <utility>

#include "ui_Dialog.h"

namespace {
const QString kStartText = QStringLiteral("Start");
const QString kStopText = QStringLiteral("Stop");
const QString kExitText = QStringLiteral("Exit");
const QString kToolTip = QStringLiteral("Tervo Suite Tray Service");
const QString kRunningPicture = QStringLiteral(":/trayon.png");
const QString kStoppedPicture = QStringLiteral(":/trayoff.png");
const int kExitResult = 0;
}  // namespace

Dialog::Dialog(TrayServiceCalls calls)
    : QDialog(nullptr), m_calls(std::move(calls)), m_ui(std::make_unique<Ui::Dialog>())
{
    // The pictures live in a static library, whose resource initialiser the linker would drop.
    Q_INIT_RESOURCE(tray);
    m_ui->setupUi(this);
    BuildMenu();
    m_startAction->setEnabled(true);
    m_stopAction->setEnabled(false);

    m_trayIcon.setToolTip(kToolTip);
    m_trayIcon.setContextMenu(m_menu);
    ShowPicture(kStoppedPicture);

    connect(m_menu, &QMenu::triggered, this, &Dialog::OnTrayMenu);
    // Called directly, so the service starts without a menu signal. The icon, menu and actions
    // must all be ready by this point.
    OnTrayMenu(m_startAction);
}

Dialog::~Dialog()
{
    m_calls.Stop();
    // The menu is a child object, deleted only after this body when the base class is destroyed.
    // Disconnecting keeps a late choice from reaching a half-destroyed dialog.
    disconnect(m_menu, &QMenu::triggered, this, &Dialog::OnTrayMenu);
    m_ui.reset();
}

void Dialog::BuildMenu()
{
    // A tray icon does not take ownership of its context menu, so the dialog is made the parent.
    m_menu = new QMenu(this);
    m_startAction = m_menu->addAction(kStartText);
    m_stopAction = m_menu->addAction(kStopText);
    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(kExitText);
}

void Dialog::ShowPicture(const QString& picture)
{
    m_trayIcon.setIcon(QIcon(picture));
    m_trayIcon.show();
}

void Dialog::OnTrayMenu(QAction* action)
{
    const QString text = action->text();
    if (text == kExitText) {
        QApplication::exit(kExitResult);
    } else if (text == kStartText) {
        ShowPicture(kRunningPicture);
        m_startAction->setEnabled(false);
        m_stopAction->setEnabled(true);
        m_calls.Start();
    } else if (text == kStopText) {
        ShowPicture(kStoppedPicture);
        m_startAction->setEnabled(true);
        m_stopAction->setEnabled(false);
        m_calls.Stop();
    }
}

void Dialog::OnQuitRequested()
{
    // trigger() reaches the menu's triggered() signal, exactly as a click on Exit does.
    m_exitAction->trigger();
}

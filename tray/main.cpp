// TervoTray: hosts the service library and shows its state in the system tray.

#include <cstdio>

#include <QApplication>
#include <QSystemTrayIcon>

#include "TervoSrv.h"
#include "tray/Dialog.h"
#include "tray/QuitSignalWatcher.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The dialog is never shown, so no window closing may end the program: only Exit does.
    QApplication::setQuitOnLastWindowClosed(false);

    QuitSignalWatcher quitWatcher;
    Dialog dialog(TrayServiceCalls{&StartTervoService, &StopTervoService});
    QObject::connect(&quitWatcher, &QuitSignalWatcher::FireQuitRequested, &dialog,
                     &Dialog::OnQuitRequested);

    // A desktop without a tray still gets its service; say once why no icon appears.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fprintf(stderr,
                     "TervoTray: no system tray available; the service runs without a tray icon\n");

    return app.exec();
}

/*
 * Restores a minimised window first, then raises it and asks for the focus; null is ignored.
 */
#include "shell/platform/WindowActivation.h"

#include <QWidget>

void AllowSetForegroundWindow() {}

void SetForegroundWindow(QWidget* window)
{
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

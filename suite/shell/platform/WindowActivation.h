#pragma once

class QWidget;

// The launcher's window-activation calls, on Linux. The window manager decides about focus:
// a request to come forward may be refused, which the launcher accepts.

// Nothing to allow on Linux: any process may ask for the focus.
void AllowSetForegroundWindow();
// Brings the window forward: back from minimised, raised and activated.
void SetForegroundWindow(QWidget* window);

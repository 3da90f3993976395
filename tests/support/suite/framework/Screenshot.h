#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QWidget;

// Screenshot tests run under xvfb-run with the xcb platform: call before the application is
// made (EnsureWidgetApplication).
void UseXcbPlatform();

// Grabs the screen area of the window (frame included) together with the other shown widgets
// (an open menu, for instance), saves it as build/test/screenshots/<name>.png and returns it.
QImage SaveScreenshot(QWidget* window, const QString& name, const QList<QWidget*>& alsoShown = {});

// True when every pixel of the image has the same colour (a blank or failed grab).
bool IsFlatImage(const QImage& image);

// Where SaveScreenshot writes.
QString ScreenshotFolder();

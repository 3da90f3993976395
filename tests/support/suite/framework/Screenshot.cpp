/*
 * Captures a window from the screen, falls back to Qt's own rendering when the grab comes out
 * blank, and saves the result as a PNG under the build folder.
 */
#include "support/suite/framework/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

void UseXcbPlatform()
{
    // Qt reads this variable while the QApplication is being constructed, so a later call has no
    // effect. The 1 overwrites a value already set.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

QString ScreenshotFolder()
{
    return qEnvironmentVariable("TERVO_BUILD_DIR") + QStringLiteral("/screenshots");
}

QImage SaveScreenshot(QWidget* window, const QString& name, const QList<QWidget*>& alsoShown)
{
    // Pending show and paint events must run first, or the grab could catch a window that is not
    // drawn yet.
    QApplication::processEvents();
    QRect area = window->frameGeometry();
    for (QWidget* widget : alsoShown)
        area = area.united(widget->frameGeometry());
    QScreen* screen = window->screen();
    QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (image.isNull() || IsFlatImage(image))
        image = window->grab().toImage();  // platforms without a screen grab
    QDir().mkpath(ScreenshotFolder());
    image.save(ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

bool IsFlatImage(const QImage& image)
{
    // Null counts as flat, which also keeps pixel(0, 0) below within a real image.
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) return false;
        }
    }
    return true;
}

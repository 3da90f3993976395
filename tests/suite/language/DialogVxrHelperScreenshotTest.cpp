// The command helper as a user sees it, for a motion command and a thread command, under a
// virtual display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>

#include <cstdlib>

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandEntry.h"
#include "language/helper/DialogVxrHelper.h"

namespace {

// The one QApplication of this program, built on the first call and never deleted, so later tests
// can call this again. Qt keeps references to argc and argv, which is why they are static and not
// locals.
QApplication& Application()
{
    static int argc = 1;
    static char name[] = "DialogVxrHelperScreenshotTest";
    static char* argv[] = {name, nullptr};
    // Must come before the constructor, which picks the platform plugin from this variable. The
    // last argument overwrites a value already set.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Tells whether an image shows nothing, either because it is null or because its pixels all equal
// the top left one. The scan ends at the first pixel that differs.
bool IsFlat(const QImage& image)
{
    if (image.isNull()) {
        return true;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// Grabs the window with its frame and saves it as build/test/screenshots/<name>.png.
QImage SaveScreenshot(QWidget* window, const QString& name)
{
    // Delivers the pending show and paint events, so the window has drawn itself before the grab.
    QApplication::processEvents();
    const QRect area = window->frameGeometry();
    QImage image =
        window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    // A one-colour grab means the screen gave no picture of the window. The widget then renders
    // itself, which leaves out the window frame.
    if (IsFlat(image)) {
        image = window->grab().toImage();
    }
    const QString folder =
        QString::fromLocal8Bit(qgetenv("TERVO_BUILD_DIR")) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

CommandEntry Entry(int type, const char* key, const char* append, const char* description,
                   int minimum = 0, int maximum = 0)
{
    const QString pattern = QString::fromLatin1(key);
    return CommandEntry(type, pattern, pattern, QString::fromLatin1(description), pattern,
                        QString::fromLatin1(append), QString(), QString(), pattern, QString(),
                        QString(), true, true, false, minimum, maximum, QString());
}

ControllerInfo EightAxes()
{
    ControllerInfo controller;
    controller.maxAxis = 8;
    controller.maxPlane = 2;
    controller.maxImagine = 1;
    controller.maxThread = 8;
    return controller;
}

void ShowAndCheck(DialogVxrHelper& dialog, const QString& name)
{
    dialog.move(40, 40);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    EXPECT_FALSE(IsFlat(SaveScreenshot(&dialog, name)));
}

TEST(DialogVxrHelperScreenshot, MultiAxisMotionCommand)
{
    Application();
    QWidget owner;
    DialogVxrHelper dialog(&owner);
    dialog.SetControllerInfo(EightAxes());
    dialog.SetEntry(Entry(CommandTypeOperator, "PR", "xywv", "Position relative"), CommandEntry());
    // The edits come in slot order, so 0 and 2 are axes A and C, and the place of B stays empty
    // between the two values.
    const QList<QLineEdit*> edits =
        dialog.findChild<QWidget*>(QStringLiteral("TabMultiAxis"))->findChildren<QLineEdit*>();
    edits.at(0)->setText(QStringLiteral("1000"));
    edits.at(2)->setText(QStringLiteral("-500"));
    ShowAndCheck(dialog, QStringLiteral("command-helper-motion"));
}

TEST(DialogVxrHelperScreenshot, ThreadCommand)
{
    Application();
    QWidget owner;
    DialogVxrHelper dialog(&owner);
    dialog.SetControllerInfo(EightAxes());
    dialog.SetEntry(Entry(CommandTypeOperator, "HX", "q", "Halt a thread"), CommandEntry());
    ShowAndCheck(dialog, QStringLiteral("command-helper-thread"));
}

}  // namespace

// The million-point curve drawn with the reduction beside the same curve drawn in full.
#include "suite/framework/Screenshot.h"
#include "suite/framework/WidgetApplication.h"
#include "suite/plot/MillionPointPlot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <gtest/gtest.h>
#include <qwt_text.h>

namespace {

// Puts two plots of the same data into one window, saves a picture of it for the eye and checks
// only that the picture is not one flat colour. The platform is chosen before the application
// object, which loads it when built.
TEST(PlotReductionScreenshotTest, ReducedBesideFull)
{
    UseXcbPlatform();
    EnsureWidgetApplication();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Reduced and full drawing"));
    auto* layout = new QHBoxLayout(&window);
    // Both are declared after the window and so destroyed before it. Each plot then leaves its
    // parent, and the window has no child to delete a second time.
    MillionPointPlot reduced(true, &window);
    MillionPointPlot full(false, &window);
    reduced.Plot().setTitle(QwtText(QStringLiteral("Reduced")));
    full.Plot().setTitle(QwtText(QStringLiteral("Every point")));
    for (MillionPointPlot* plot : {&reduced, &full}) {
        plot->Plot().setMinimumSize(600, 250);
        layout->addWidget(&plot->Plot());
    }
    window.show();
    QApplication::processEvents();
    const QImage picture = SaveScreenshot(&window, QStringLiteral("plot-reduction"));
    EXPECT_FALSE(IsFlatImage(picture));
}

}  // namespace

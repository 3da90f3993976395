// The Scope as a user has it after pressing the dashboard's Scope button, under a virtual
// display: build/test/screenshots/scope-empty.png (a fresh Scope), scope-single.png and
// scope-zoomed.png (a frozen span, then zoomed into), and scope-print.png (the printed page of
// the simulator's analog demo signals of two axes dropped on the plot). The live picture with
// two connections is ScopeTwoConnectionsNetnsScreenshotTest's.
#include "tools/scope/ToolScope.h"

#include "shell/connection/WidgetTervoDashBoard.h"
#include "support/suite/endtoend/ToolFixture.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/Screenshot.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FormScopePlot.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>

namespace {

using ScopeLiveScreenshotTest = ToolScreenshotFixture;

// Prints the Scope to a PDF file in place of the print dialog; the page as a picture,
// build/test/screenshots/scope-print.png, and what pdfinfo says of the file.
QString PrintToPdf(ToolScope* scope, const QString& folder, QImage& picture)
{
    const QString pdf = folder + QStringLiteral("/scope.pdf");
    scope->Printer().SetDialogStep([pdf](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    scope->findChild<QAction*>(QStringLiteral("actionPrint"))->trigger();
    const QString base = ScreenshotFolder() + QStringLiteral("/scope-print");
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                       QStringLiteral("-singlefile"), pdf, base});
    picture.load(base + QStringLiteral(".png"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished();
    return QString::fromLatin1(info.readAllStandardOutput());
}

// What the Source tool hands over when the two axes' analog inputs are dragged.
QString AnalogDragText(int window)
{
    return QStringLiteral("TERVOSUITE$Source$%1$DEV_MAP:MAP_M4:Axis:AxisA:Analog#"
                          "DEV_MAP:MAP_M4:Axis:AxisB:Analog")
        .arg(window);
}

void Drop(ToolScope* scope, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QWidget* canvas = scope->Plot()->Plot()->canvas();
    // A drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(canvas->width() / 2, canvas->height() / 2), Qt::CopyAction, &data,
                          Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &enter);
    QDropEvent drop(QPointF(canvas->width() / 2, canvas->height() / 2), Qt::CopyAction, &data,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &drop);
}

int PointsPlotted(ToolScope* scope)
{
    int fewest = -1;
    for (int slot = 0; slot < FormScopePlot::kSlotCount; ++slot) {
        for (const CScopePlotCurveInfo* curve : scope->Plot()->SlotCurves(slot))
            fewest = fewest < 0 ? curve->PointsPlotted() : std::min(fewest, curve->PointsPlotted());
    }
    return fewest;
}

// A Ctrl + left drag on the canvas between two points in plot units.
void ZoomDrag(ToolScope* scope, QPointF from, QPointF to)
{
    QwtPlot* plot = scope->Plot()->Plot();
    QWidget* canvas = plot->canvas();
    const auto pixel = [plot](QPointF at) {
        return QPointF(plot->transform(QwtPlot::xBottom, at.x()),
                       plot->transform(QwtPlot::yLeft, at.y()));
    };
    const struct {
        QEvent::Type type;
        QPointF at;
        Qt::MouseButtons buttons;
    } steps[] = {{QEvent::MouseButtonPress, pixel(from), Qt::LeftButton},
                 {QEvent::MouseMove, pixel((from + to) / 2), Qt::LeftButton},
                 {QEvent::MouseMove, pixel(to), Qt::LeftButton},
                 {QEvent::MouseButtonRelease, pixel(to), Qt::NoButton}};
    for (const auto& step : steps) {
        QMouseEvent event(step.type, step.at, canvas->mapToGlobal(step.at.toPoint()),
                          step.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          step.buttons, Qt::ControlModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }
}

TEST_F(ScopeLiveScreenshotTest, SingleCaptureFrozenThenZoomed)
{
    auto* scope = StartTool<ToolScope>(ToolKindScope);
    ASSERT_NE(scope, nullptr);
    Drop(scope, AnalogDragText(Page()->GetConnectionStatus().window));
    ASSERT_EQ(scope->Plot()->PlotEntries().size(), 2);
    scope->findChild<QGroupBox*>(QStringLiteral("GroupTrigger"))->setChecked(true);
    scope->findChild<QComboBox*>(QStringLiteral("ComboMode"))->setCurrentIndex(2);
    scope->findChild<QComboBox*>(QStringLiteral("ComboSource"))->setCurrentIndex(0);
    // Mid-scale of the unsigned analog word, where the sine rises through its middle.
    scope->findChild<QDoubleSpinBox*>(QStringLiteral("SpinLevel"))->setValue(32768.0);
    auto* buttons = scope->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBoxStart"));
    buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting());
    ASSERT_TRUE(WaitUntil([&] { return !scope->IsPlotting(); }, 20000));
    scope->findChild<QAction*>(QStringLiteral("actionAutoScale"))->trigger();
    EXPECT_TRUE(scope->Plot()->MarkerOf(FormScopePlot::MarkerTriggerLine)->isVisible());
    EXPECT_TRUE(scope->Plot()->MarkerOf(FormScopePlot::MarkerTriggerPoint)->isVisible());
    Screenshot(QStringLiteral("scope-single"));

    ZoomDrag(scope, QPointF(700, 900), QPointF(1300, -900));
    ASSERT_TRUE(scope->Plot()->IsZoomed());
    EXPECT_NEAR(scope->Plot()->ZoomStart(), 700.0, 10.0);
    Screenshot(QStringLiteral("scope-zoomed"));
}

TEST_F(ScopeLiveScreenshotTest, FreshScopeAsksForSources)
{
    auto* scope = StartTool<ToolScope>(ToolKindScope);
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->Plot()->SourcesButton()->isVisible());
    EXPECT_TRUE(scope->Plot()->DropLabel()->isVisible());
    Screenshot(QStringLiteral("scope-empty"));
}

TEST_F(ScopeLiveScreenshotTest, AnalogDemoSignalsPlotLive)
{
    auto* scope = StartTool<ToolScope>(ToolKindScope);
    ASSERT_NE(scope, nullptr);
    const int window = Page()->GetConnectionStatus().window;
    Drop(scope, AnalogDragText(window));
    ASSERT_EQ(scope->Plot()->PlotEntries().size(), 2);
    auto* sources = scope->findChild<QComboBox*>(QStringLiteral("ComboSource"));
    ASSERT_EQ(sources->count(), 2);

    Simulator().ClearTranscript();
    auto* buttons = scope->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBoxStart"));
    ASSERT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
    buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(scope->IsPlotting()) << Answerer().Records().size();
    // The sample time is asked twice, then records every 10 samples (the model's fastest).
    EXPECT_TRUE(Simulator().WaitForReceived("DR10\r")) << Simulator().Transcript().toStdString();
    EXPECT_EQ(Simulator().Transcript().count(QStringLiteral("MG_TM")), 2)
        << Simulator().Transcript().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return PointsPlotted(scope) > 100; })) << PointsPlotted(scope);

    // Auto scale fits both signals into bands; the advanced panel and a trigger on A.
    scope->findChild<QAction*>(QStringLiteral("actionAutoScale"))->trigger();
    scope->findChild<QAction*>(QStringLiteral("actionAdvancedOption"))->setChecked(true);
    scope->findChild<QGroupBox*>(QStringLiteral("GroupTrigger"))->setChecked(true);
    scope->findChild<QComboBox*>(QStringLiteral("ComboMode"))->setCurrentIndex(1);
    sources->setCurrentIndex(0);
    auto* status = scope->findChild<QLabel*>(QStringLiteral("LabelTriggerStatus"));
    EXPECT_TRUE(WaitUntil([&] {
        return status->text() == QStringLiteral("Armed") ||
               status->text() == QStringLiteral("Triggered");
    })) << status->text().toStdString();
    const int shown = PointsPlotted(scope);
    ASSERT_TRUE(WaitUntil([&] { return PointsPlotted(scope) != shown; }));

    // One landscape Letter page that shows something.
    QTemporaryDir folder;
    QImage printed;
    const QString info = PrintToPdf(scope, folder.path(), printed);
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("792 x 612 pts"))) << info.toStdString();
    ASSERT_FALSE(printed.isNull());
    EXPECT_GT(printed.width(), printed.height());
    EXPECT_FALSE(IsFlatImage(printed));

    Simulator().ClearTranscript();
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(scope->IsPlotting());
    EXPECT_TRUE(Simulator().WaitForReceived("DR 0\r")) << Simulator().Transcript().toStdString();
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

}  // namespace

// The Tuner's plot as a user sees it after a run: four traces in their bands, a captured
// overlay of an earlier run, the cursors with their labels and RP selected; and its printed
// page.

#include "tools/tuner/trace/TunerPlotArea.h"
#include "suite/tools/tuner/trace/TunerStepResponse.h"

#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(TunerPlotScreenshotTest, TracesOverlayCursorsAndPrint)
{
    // Must come before the application is created, because Qt picks its platform plugin at that
    // moment.
    UseXcbPlatform();
    EnsureWidgetApplication();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tuner plot"));
    auto* layout = new QVBoxLayout(&window);
    auto* area = new TunerPlotArea(&window);
    layout->addWidget(area);
    QAction showOverlay;
    showOverlay.setCheckable(true);
    QObject::connect(&showOverlay, &QAction::triggered, area, &TunerPlotArea::OnShowOverlay);
    QAction readOut;
    readOut.setCheckable(true);
    area->UseActions(&readOut, &showOverlay);
    area->SetRecordInterval(1.0);

    // Half the default damping, so this run settles more slowly and its overlay stands apart from
    // the live curves.
    const TunerStepResponse earlier = TunerStepResponse::Make(200, 20, 0.04);
    area->SetTuningData(earlier.rp, earlier.tp, earlier.te, earlier.tt);
    // Copies the live traces, so it has to stand between the two runs; after the second one,
    // overlay and traces would coincide.
    area->OnCaptureOverlay();
    const TunerStepResponse run = TunerStepResponse::Make(200);
    area->SetTuningData(run.rp, run.tp, run.te, run.tt);
    window.resize(900, 560);
    window.show();
    area->Redraw();

    const QImage picture = SaveScreenshot(&window, QStringLiteral("tuner-plot"));
    EXPECT_FALSE(IsFlatImage(picture));
    EXPECT_TRUE(showOverlay.isChecked());

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("tuner.pdf"));
    // Takes the place of the print dialog: it directs the printer to a PDF file and returns true
    // to let the printing go on without a user.
    area->Printer().SetDialogStep([pdf](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    area->OnPrint();
    const QString base = ScreenshotFolder() + QStringLiteral("/tuner-print");
    // Waits until the tool has ended. With -singlefile the image is named base plus ".png",
    // without a page number, which is the name read back below.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                       QStringLiteral("-singlefile"), pdf, base});
    QImage printed(base + QStringLiteral(".png"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished();
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Pages:           1"))) << text.toStdString();
    // 792 by 612 points at 72 per inch is 11 by 8.5 inches, a Letter page in landscape.
    EXPECT_TRUE(text.contains(QStringLiteral("792 x 612 pts"))) << text.toStdString();
    // A picture that could not be read is null, for instance when pdftoppm did not run, and the
    // size checks below would then mean nothing.
    ASSERT_FALSE(printed.isNull());
    EXPECT_GT(printed.width(), printed.height());
    EXPECT_FALSE(IsFlatImage(printed));
}

}  // namespace

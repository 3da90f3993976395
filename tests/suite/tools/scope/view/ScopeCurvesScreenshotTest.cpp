// Three curves with their source rows, as the Scope's plot shows them: one row selected, one
// curve in d/dt, one in a colour of the user's choice, each with its zero marker.
#include "suite/framework/ModalAnswerer.h"
#include "suite/framework/Screenshot.h"
#include "suite/framework/WidgetApplication.h"

#include "plot/ReducedPlotCurve.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FrameDataSource.h"
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <vector>

namespace {

constexpr int kSamples = 2048;

DataRecordField LongField()
{
    return DataRecordField(QStringLiteral("Value"), 4, 1, 4, 0, 0, 0, 0, 1.0, 0.0);
}

// Fills the curve's buffer with one value per sample time 0 .. kSamples - 1.
template <typename Signal>
void Fill(CScopePlotCurveInfo& curve, Signal signal)
{
    curve.buffer.Init(curve.plotId, curve.key, kSamples, LongField());
    for (int t = 0; t < kSamples; ++t) {
        QByteArray record(4, '\0');
        qToLittleEndian<qint32>(signal(t), record.data());
        curve.buffer.Append(t, record, 1000.0);
    }
    curve.SetTimeWindow(0.0, kSamples);
}

TEST(ScopeCurvesScreenshotTest, ThreeCurvesWithTheirRows)
{
    UseXcbPlatform();
    EnsureWidgetApplication();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Scope curves"));
    auto* layout = new QVBoxLayout(&window);
    auto* plot = new QwtPlot(&window);
    plot->setAxisScale(QwtPlot::xBottom, -20.0, 2000.0, 200.0);
    plot->setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0, 100.0);
    // The Scope's own canvas and grid, and the colours it gives its first three sources.
    plot->setCanvasBackground(QBrush(Qt::white));
    auto* grid = new QwtPlotGrid;
    grid->enableXMin(true);
    grid->enableYMin(true);
    grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::SolidLine));
    grid->setMinorPen(QPen(Qt::lightGray, 0, Qt::SolidLine));
    grid->attach(plot);
    plot->setMinimumSize(720, 420);
    layout->addWidget(plot);

    const QString keys[] = {QStringLiteral("_TPA"), QStringLiteral("_TVB"), QStringLiteral("_ANC")};
    const QColor colors[] = {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::darkGreen)};
    std::vector<std::unique_ptr<FrameDataSource>> rows;
    std::vector<std::unique_ptr<CScopePlotCurveInfo>> curves;
    for (int k = 0; k < 3; ++k) {
        rows.push_back(std::make_unique<FrameDataSource>(1, keys[k], k, colors[k], &window));
        curves.push_back(std::make_unique<CScopePlotCurveInfo>(k, keys[k], rows.back().get(), 1,
                                                               plot, colors[k]));
        curves.back()->SetDeviceAndField(ControllerInfo(), LongField());
        rows.back()->SetDivision(100.0, true);
        layout->addWidget(rows.back().get());
    }
    // A position ramping up and back, a velocity shown as d/dt, an analog sine.
    Fill(*curves[0], [](int t) { return static_cast<qint32>(400 - std::abs(t % 1024 - 512)); });
    Fill(*curves[1], [](int t) { return static_cast<qint32>(t * t / 40); });
    Fill(*curves[2], [](int t) { return static_cast<qint32>(300 * std::sin(t / 160.0)); });
    rows[0]->SetSelected(true);
    rows[0]->SetOffset(-200.0, true);  // drawn 200 units higher, its zero marker with it
    curves[1]->OnPlotRateOfChange(true);
    rows[1]->SetDivision(20000.0, true);
    ModalAnswerer answerer;  // the user picks pink in "Change Color"
    answerer.AnswerWith([](QDialog* dialog) {
        static_cast<QColorDialog*>(dialog)->setCurrentColor(QColor(255, 120, 200));
        dialog->accept();
    });
    rows[2]->OnChangeColor();
    rows[2]->SetOffset(300.0, true);
    for (auto& curve : curves)
        curve->RebuildPlotData();
    plot->replot();

    window.show();
    QApplication::processEvents();
    const QImage picture = SaveScreenshot(&window, QStringLiteral("scope-curves"));
    EXPECT_FALSE(IsFlatImage(picture));
    EXPECT_EQ(rows[1]->SourceLabel()->text(), QStringLiteral("_TVB'"));
    EXPECT_EQ(curves[2]->Color(), QColor(255, 120, 200));
}

}  // namespace

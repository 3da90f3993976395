#pragma once
// A plot with one source: its row (division 100 as the scope plot sets it) and its curve,
// whose buffer takes a signed 32-bit value per sample.
#include "plot/ReducedPlotCurve.h"
#include "suite/framework/WidgetApplication.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FrameDataSource.h"
#include <QByteArray>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>
#include <vector>

namespace curvetest {

const QString kKey = QStringLiteral("_TPA");
constexpr int kWindowId = 2;
constexpr int kPlotId = 5;

inline DataRecordField LongField()
{
    return DataRecordField(QStringLiteral("Motor"), 4, 1, 4, 0, 0, 0, 0, 1.0, 0.0);
}

class ScopeCurveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureWidgetApplication();
        plot = std::make_unique<QwtPlot>();
        plot->setAxisScale(QwtPlot::xBottom, 0.0, 2000.0);
        plot->setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0);
        row = std::make_unique<FrameDataSource>(kWindowId, kKey, kPlotId, QColor(Qt::blue));
        curve = std::make_unique<CScopePlotCurveInfo>(kPlotId, kKey, row.get(), kWindowId,
                                                      plot.get(), QColor(Qt::blue));
        curve->SetDeviceAndField(ControllerInfo(), LongField());
        row->SetDivision(100.0, true);
    }

    // Samples at times 0, step, 2 step, ... with the given values; the window shows 0..2048.
    void Fill(const std::vector<qint32>& values, int step = 1)
    {
        curve->buffer.Init(kPlotId, kKey, static_cast<int>(values.size()) + 1, LongField());
        int time = 0;
        for (qint32 value : values) {
            QByteArray record(4, '\0');
            qToLittleEndian<qint32>(value, record.data());
            curve->buffer.Append(time, record, 1000.0);
            time += step;
        }
        curve->SetTimeWindow(0.0, 2048.0);
    }

    std::unique_ptr<QwtPlot> plot;
    std::unique_ptr<FrameDataSource> row;
    std::unique_ptr<CScopePlotCurveInfo> curve;
};

}  // namespace curvetest

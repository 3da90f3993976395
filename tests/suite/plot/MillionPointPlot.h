#pragma once
// A 1200 x 500 plot of one noisy sine of 1,000,000 points over the full width, drawn with or
// without the reduction (tests, screenshot and bench share it).
#include "plot/ReducedPlotCurve.h"
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <random>
#include <vector>

class MillionPointPlot
{
public:
    static constexpr int kPoints = 1000000;
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 500;

    explicit MillionPointPlot(bool reduced, QWidget* parent = nullptr)
        : m_plot(std::make_unique<QwtPlot>(parent)), m_x(kPoints), m_y(kPoints)
    {
        std::mt19937 noise(7);
        std::uniform_real_distribution<double> jitter(-60.0, 60.0);
        for (int k = 0; k < kPoints; ++k) {
            m_x[static_cast<size_t>(k)] = 2000.0 * k / kPoints;
            m_y[static_cast<size_t>(k)] =
                700.0 * std::sin(k * 6.0 * M_PI / kPoints) + jitter(noise);
        }
        m_plot->setAxisScale(QwtPlot::xBottom, 0.0, 2000.0);
        m_plot->setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0);
        m_plot->enableAxis(QwtPlot::xBottom, false);
        m_plot->enableAxis(QwtPlot::yLeft, false);
        m_plot->setCanvasBackground(QBrush(Qt::white));
        if (auto* canvas = qobject_cast<QwtPlotCanvas*>(m_plot->canvas()))
            canvas->setFrameStyle(QFrame::NoFrame);
        m_plot->resize(kWidth, kHeight);
        m_curve = new ReducedPlotCurve(QStringLiteral("noisy sine"));
        m_curve->setPen(QPen(Qt::darkBlue, 1.5));
        m_curve->SetReductionEnabled(reduced);
        m_curve->setRawSamples(m_x.data(), m_y.data(), kPoints);
        m_curve->attach(m_plot.get());
        m_plot->replot();
    }

    // The plot drawn into an image of its size.
    QImage Render()
    {
        m_plot->replot();
        return m_plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The same arrays handed to the curve again, as a caller does after changing them.
    void HandOverAgain() { m_curve->setRawSamples(m_x.data(), m_y.data(), kPoints); }

    QwtPlot& Plot() { return *m_plot; }
    ReducedPlotCurve& Curve() { return *m_curve; }

private:
    std::unique_ptr<QwtPlot> m_plot;
    std::vector<double> m_x;
    std::vector<double> m_y;
    ReducedPlotCurve* m_curve = nullptr;  // owned by the plot
};

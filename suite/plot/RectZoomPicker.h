#pragma once
// The zoom rectangle of the Scope's and the Tuner's plots: dragged corner to corner with the
// left button while Ctrl is held, shown as a rubber band without a tracker text. Emits
// QwtPlotPicker::selected(const QRectF&) in plot coordinates of the bottom and left axes;
// connect it with qOverload<const QRectF&>.
#include <qwt_plot_picker.h>

class RectZoomPicker : public QwtPlotPicker
{
    Q_OBJECT

public:
    explicit RectZoomPicker(QWidget* canvas);
};

/*
 * Sets up a picker whose drag machine takes press and release as opposite corners, started by Ctrl
 * and left button.
 */
#include "plot/RectZoomPicker.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>

RectZoomPicker::RectZoomPicker(QWidget* canvas)
    : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::RectRubberBand,
                    QwtPicker::AlwaysOff, canvas)
{
    setStateMachine(new QwtPickerDragRectMachine);
    setMousePattern(QwtEventPattern::MouseSelect1, Qt::LeftButton, Qt::ControlModifier);
}

#pragma once

#include <QPoint>

class QEvent;
class QWidget;

// The drag start of a Viewer panel, seen through an event filter on its group box: a left
// press remembers where it happened; a move with the left button held, once it has gone the
// start-drag distance, gives the widget that was under the press (the group box itself when no
// child was). The panel turns that widget into its key text. The events are never eaten.
class PanelDragStart
{
public:
    // The widget under the press when this event starts a drag, else null.
    QWidget* Filter(QWidget* box, QEvent* event);
    // Whether widget is item or lies inside it (a LED row's cells count as the row).
    static bool IsWithin(const QWidget* widget, const QWidget* item);

private:
    QPoint m_pressGlobal;  // global position of the last left-button press
};

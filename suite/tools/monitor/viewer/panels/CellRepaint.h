#pragma once

#include <QHash>
#include <QRect>

class QWidget;

// Gathers the repaint of a refresh's changed cells (value labels and LEDs) into one growing
// rectangle per parent (a group box or an LED row), marked on the parent before the cell
// changes. The window then repaints a few rectangles, each holding the changed cells of one
// parent: the union of hundreds of small ones, clipped against every widget of the page, costs
// far more than painting the cells between them that did not change.
class CellRepaint
{
public:
    // Starts a refresh: the rectangles of the refresh before are painted by now.
    static void BeginRefresh();
    // Marks the cell's parent for repainting over the cells changed so far in this refresh.
    static void Mark(QWidget* cell);

private:
    static QHash<const QWidget*, QRect>& Marked();
};

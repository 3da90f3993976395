#include "tools/monitor/viewer/panels/CellRepaint.h"

#include <QWidget>

QHash<const QWidget*, QRect>& CellRepaint::Marked()
{
    static QHash<const QWidget*, QRect> marked;
    return marked;
}

void CellRepaint::BeginRefresh()
{
    Marked().clear();
}

void CellRepaint::Mark(QWidget* cell)
{
    QWidget* parent = cell->parentWidget();
    if (parent == nullptr || !cell->isVisible()) return;
    QRect& area = Marked()[parent];
    const QRect cellArea = cell->geometry();
    if (area.contains(cellArea)) return;
    // The new rectangle holds the one marked before, so the parent's dirty area stays one
    // rectangle.
    area |= cellArea;
    parent->update(area);
}

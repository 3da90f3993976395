/*
 * Finds the start of a drag by measuring mouse moves against the last left press.
 */
#include "tools/monitor/viewer/panels/PanelDragStart.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

QWidget* PanelDragStart::Filter(QWidget* box, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) m_pressGlobal = press->globalPos();
        return nullptr;
    }
    if (event->type() != QEvent::MouseMove) return nullptr;
    auto* move = static_cast<QMouseEvent*>(event);
    if (!(move->buttons() & Qt::LeftButton)) return nullptr;
    // The distance adds both axes: with a start distance of 10, moving 6 across and 4 down is
    // enough.
    if ((move->globalPos() - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
        return nullptr;
    // The widget is looked up at the press, not at the pointer, which may already be over a
    // neighbour.
    const QPoint local = box->mapFromGlobal(m_pressGlobal);
    QWidget* child = box->childAt(local);
    if (child != nullptr) return child;
    return box->rect().contains(local) ? box : nullptr;
}

bool PanelDragStart::IsWithin(const QWidget* widget, const QWidget* item)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w == item) return true;
    return false;
}

/*
 * Takes over the model's change signal from the view and gathers the changed rows into one span,
 * which a timer turns into a single viewport update. Hold() swaps the connection, and Release()
 * swaps it back and reports the whole model as changed. The freeze is a second layer on top: it
 * turns the view's updates off, and the span goes on growing meanwhile. The timer either ends a
 * freeze or repaints the span, not both in one tick.
 */
#include "tools/config/table/HeldTableRepaints.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QVector>

#include <algorithm>

namespace {

// How a view hears of its model's changed cells (its slot, as the view connects it).
const char* const kModelSignal = SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>));
const char* const kViewSlot = SLOT(dataChanged(QModelIndex, QModelIndex, QVector<int>));

}  // namespace

HeldTableRepaints::HeldTableRepaints(QTableView* view, int intervalMs) : m_view(view)
{
    m_interval.setInterval(intervalMs);
    connect(&m_interval, &QTimer::timeout, this, &HeldTableRepaints::OnInterval);
}

HeldTableRepaints::~HeldTableRepaints()
{
    Release();
}

void HeldTableRepaints::Hold()
{
    if (m_held) {
        // A table frozen until the release is painted again with the next interval.
        m_thawOnInterval = true;
        return;
    }
    if (!m_view || !m_view->model()) return;
    m_model = m_view->model();
    // Both strings have to match the connection that the view itself made. If there is none to
    // cut, nothing has been changed yet and the hold does not start.
    if (!QObject::disconnect(m_model, kModelSignal, m_view, kViewSlot)) return;
    m_changes =
        connect(m_model, &QAbstractItemModel::dataChanged, this, &HeldTableRepaints::OnDataChanged);
    m_firstChangedRow = m_lastChangedRow = -1;
    m_held = true;
    SetFrozen(true);
    m_thawOnInterval = true;
    m_interval.start();
}

void HeldTableRepaints::Freeze()
{
    if (!m_held) return;
    SetFrozen(true);
    m_thawOnInterval = false;
}

void HeldTableRepaints::Release()
{
    if (!m_held) return;
    m_held = false;
    m_interval.stop();
    disconnect(m_changes);
    m_firstChangedRow = m_lastChangedRow = -1;
    SetFrozen(false);
    // A view that was given another model meanwhile is already connected to that one, so only an
    // unchanged model gets its connection back.
    if (!m_view || !m_model || m_view->model() != m_model) return;
    QObject::connect(m_model, kModelSignal, m_view, kViewSlot);
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    if (rows > 0 && columns > 0)
        TellView(m_model->index(0, 0), m_model->index(rows - 1, columns - 1));
}

void HeldTableRepaints::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!m_view || !topLeft.isValid() || !bottomRight.isValid()) return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // An editor opens on the current cell: it shows what the model holds, as the view has it.
    const QModelIndex current = m_view->currentIndex();
    // A change that touches the current cell goes to the view at once with its full range, and so
    // is not added to the span.
    if (current.isValid() && current.row() >= first && current.row() <= last &&
        current.column() >= topLeft.column() && current.column() <= bottomRight.column()) {
        TellView(topLeft, bottomRight);
        return;
    }
    // The -1 of an empty span would win every minimum, so it is tested first; the maximum needs no
    // such test. Changes in row 7 and then row 3 give the span 3 to 7, with the rows between
    // repainted too.
    m_firstChangedRow = m_firstChangedRow < 0 ? first : std::min(m_firstChangedRow, first);
    m_lastChangedRow = std::max(m_lastChangedRow, last);
}

void HeldTableRepaints::OnInterval()
{
    if (!m_frozen) {
        RepaintChangedRows();
    } else if (m_thawOnInterval) {
        // The whole table is painted again: its look and every row changed meanwhile.
        m_firstChangedRow = m_lastChangedRow = -1;
        SetFrozen(false);
    }
}

void HeldTableRepaints::SetFrozen(bool frozen)
{
    if (m_frozen == frozen) return;
    m_frozen = frozen;
    // Turned on again, the updates repaint the whole table.
    if (m_view) m_view->setUpdatesEnabled(!frozen);
}

void HeldTableRepaints::RepaintChangedRows()
{
    if (!m_view || !m_model || m_firstChangedRow < 0) return;
    const int first = m_firstChangedRow;
    // Rows can have been removed since they were noted, so the end is cut to the model's present
    // size.
    const int last = std::min(m_lastChangedRow, m_model->rowCount() - 1);
    m_firstChangedRow = m_lastChangedRow = -1;
    if (first > last) return;
    QWidget* viewport = m_view->viewport();
    const int top = m_view->rowViewportPosition(first);
    const int bottom = m_view->rowViewportPosition(last) + m_view->rowHeight(last);
    // Rows scrolled out of sight leave an empty rectangle and cost no repaint.
    const QRect rows = QRect(0, top, viewport->width(), bottom - top) & viewport->rect();
    if (!rows.isEmpty()) viewport->update(rows);
}

void HeldTableRepaints::TellView(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    QMetaObject::invokeMethod(m_view, "dataChanged", Qt::DirectConnection,
                              Q_ARG(QModelIndex, topLeft), Q_ARG(QModelIndex, bottomRight),
                              Q_ARG(QVector<int>, QVector<int>()));
}

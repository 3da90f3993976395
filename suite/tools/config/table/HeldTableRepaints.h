#pragma once
// Holds back the repaints of a table view while a long job fills it in short steps. The view
// repaints every cell that changes, and the whole table whenever it is disabled or enabled, with
// the window's next repaint: the event loop's between two steps, or the one a progress bar
// forces within a step when its value moves. A job that reads hundreds of cells, a fraction of
// a millisecond each, then spends much of its time painting the table.
//
// While held, the table paints nothing until the first interval has passed (its look at the
// job's start, disabled, is painted then with the rows read so far), and it does not hear of
// each cell's change: the rows that changed are repainted together once per interval, often
// enough for the eye to follow the fill. Freeze() holds the whole table back again until the
// release, for the job's last changes of its look. On release the view hears of all cells at
// once (one repaint, open editors, accessibility), so that it ends showing every value.
// Everything else the view does (rows removed, columns resized) it does as usual.

#include <QMetaObject>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractItemModel;
class QTableView;

class HeldTableRepaints : public QObject
{
    Q_OBJECT

public:
    // One repaint of the changed rows per interval while held: ten a second still shows the
    // table filling, far less often than the cells change, and a job over Ethernet (some 60 ms)
    // is painted once, at its end.
    static constexpr int kIntervalMs = 100;

    // Not a child of the view: the owner keeps it, and ends it while the view still stands.
    explicit HeldTableRepaints(QTableView* view, int intervalMs = kIntervalMs);
    // Releases a hold that is still on.
    ~HeldTableRepaints() override;

    // From now on the table paints nothing until the next interval has passed, and then the
    // changed rows once per interval (a hold already on goes on so, a freeze included); a view
    // that does not take its changes from its model's signal repaints as usual.
    void Hold();
    // While held: the table paints nothing more until the release.
    void Freeze();
    // The view hears of every cell at once and repaints as usual again; nothing when not held.
    void Release();
    bool IsHeld() const { return m_held; }
    // The whole table paints nothing for now.
    bool IsFrozen() const { return m_frozen; }

private:
    void OnInterval();
    void SetFrozen(bool frozen);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // Repaints the rows changed since the last repaint.
    void RepaintChangedRows();
    // The view's own handling of a change of these cells.
    void TellView(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QPointer<QTableView> m_view;           // the view whose repaints are held
    QPointer<QAbstractItemModel> m_model;  // whose changes the view does not hear while held
    QMetaObject::Connection m_changes;     // the model's changes, to this object while held
    QTimer m_interval;                     // repaints the changed rows once per interval
    int m_firstChangedRow = -1;            // the rows changed since the last repaint, or -1
    int m_lastChangedRow = -1;
    bool m_held = false;
    bool m_frozen = false;          // the table's updates are off
    bool m_thawOnInterval = false;  // the next interval ends the freeze (not after Freeze())
};

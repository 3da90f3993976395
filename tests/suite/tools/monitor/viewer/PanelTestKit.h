#pragma once
// What the Viewer's panel tests share: a small field table, records built byte by byte, LED
// rows read as text and drags made of synthetic mouse events.

#include "tools/monitor/viewer/panels/FormIoPanel.h"
#include "tools/monitor/viewer/panels/LedPixmaps.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QString>
#include <QWidget>

#include <initializer_list>

namespace paneltest {

// The map set of the test tables.
inline const QString kPrefix = QStringLiteral("DEV");

struct FieldAt {
    const char* path;  // after the prefix
    int offset;
};

// A field table as the Viewer builds it: each field named by its full key.
inline ViewerFieldTable Fields(std::initializer_list<FieldAt> fields)
{
    ViewerFieldTable table;
    for (const FieldAt& field : fields) {
        const QString key = RecordBlock::Key(kPrefix, QLatin1String(field.path));
        table.insert(key, DataRecordField(key, 0, 0, 1, field.offset, 0, 0, 0, 0.0, 0.0));
    }
    return table;
}

// Writes value little-endian into bytes [offset, offset + count).
inline void Put(QByteArray& record, int offset, quint64 value, int count)
{
    for (int i = 0; i < count; ++i)
        record[offset + i] = char((value >> (8 * i)) & 0xFF);
}

inline bool On(const QLabel* led)
{
    return LedPixmaps::IsOn(led);
}

// A LED row as text, cell 0 first: 'G' green, 'R' red.
inline QString Row(const FormIoPanel* row)
{
    QString text;
    for (int i = 0; i < FormIoPanel::kCells; ++i)
        text += On(row->Cell(i)) ? QLatin1Char('G') : QLatin1Char('R');
    return text;
}

// A press on target and a move past the start-drag distance, as the group box sees them;
// returns the key text the panel emitted (empty when none).
template <typename Panel>
QString DragFrom(Panel& panel, QWidget* box, QWidget* target)
{
    QSignalSpy drags(&panel, &Panel::FireStartDragMap);
    const QPoint local = target == box ? QPoint(1, 1) : target->mapTo(box, target->rect().center());
    const QPoint global = box->mapToGlobal(local);
    const QPoint far = global + QPoint(QApplication::startDragDistance() + 1, 0);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QMouseEvent move(QEvent::MouseMove, box->mapFromGlobal(far), far, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    return drags.isEmpty() ? QString() : drags.last().first().toString();
}

}  // namespace paneltest

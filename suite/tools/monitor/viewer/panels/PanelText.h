#pragma once

#include "tools/monitor/viewer/panels/CellRepaint.h"

#include <QLabel>
#include <QString>

// Sets a label's text only when it differs, so that an unchanged value costs no layout or
// repaint.
inline void SetTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() == text) return;
    CellRepaint::Mark(label);
    label->setText(text);
}

// Fixes a value label's size to what it needs for the widest text it shows, so that a new
// value repaints the label without laying its panel out again. Where the label sits in a cell
// wider than that, the layout must place it by the label's own alignment.
inline void FixValueSize(QLabel* label, const QString& widest)
{
    const QString shown = label->text();
    label->setText(widest);
    const QSize size = label->sizeHint();
    label->setText(shown);
    label->setFixedSize(size);
}

// The keys joined the way the panels hand them to a drag ("$" between keys).
inline QString JoinKeys(const QStringList& keys)
{
    return keys.join(QLatin1Char('$'));
}

#pragma once

#include <QLabel>
#include <QString>

// Sets a label's text only when it differs, so that an unchanged value costs no layout or
// repaint.
inline void SetTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text) label->setText(text);
}

// The keys joined the way the panels hand them to a drag ("$" between keys).
inline QString JoinKeys(const QStringList& keys)
{
    return keys.join(QLatin1Char('$'));
}

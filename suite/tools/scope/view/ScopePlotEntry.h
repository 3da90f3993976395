#pragma once
// What the scope plot reports of its sources: one entry per plotted operand, and a reference to
// one of them (the selected curve).
#include <QColor>
#include <QString>

struct ScopePlotEntry {
    int windowId = -1;
    QString key;
    int plotId = -1;  // -1: the plot refused the source
    QString label;
    QColor color;
};

struct ScopePlotRef {
    int windowId = -1;
    int plotId = -1;
    QString key;
};

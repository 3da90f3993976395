#pragma once

#include <QString>

class QWidget;

// One changed line of one editor, queued for colouring.
struct HighlightRequest {
    QWidget* editor = nullptr;  // identity only: the highlighter thread never dereferences it
    int line = -1;              // block number in the editor's document, from 0
    QString text;               // the line's text when it changed
};

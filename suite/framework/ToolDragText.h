#pragma once

#include <QList>
#include <QString>

// The tool drag text: what the Source tool hands the Watch and the Scope when items are dragged
// from it. One line of plain text, nothing escaped ('$' and '#' never occur in keys):
//   TERVOSUITE$<writer's kind key>$<window id, -1 without connection>$<item>#<item>...
// with each item "<kind>:<key>"; the kind ends at the first ':' so map keys keep theirs.

// The kinds of dragged items.
enum ToolDragKind {
    DragKindMap = 0,  // "DEV_MAP": a data-record map key ("set", "set:block", "set:block:field")
    DragKindVariable = 1,  // "DEV_VAR": a variable name
    DragKindArray = 2,     // "DEV_ARRAY": "name [index]", or "name [-size]" for a whole array
};

struct ToolDragItem {
    int kind = DragKindMap;  // ToolDragKind
    QString key;
};

struct ToolDragText {
    int window = 0;  // the writer's connection window; 0 when the text holds no number there
    QList<ToolDragItem> items;
};

// "DEV_MAP", "DEV_VAR" or "DEV_ARRAY".
QString ToolDragKindText(int kind);
// The kind of a Source tree item from the Key of its top-level ancestor: "DEV_VAR" and
// "DEV_ARRAY" (any case) name their roots, everything else is the data-record map.
int ToolDragKindOfRoot(const QString& rootKey);

// The text for these items, in their order.
QString WriteToolDragText(const QString& toolKey, int window, const QList<ToolDragItem>& items);

// Whether a reader takes the text at all: not empty, at least three '$'-separated parts and
// the first exactly "TERVOSUITE" (the drag-enter test).
bool IsToolDragText(const QString& text);
// Reads the text; false when IsToolDragText refuses it. Items of other kinds are left out,
// kinds are compared without regard to case and empty items are skipped.
bool ReadToolDragText(const QString& text, ToolDragText& result);

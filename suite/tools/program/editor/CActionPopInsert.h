#pragma once

#include <QAction>

#include "tools/program/common/CompletionItem.h"

// One entry of a completion pop-up: shows the item's display text and carries what choosing it
// inserts (the action's data), how many characters before the cursor it replaces and how far
// the cursor then moves back.
class CActionPopInsert : public QAction
{
    Q_OBJECT

public:
    CActionPopInsert(const CompletionItem& item, QObject* parent)
        : QAction(item.display, parent), replaceCount(item.replaceCount), backCount(item.backCount)
    {
        setData(item.insertText);
    }

    const int replaceCount;
    const int backCount;
};

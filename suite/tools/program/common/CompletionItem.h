#pragma once

#include <QString>

// One offer of the command completion: what the pop-up shows and what choosing it inserts.
struct CompletionItem {
    QString display;       // the pop-up text
    QString insertText;    // the text inserted when the item is chosen
    int replaceCount = 0;  // characters before the cursor that the insertion replaces
    int backCount = 0;     // the Editor moves its cursor back this far after inserting; the
                           // Terminal, which always types at the end, drops as many characters
                           // from the end of insertText instead

    bool operator==(const CompletionItem& other) const
    {
        return display == other.display && insertText == other.insertText &&
               replaceCount == other.replaceCount && backCount == other.backCount;
    }
};

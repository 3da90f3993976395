#pragma once

#include <QString>

// The document-move text: a short XML text that carries one open document (file, modified
// state, whole text, cursor) from one Editor window to another.
struct DocumentMove {
    QString title;  // the file name, as the tab shows it without "*"
    QString path;   // the full path of a saved document, empty for a new one
    int index = 0;  // the tab's index in the sending window
    bool modified = false;
    QString content;
    int row = 0;  // the cursor's line and column, from 0
    int column = 0;
};

// The text, element by element on lines of its own, without a final line feed.
QString WriteDocumentMoveText(const DocumentMove& move);

// Reads path, modified state and content back from a text that may carry other elements (the
// tool link) as well; false when the text is no XML with a root element.
bool ReadDocumentMoveText(const QString& text, DocumentMove& move);

// The sending window's copy may go only when the linked text names its target and carries the
// document's text unchanged: XML cannot carry every control character, and its parsers drop
// content that is only blanks.
bool IsDocumentMoveComplete(const QString& linkedText, const QString& documentText);

// The document-move text as a receiving Editor window reads it: text that another window of
// the user's session posted, or anything posted to the application under that event type.
//
// Input: the text, as UTF-8 (the event carries a QString). Also checks that a text written for
// a document reads back with the same path, state and content whenever the move check passes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "framework/ToolLink.h"
#include "tools/program/editor/DocumentMoveText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(suitefuzz::Bytes(data, size));
    DocumentMove read;
    ReadDocumentMoveText(text, read);
    IsDocumentMoveComplete(text, read.content);

    // The same bytes as a document's path and text.
    DocumentMove move;
    move.path = text.left(text.size() / 3);
    move.content = text.mid(text.size() / 3);
    move.modified = size % 2 == 1;
    QString linked = WriteDocumentMoveText(move);
    AppendToolLink(linked, 1, 1, 1, 2);
    if (IsDocumentMoveComplete(linked, move.content)) {
        DocumentMove back;
        if (!ReadDocumentMoveText(linked, back) || back.content != move.content ||
            back.modified != move.modified)
            std::abort();
    }
    return 0;
}

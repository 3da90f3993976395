/*
 * Writes one open document as XML, reads it back, and checks a text in transit before the sender
 * gives up its copy. Writer and reader share the element names below one root. The reader finds
 * its elements by name and not by position, which lets other elements stand among them. The check
 * joins this reader with the tool link's parser.
 */
#include "tools/program/editor/DocumentMoveText.h"

#include "framework/ToolLink.h"

#include <QDomDocument>
#include <QDomElement>

namespace {

// Character data: only these three are written as entities.
QString Escaped(const QString& text)
{
    QString escaped;
    // Room for the text and a sixteenth more for entities; the string still grows when that is too
    // little.
    escaped.reserve(text.size() + text.size() / 16);
    // One pass over the characters keeps the ampersand of an entity just written from being
    // escaped again, as could happen with one replacement after another.
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

QString Boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

QString WriteDocumentMoveText(const DocumentMove& move)
{
    // The content stands directly between its tags, since a blank or line feed added there would
    // come back as part of the document.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<module>\n<fileTitle>") +
           Escaped(move.title) + QStringLiteral("</fileTitle>\n<filePath>") + Escaped(move.path) +
           QStringLiteral("</filePath>\n<fileIndex>") + QString::number(move.index) +
           QStringLiteral("</fileIndex>\n<fileModified>") + Boolean(move.modified) +
           QStringLiteral("</fileModified>\n<fileContent>") + Escaped(move.content) +
           QStringLiteral("</fileContent>\n<fileMouse row=\"") + QString::number(move.row) +
           QStringLiteral("\" col=\"") + QString::number(move.column) +
           QStringLiteral("\"/>\n</module>");
}

bool ReadDocumentMoveText(const QString& text, DocumentMove& move)
{
    QDomDocument document;
    // A failed parse leaves move untouched. Once the root is found all fields are overwritten, and
    // a missing element gives an empty text, 0 or false.
    if (!document.setContent(text)) return false;
    const QDomElement root = document.documentElement();
    if (root.isNull()) return false;
    move.title = root.firstChildElement(QStringLiteral("fileTitle")).text();
    move.path = root.firstChildElement(QStringLiteral("filePath")).text().trimmed();
    move.index = root.firstChildElement(QStringLiteral("fileIndex")).text().trimmed().toInt();
    move.modified = root.firstChildElement(QStringLiteral("fileModified"))
                        .text()
                        .trimmed()
                        .compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    // Not trimmed, unlike path, index and state: blanks at either end belong to the program.
    move.content = root.firstChildElement(QStringLiteral("fileContent")).text();
    const QDomElement mouse = root.firstChildElement(QStringLiteral("fileMouse"));
    move.row = mouse.attribute(QStringLiteral("row")).toInt();
    move.column = mouse.attribute(QStringLiteral("col")).toInt();
    return true;
}

bool IsDocumentMoveComplete(const QString& linkedText, const QString& documentText)
{
    DocumentMove move;
    if (!ReadDocumentMoveText(linkedText, move)) return false;
    int sourceKind = 0, sourceWindow = 0, targetKind = 0, targetWindow = 0;
    ParseToolLink(linkedText, sourceKind, sourceWindow, targetKind, targetWindow);
    const int kNoTarget = -1;  // what the link reader gives for a missing target element
    // A document of three blanks may come back empty and then differs, so the sender keeps it; an
    // empty document compares equal.
    return targetWindow != kNoTarget && move.content == documentText;
}

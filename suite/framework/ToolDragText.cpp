/*
 * Writes and reads the one-line text that carries dragged items between tools. WriteToolDragText
 * joins the product name, tool key, window and items; ReadToolDragText first applies the test in
 * IsToolDragText, then takes the window and the items apart. Both directions share the separators
 * and kind names defined here, so a change to one of them affects writer and reader together.
 */
#include "framework/ToolDragText.h"

#include <QStringList>

namespace {

const QString kProductField = QStringLiteral("TERVOSUITE");
const QChar kFieldSeparator = QLatin1Char('$');
const QChar kItemSeparator = QLatin1Char('#');
const QChar kKindSeparator = QLatin1Char(':');
const QString kMapKind = QStringLiteral("DEV_MAP");
const QString kVariableKind = QStringLiteral("DEV_VAR");
const QString kArrayKind = QStringLiteral("DEV_ARRAY");
constexpr int kMinimumFields = 3;
constexpr int kWindowField = 2;

// The kind named by text (any case), or -1 for an unknown one.
int KindFromText(const QString& text)
{
    if (text.compare(kMapKind, Qt::CaseInsensitive) == 0) return DragKindMap;
    if (text.compare(kVariableKind, Qt::CaseInsensitive) == 0) return DragKindVariable;
    if (text.compare(kArrayKind, Qt::CaseInsensitive) == 0) return DragKindArray;
    return -1;
}

}  // namespace

QString ToolDragKindText(int kind)
{
    switch (kind) {
    case DragKindVariable:
        return kVariableKind;
    case DragKindArray:
        return kArrayKind;
    // Writing turns an unknown kind into the map kind, whereas reading drops items whose kind it
    // does not know.
    default:
        return kMapKind;
    }
}

int ToolDragKindOfRoot(const QString& rootKey)
{
    if (rootKey.compare(kVariableKind, Qt::CaseInsensitive) == 0) return DragKindVariable;
    if (rootKey.compare(kArrayKind, Qt::CaseInsensitive) == 0) return DragKindArray;
    return DragKindMap;
}

QString WriteToolDragText(const QString& toolKey, int window, const QList<ToolDragItem>& items)
{
    // Window 3 with the variable speed and the map key 1:2 gives
    // TERVOSUITE$Source$3$DEV_VAR:speed#DEV_MAP:1:2 for the tool key Source. With no items the
    // text still ends in '$'.
    QString text = kProductField + kFieldSeparator + toolKey + kFieldSeparator +
                   QString::number(window) + kFieldSeparator;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) text += kItemSeparator;
        text += ToolDragKindText(items[i].kind) + kKindSeparator + items[i].key;
    }
    return text;
}

bool IsToolDragText(const QString& text)
{
    if (text.isEmpty()) return false;
    const QStringList fields = text.split(kFieldSeparator, Qt::KeepEmptyParts);
    return fields.size() >= kMinimumFields && fields[0] == kProductField;
}

bool ReadToolDragText(const QString& text, ToolDragText& result)
{
    // Cleared before the test, so a refused text leaves no items from an earlier read.
    result = ToolDragText();
    if (!IsToolDragText(text)) return false;
    const QString windowField = text.split(kFieldSeparator, Qt::KeepEmptyParts)[kWindowField];
    bool isNumber = false;
    const int window = windowField.toInt(&isNumber);
    // A written -1 is a number and stays -1; just a field that does not parse becomes 0.
    result.window = isNumber ? window : 0;

    // The items follow the separator after the first place where the window field's text
    // occurs, which is the end of the third field for every text the Source writes.
    const int separator = text.indexOf(kFieldSeparator, text.indexOf(windowField));
    // A text that stops after its window number, such as TERVOSUITE$Source$3, is accepted with no
    // items.
    if (separator < 0) return true;
    const QStringList items = text.mid(separator + 1).split(kItemSeparator, Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const int colon = item.indexOf(kKindSeparator);
        // An item without a colon is taken as a bare kind, so "DEV_MAP" yields a map item with an
        // empty key.
        const int kind = KindFromText(colon < 0 ? item : item.left(colon));
        if (kind < 0) continue;
        result.items.append({kind, colon < 0 ? QString() : item.mid(colon + 1)});
    }
    return true;
}

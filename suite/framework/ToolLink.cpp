/*
 * Stores in a module's XML which tool and window an event comes from and which it is meant for,
 * and reads that back. PostToolEvent adds the link to the text and queues an event with it on the
 * application object; ParseToolLink recovers the four values from such a text. Tool kinds travel
 * as key texts, so writer and reader both depend on the key table.
 */
#include "framework/ToolLink.h"

#include "framework/CToolEvent.h"
#include "framework/ToolKind.h"

#include <QCoreApplication>
#include <QDomDocument>

namespace {

const QString kSourceElement = QStringLiteral("toolSource");
const QString kTargetElement = QStringLiteral("toolTarget");
const QString kToolAttribute = QStringLiteral("tool");
const QString kWindowAttribute = QStringLiteral("window");
constexpr int kNoWindow = -1;
constexpr int kSerialiseIndent = 0;

void WriteLinkElement(QDomDocument& document, QDomElement& root, const QString& name, int kind,
                      int window)
{
    // An element that is already there is updated, so linking a module a second time replaces its
    // link and adds no duplicate.
    QDomElement element = root.firstChildElement(name);
    if (element.isNull()) {
        element = document.createElement(name);
        // A null reference node makes the new element the first child. As the source is written
        // before the target, a new link ends up with toolTarget first, then toolSource, then the
        // earlier content.
        root.insertBefore(element, QDomNode());
    }
    element.setAttribute(kToolAttribute, ToolKindKey(kind));
    element.setAttribute(kWindowAttribute, QString::number(window));
}

void ReadLinkElement(const QDomElement& root, const QString& name, int& kind, int& window)
{
    const QDomElement element = root.firstChildElement(name);
    if (element.isNull()) {
        kind = ToolKindNone;
        window = kNoWindow;
        return;
    }
    kind = ToolKindFromKey(element.attribute(kToolAttribute));
    // An element whose window attribute is absent or not a number gives 0; -1 comes from a missing
    // element or a written -1.
    window = element.attribute(kWindowAttribute).toInt();
}

}  // namespace

void AppendToolLink(QString& module, int sourceKind, int sourceWindow, int targetKind,
                    int targetWindow)
{
    QDomDocument document;
    // Text that does not parse stays as it was, so PostToolEvent then sends it without a link.
    if (!document.setContent(module, false)) return;
    QDomElement root = document.documentElement();
    WriteLinkElement(document, root, kSourceElement, sourceKind, sourceWindow);
    WriteLinkElement(document, root, kTargetElement, targetKind, targetWindow);
    module = document.toString(kSerialiseIndent);
}

void ParseToolLink(const QString& module, int& sourceKind, int& sourceWindow, int& targetKind,
                   int& targetWindow)
{
    QDomDocument document;
    document.setContent(module, false);
    const QDomElement root = document.documentElement();
    ReadLinkElement(root, kSourceElement, sourceKind, sourceWindow);
    ReadLinkElement(root, kTargetElement, targetKind, targetWindow);
}

void PostToolEvent(int kind, int type, QString module, int sourceKind, int sourceWindow,
                   int targetKind, int targetWindow)
{
    // module is this function's own copy, so the caller's text does not gain the link.
    AppendToolLink(module, sourceKind, sourceWindow, targetKind, targetWindow);
    // The event must come from new: postEvent takes ownership and the event loop deletes it after
    // delivery, which happens after this function returns.
    QCoreApplication::postEvent(QCoreApplication::instance(), new CToolEvent(type, kind, module));
}

void PostChooseSourcesEvent(int sourceKind, int sourceWindow, int targetKind, int targetWindow)
{
    // The smallest usable module: the link elements are inserted as children of the root, so an
    // empty root has to exist.
    const QString module =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<module>\n</module>");
    PostToolEvent(ToolKindNone, kToolEventChooseSources, module, sourceKind, sourceWindow,
                  targetKind, targetWindow);
}

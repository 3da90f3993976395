/*
 * Filters the tab bar's mouse events for two gestures and leaves the rest to QTabWidget. A left
 * press stores its point and arms a drag, later moves try to start it, and a release disarms it. A
 * right press builds the tab's text at once and emits it. Both look up the page's FrameEditor,
 * which is null for index -1, so a press beside the tabs gets the default handling.
 */
#include "tools/program/editor/CEditorTabWidget.h"

#include "tools/program/editor/DocumentMoveText.h"
#include "tools/program/editor/FrameEditor.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>

namespace {

const QString kProgramExtension = QStringLiteral(".vxr");

}  // namespace

CEditorTabWidget::CEditorTabWidget(QWidget* parent) : QTabWidget(parent)
{
    tabBar()->installEventFilter(this);
}

FrameEditor* CEditorTabWidget::Document(int index) const
{
    return qobject_cast<FrameEditor*>(widget(index));
}

QString CEditorTabWidget::MoveText(int index) const
{
    FrameEditor* document = Document(index);
    if (!document) return QString();
    DocumentMove move;
    move.title = tabText(index).trimmed();
    // Drops one trailing star, so "a.vxr*" becomes "a.vxr"; the modified state travels in its own
    // field.
    if (move.title.endsWith(QLatin1Char('*'))) move.title.chop(1);
    const CVxrInfo info = document->GetInfo();
    move.path = info.IsNew() ? QString() : info.FullPath();
    move.index = index;
    move.modified = document->IsModified();
    move.content = document->GetText();
    document->GetCursorPosition(move.row, move.column);
    return WriteDocumentMoveText(move);
}

QList<QUrl> CEditorTabWidget::DragUrls(int index) const
{
    FrameEditor* document = Document(index);
    if (!document || document->GetInfo().IsNew()) return {};
    const QString path = document->GetInfo().FullPath();
    // The match is case-sensitive: "a.VXR" gives no URL and so no drag.
    if (!path.endsWith(kProgramExtension, Qt::CaseSensitive)) return {};
    return {QUrl::fromLocalFile(path)};
}

bool CEditorTabWidget::StartDrag(const QPoint& globalPosition)
{
    // Both points are global. With a start distance of 10, moving 6 across and 4 down is enough.
    if ((globalPosition - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Uses the tab under the press, since the pointer may already be over a neighbour.
    const QList<QUrl> urls = DragUrls(tabBar()->tabAt(tabBar()->mapFromGlobal(m_pressPoint)));
    if (urls.isEmpty()) return false;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls);
    drag->setMimeData(data);
    // Blocks until the drop or cancel; the drag object owns the mime data.
    drag->exec(Qt::CopyAction);
    return true;
}

bool CEditorTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != tabBar()) return QTabWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressPoint = mouse->globalPos();
            m_dragArmed = true;
        } else if (mouse->button() == Qt::RightButton) {
            const QString text = MoveText(tabBar()->tabAt(mouse->pos()));
            if (!text.isEmpty()) {
                emit FireTabRClick(text, mouse->globalPos());
                event->accept();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragArmed = false;
        break;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A refused start leaves the drag armed, so the next move tries again.
        if (m_dragArmed && (mouse->buttons() & Qt::LeftButton) && StartDrag(mouse->globalPos())) {
            m_dragArmed = false;
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QTabWidget::eventFilter(watched, event);
}

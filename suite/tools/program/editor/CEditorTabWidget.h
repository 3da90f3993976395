#pragma once

#include <QList>
#include <QPoint>
#include <QTabWidget>
#include <QUrl>

class FrameEditor;

// The tabs of an Editor window's documents. A right click on a tab describes its document in a
// document-move text; dragging the tab of a saved program file drags the file itself.
class CEditorTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit CEditorTabWidget(QWidget* parent = nullptr);

    // The document-move text of a tab; empty when the page holds no document.
    QString MoveText(int index) const;
    // What a drag of this tab carries: the file of a saved ".vxr" document, else nothing.
    QList<QUrl> DragUrls(int index) const;

signals:
    void FireTabRClick(QString moveText, QPoint globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameEditor* Document(int index) const;
    bool StartDrag(const QPoint& globalPosition);

    QPoint m_pressPoint;
    bool m_dragArmed = false;
};

#pragma once

#include <QPoint>
#include <QTabBar>

// The tab bar of a tool container: one tab per docked tool, each with a close button on its
// right side. Dragging a tab away tears its tool off into a window of its own; the container
// does the tearing, the bar only reports where the drag began to count.
class CToolTabBar : public QTabBar
{
    Q_OBJECT

public:
    // Side length of a tab's close button.
    static constexpr int kCloseButtonSize = 16;

    explicit CToolTabBar(QWidget* parent = nullptr);

    // Makes the tab current and gives it a close button; returns the index.
    int AddCloseButton(int index);
    void RemoveToolTab(int index);
    // A tab with the tool's display text and a close button, made current.
    void InsertToolTab(int index, QWidget* tool);

signals:
    void FireUndock(int index, QPoint globalPosition);
    void FireTabClosing(int index);

public slots:
    void OnCloseTab();
    void OnOpenContextMenu(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Neither handler passes on to the tab bar's own: its tab moving would fight the tear-off.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowCloseButtons();

    bool m_pressed = false;  // a left press on a bar with more than one tab may become a drag
    QPoint m_pressPosition;  // global position of that press
};

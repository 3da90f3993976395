#pragma once

#include <QPoint>
#include <QRect>
#include <QTabBar>

// The launcher's connection tabs: one per connection page, then "+", which opens a new one.
// No tab can be dragged past "+", and the close buttons show only while there are at least
// two connection tabs, so the last page cannot be closed.
class CMainTabBar : public QTabBar
{
    Q_OBJECT

public:
    static constexpr int kCloseButtonSize = 16;
    // Pixels a dragged tab's right edge keeps from the middle of "+".
    static constexpr int kPlusTabMargin = 2;
    // "+" and one connection tab: nothing to close.
    static constexpr int kMinTabsForClose = 3;

    explicit CMainTabBar(QWidget* parent = nullptr);
    ~CMainTabBar() override;

    int AddCloseButton(int index);
    void UpdateCloseButtons();
    // Number of connection tabs (all but "+").
    int ConnectionCount() const { return count() - 1; }

signals:
    void FireTabClosing(int index);
    void FireCreateNewTab(int index, QString text);
    void FireOpenConnContextMenu(QPoint globalPosition);

public slots:
    void OnCurIndexChanged(int index);
    void OnCloseTab();
    void OnOpenContextMenu(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressPosition;  // global position of the last press
    QRect m_pressedTab;      // the tab under the last press
};

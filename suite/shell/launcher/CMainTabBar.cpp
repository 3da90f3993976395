/*
 * Keeps "+" as the last tab and turns clicks and menu requests on the tabs into signals. Making
 * "+" current inserts an empty tab before it, gives that tab a close button and asks for a page
 * through FireCreateNewTab. A close is only announced: the receiver removes the tab and then calls
 * UpdateCloseButtons.
 */
#include "shell/launcher/CMainTabBar.h"

#include <QIcon>
#include <QMouseEvent>
#include <QToolButton>

namespace {
const QString kPlusText = QStringLiteral("+");
}

CMainTabBar::CMainTabBar(QWidget* parent) : QTabBar(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt's default selects the right neighbour, which for the last connection tab is "+", and
    // selecting that would open a new tab.
    setSelectionBehaviorOnRemove(QTabBar::SelectLeftTab);
    setExpanding(false);
    // Added before currentChanged is connected: the first tab becomes current at once, and
    // OnCurIndexChanged would take that for a request for a new tab.
    addTab(kPlusText);
    connect(this, &QTabBar::currentChanged, this, &CMainTabBar::OnCurIndexChanged);
    connect(this, &QWidget::customContextMenuRequested, this, &CMainTabBar::OnOpenContextMenu);
}

CMainTabBar::~CMainTabBar()
{
    disconnect(this, &QTabBar::currentChanged, this, &CMainTabBar::OnCurIndexChanged);
    disconnect(this, &QWidget::customContextMenuRequested, this, &CMainTabBar::OnOpenContextMenu);
}

int CMainTabBar::AddCloseButton(int index)
{
    setCurrentIndex(index);
    // Parented to the bar by setTabButton, which deletes it with its tab.
    auto* button = new QToolButton();
    button->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    button->setIcon(QIcon(QStringLiteral(":/icon/Dev-Disc.png")));
    button->setText(tr("Close"));
    connect(button, &QToolButton::clicked, this, &CMainTabBar::OnCloseTab);
    setTabButton(index, QTabBar::RightSide, button);
    UpdateCloseButtons();
    return index;
}

void CMainTabBar::UpdateCloseButtons()
{
    bool visible = count() >= kMinTabsForClose;
    for (int index = 0; index < count(); ++index)
        if (QWidget* button = tabButton(index, QTabBar::RightSide)) button->setVisible(visible);
}

void CMainTabBar::OnCurIndexChanged(int index)
{
    if (index < 0 || index != count() - 1) return;
    // "+" made current: a new connection tab takes its place before it.
    insertTab(index, QString());
    // With "+" at 1, the new tab takes 1 and "+" moves to 2; the nested currentChanged(1) returns
    // early because 1 is not the last index.
    AddCloseButton(index);
    emit FireCreateNewTab(index, QString());
}

void CMainTabBar::OnCloseTab()
{
    for (int index = 0; index < count(); ++index) {
        QWidget* button = tabButton(index, QTabBar::RightSide);
        if (button && button->underMouse()) {
            emit FireTabClosing(index);
            return;
        }
    }
}

void CMainTabBar::OnOpenContextMenu(const QPoint& position)
{
    int index = tabAt(position);
    if (index < 0 || index == count() - 1) return;
    setCurrentIndex(index);
    emit FireOpenConnContextMenu(mapToGlobal(position));
}

void CMainTabBar::mousePressEvent(QMouseEvent* event)
{
    QTabBar::mousePressEvent(event);
    m_pressPosition = event->globalPos();
    m_pressedTab = tabRect(tabAt(event->pos()));
}

void CMainTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);
}

void CMainTabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (tabAt(event->pos()) < 0) return;
    QRect plus = tabRect(count() - 1);
    int plusMiddle = plus.left() + plus.width() / 2;
    int travel = event->globalPos().x() - m_pressPosition.x();
    // With "+" starting at 200 and 30 wide, the middle is 215: a tab whose right edge was at 99
    // may travel 113 pixels, and at 114 the move is dropped.
    if (m_pressedTab.right() + travel >= plusMiddle - kPlusTabMargin) return;
    QTabBar::mouseMoveEvent(event);
}

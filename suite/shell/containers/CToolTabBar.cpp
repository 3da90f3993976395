/*
 * Turns mouse input on a row of tabs into two signals that carry a tab index, and adds or removes
 * tabs on request. A click on a close button is resolved to an index in OnCloseTab only when it
 * happens; a tear-off runs from press through move to release on m_pressed and m_pressPosition.
 * The bar drops no tab on its own: its owner answers a signal with RemoveToolTab.
 */
#include "shell/containers/CToolTabBar.h"

#include "framework/CTervoTool.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QToolButton>

CToolTabBar::CToolTabBar(QWidget* parent) : QTabBar(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CToolTabBar::OnOpenContextMenu);
    setSelectionBehaviorOnRemove(QTabBar::SelectLeftTab);
    setExpanding(false);
}

int CToolTabBar::AddCloseButton(int index)
{
    setCurrentIndex(index);
    auto* button = new QToolButton(this);
    button->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    button->setIcon(QIcon(QStringLiteral(":/icon/Dev-Disc.png")));
    button->setText(tr("Close"));
    // The connection carries no index, since a button's tab gets another index when a tab before
    // it goes.
    connect(button, &QToolButton::clicked, this, &CToolTabBar::OnCloseTab);
    setTabButton(index, QTabBar::RightSide, button);
    ShowCloseButtons();
    return index;
}

void CToolTabBar::RemoveToolTab(int index)
{
    if (QWidget* button = tabButton(index, QTabBar::RightSide))
        disconnect(button, nullptr, this, nullptr);
    removeTab(index);
    ShowCloseButtons();
}

void CToolTabBar::InsertToolTab(int index, QWidget* tool)
{
    auto* toolWindow = qobject_cast<CTervoTool*>(tool);
    if (!toolWindow) return;
    insertTab(index, toolWindow->GetConnectionStatus().DisplayText());
    AddCloseButton(index);
}

void CToolTabBar::OnCloseTab()
{
    // The button under the mouse names the tab, whatever tab is current.
    for (int index = 0; index < count(); ++index) {
        QWidget* button = tabButton(index, QTabBar::RightSide);
        if (button && button->underMouse()) {
            emit FireTabClosing(index);
            // The receiver may have removed the tab during the emit, so the loop must not go on
            // over shifted indexes.
            return;
        }
    }
}

void CToolTabBar::OnOpenContextMenu(const QPoint&) {}

void CToolTabBar::mousePressEvent(QMouseEvent* event)
{
    QTabBar::mousePressEvent(event);
    // The last tab cannot be torn off: the container would be left empty.
    if (event->button() == Qt::LeftButton && count() > 1) {
        m_pressed = true;
        m_pressPosition = event->globalPos();
    }
}

void CToolTabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return;
    // The distance is |dx| + |dy|: with a start distance of 10, a move by (6,3) gives 9 and is
    // still a click, while (7,3) gives 10 and tears off.
    if ((event->globalPos() - m_pressPosition).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // Cleared before the emit, so one press yields at most one FireUndock.
    m_pressed = false;
    emit FireUndock(currentIndex(), event->globalPos());
}

void CToolTabBar::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void CToolTabBar::ShowCloseButtons()
{
    for (int index = 0; index < count(); ++index)
        if (QWidget* button = tabButton(index, QTabBar::RightSide)) button->show();
}

/*
 * Keeps its stacked widgets as items of one box layout and shows the one at m_currentIndex. Adding
 * and inserting hide the new widget first, and the first one in becomes current. Showing goes
 * through setCurrentIndex, which hides the others before it shows its choice.
 */
#include "framework/WidgetResizeStack.h"

#include "ui_WidgetResizeStack.h"

#include <QVBoxLayout>

WidgetResizeStack::WidgetResizeStack(QWidget* parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::WidgetResizeStack>())
{
    m_ui->setupUi(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

WidgetResizeStack::~WidgetResizeStack() = default;

void WidgetResizeStack::setCurrentIndex(int index)
{
    m_currentIndex = index;
    // With an empty layout the index is still stored.
    if (m_layout->count() == 0) return;
    for (int position = 0; position < m_layout->count(); ++position) {
        if (QWidget* item = widget(position)) item->hide();
    }
    if (QWidget* current = widget(index)) current->show();
}

int WidgetResizeStack::count() const
{
    return m_layout->count();
}

QWidget* WidgetResizeStack::widget(int index) const
{
    // The range check lets callers pass -1 or a stale index and get null back.
    if (index < 0 || index >= count()) return nullptr;
    return m_layout->itemAt(index)->widget();
}

QWidget* WidgetResizeStack::currentWidget() const
{
    return widget(m_currentIndex);
}

int WidgetResizeStack::indexOf(QWidget* widget) const
{
    return m_layout->indexOf(widget);
}

int WidgetResizeStack::addWidget(QWidget* widget)
{
    widget->hide();
    m_layout->addWidget(widget);
    if (m_currentIndex < 0) setCurrentIndex(count() - 1);
    return count() - 1;
}

void WidgetResizeStack::insertWidget(int index, QWidget* widget)
{
    widget->hide();
    m_layout->insertWidget(index, widget);
    if (m_currentIndex < 0) setCurrentIndex(index);
}

void WidgetResizeStack::removeWidget(QWidget* widget)
{
    const int position = indexOf(widget);
    if (position < 0) return;
    // Removing the current last widget steps back one: of three with 2 current, 1 follows;
    // removing the sole widget gives -1, so the next one added becomes current.
    if (position == m_currentIndex && m_currentIndex >= count() - 1) --m_currentIndex;
    m_layout->removeWidget(widget);
    setCurrentIndex(m_currentIndex);
}

/*
 * Puts a FlowLayout without margins into a widget and asks for the single-row size, because the
 * layout's own hint is just its minimum.
 */
#include "framework/FlowRow.h"

#include "framework/FlowLayout.h"

#include <QSpacerItem>

namespace {
// Not zero, so a gap that opens a row counts towards the row height and the widget after it can
// still wrap.
constexpr int kGapHeight = 5;
}

FlowRow::FlowRow(QWidget* parent) : QWidget(parent), m_layout(new FlowLayout(this, 0))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowRow::AddWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

void FlowRow::AddSpace(int width)
{
    m_layout->addItem(new QSpacerItem(width, kGapHeight, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

void FlowRow::SetSpacings(int hSpacing, int vSpacing)
{
    m_layout->SetSpacings(hSpacing, vSpacing);
}

QSize FlowRow::sizeHint() const
{
    return m_layout->SingleRowSize();
}

/*
 * Arranges items in wrapping rows with one pass, DoLayout, that serves two purposes.
 * heightForWidth runs it as a trial that only measures, and setGeometry runs it again to place the
 * items, so the height promised for a width is the height used. Spacing is resolved in steps: the
 * stored value unless it is negative, then the parent's, then that of the item's own widget style.
 * The layout owns the items in its list until takeAt hands them out.
 */
#include "framework/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpace(hSpacing), m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing), m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. The base class does not
    // know m_items, so the items must be freed here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : SmartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : SmartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

void FlowLayout::SetSpacings(int hSpacing, int vSpacing)
{
    m_hSpace = hSpacing;
    m_vSpace = vSpacing;
    // Without this the items would keep the places worked out with the old spacings until
    // something else caused a new layout.
    invalidate();
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return DoLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    DoLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;  // starts invalid (-1, -1), so an empty layout is -1 + 2 x margin
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    int left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    return size + QSize(2 * left, 2 * top);
}

QSize FlowLayout::SingleRowSize() const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    int width = 0;
    int height = 0;
    for (int index = 0; index < m_items.size(); ++index) {
        QLayoutItem* item = m_items.at(index);
        // A spacer has no widget whose style could be asked, so the spacing can still be -1 here;
        // the clamp keeps it from narrowing the row.
        if (index > 0) width += std::max(0, ItemSpacing(item, horizontalSpacing(), Qt::Horizontal));
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    // One pixel more: the layout pass wraps an item that ends exactly at the right edge.
    return QSize(left + width + right + 1, top + height + bottom);
}

int FlowLayout::ItemSpacing(QLayoutItem* item, int spacing, Qt::Orientation orientation) const
{
    if (spacing != -1) return spacing;
    QWidget* widget = item->widget();
    if (widget == nullptr) return spacing;
    return widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                          orientation);
}

int FlowLayout::DoLayout(const QRect& rect, bool testOnly) const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    // QRect::right() is x + width - 1. With a width of 100 and no margins the edge is 99, so two
    // items of 50 without spacing end at 100 and the second one wraps.
    const QRect area = rect.adjusted(+left, +top, -right, -bottom);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;

    for (QLayoutItem* item : m_items) {
        const int spaceX = ItemSpacing(item, horizontalSpacing(), Qt::Horizontal);
        const int spaceY = ItemSpacing(item, verticalSpacing(), Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // The first item of a row never moves down, however wide it is.
        if (nextX - spaceX > area.right() && lineHeight > 0) {
            x = area.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // y already holds the top margin and the finished rows. With margins of 5, a row spacing of 6
    // and two rows 20 high, the result is 5 + 20 + 6 + 20 + 5 = 56.
    return y + lineHeight - rect.y() + bottom;
}

int FlowLayout::SmartSpacing(QStyle::PixelMetric metric) const
{
    // The parent is a widget for a top-level layout and another layout for a nested one, which is
    // what the last cast relies on. Without a parent, -1 leaves the choice to ItemSpacing.
    QObject* parentObject = parent();
    if (parentObject == nullptr) return -1;
    if (parentObject->isWidgetType()) {
        QWidget* parentWidget = static_cast<QWidget*>(parentObject);
        return parentWidget->style()->pixelMetric(metric, nullptr, parentWidget);
    }
    return static_cast<QLayout*>(parentObject)->spacing();
}

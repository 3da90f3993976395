// The flow layout and the resize stack, offscreen.

#include "framework/FlowLayout.h"
#include "framework/WidgetResizeStack.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QWidget>
#include <QWidgetItem>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A widget with a fixed size hint, so the layout's arithmetic is exact.
class FixedWidget : public QWidget
{
public:
    explicit FixedWidget(QSize hint, QWidget* parent = nullptr) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

class LayoutWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }
};

TEST_F(LayoutWidgetTest, FlowLayoutWrapsTheItemThatPassesTheRightEdge)
{
    QWidget host;
    auto* layout = new FlowLayout(&host, 0, 5, 5);
    std::vector<FixedWidget*> items;
    for (int index = 0; index < 3; ++index) {
        items.push_back(new FixedWidget(QSize(50, 20), &host));
        layout->addWidget(items.back());
    }
    layout->setGeometry(QRect(0, 0, 110, 100));
    EXPECT_EQ(items[0]->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(items[1]->geometry().topLeft(), QPoint(55, 0));
    EXPECT_EQ(items[2]->geometry().topLeft(), QPoint(0, 25));
    EXPECT_EQ(layout->heightForWidth(110), 45);
    EXPECT_EQ(layout->heightForWidth(200), 20);
}

TEST_F(LayoutWidgetTest, FlowLayoutNeverMovesTheFirstItemOfARowDown)
{
    QWidget host;
    auto* layout = new FlowLayout(&host, 2, 4, 4);
    auto* wide = new FixedWidget(QSize(300, 10), &host);
    auto* next = new FixedWidget(QSize(10, 10), &host);
    layout->addWidget(wide);
    layout->addWidget(next);
    layout->setGeometry(QRect(0, 0, 100, 100));
    EXPECT_EQ(wide->geometry().topLeft(), QPoint(2, 2));
    EXPECT_EQ(next->geometry().topLeft(), QPoint(2, 16));
}

TEST_F(LayoutWidgetTest, EmptyFlowLayoutAndOutOfRangeIndexes)
{
    FlowLayout layout(3, 1, 1);
    EXPECT_EQ(layout.minimumSize(), QSize(5, 5));  // -1 + 2 x margin
    EXPECT_EQ(layout.heightForWidth(100), 6);      // top and bottom margins
    EXPECT_EQ(layout.itemAt(-1), nullptr);
    EXPECT_EQ(layout.takeAt(0), nullptr);
    layout.addItem(new QSpacerItem(7, 9));
    EXPECT_EQ(layout.itemAt(-1), nullptr);
    EXPECT_EQ(layout.takeAt(layout.count()), nullptr);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(layout.minimumSize(), QSize(7 + 6, 9 + 6));
    EXPECT_EQ(layout.expandingDirections(), Qt::Orientations());
}

TEST_F(LayoutWidgetTest, FlowLayoutSpacingComesFromTheEnvironmentWhenNegative)
{
    FlowLayout orphan(0, -1, -1);
    EXPECT_EQ(orphan.horizontalSpacing(), -1);
    QWidget host;
    auto* layout = new FlowLayout(&host, 0, -1, -1);
    EXPECT_EQ(layout->horizontalSpacing(),
              host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
    EXPECT_EQ(layout->verticalSpacing(),
              host.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &host));
}

// A stack of n small widgets in a shown host, so visibility is real.
class StackFixture
{
public:
    explicit StackFixture(int count)
    {
        stack = new WidgetResizeStack(&host);
        for (int index = 0; index < count; ++index) {
            widgets.push_back(new FixedWidget(QSize(10 + index, 10 + index)));
            stack->addWidget(widgets.back());
        }
        host.show();
    }
    // Index of the one visible widget of the list, -1 when none, -2 when several.
    int Shown() const
    {
        int shown = -1;
        for (size_t index = 0; index < widgets.size(); ++index) {
            if (!widgets[index]->isHidden()) shown = shown == -1 ? int(index) : -2;
        }
        return shown;
    }
    QWidget host;
    WidgetResizeStack* stack;
    std::vector<FixedWidget*> widgets;
};

TEST_F(LayoutWidgetTest, ResizeStackAddAndInsert)
{
    StackFixture one(0);
    auto* first = new FixedWidget(QSize(5, 5));
    EXPECT_EQ(one.stack->addWidget(first), 0);
    EXPECT_EQ(one.stack->currentIndex(), 0);
    EXPECT_FALSE(first->isHidden());
    auto* second = new FixedWidget(QSize(5, 5));
    EXPECT_EQ(one.stack->addWidget(second), 1);
    EXPECT_TRUE(second->isHidden());

    StackFixture three(3);
    three.stack->setCurrentIndex(2);
    auto* inserted = new FixedWidget(QSize(5, 5));
    three.stack->insertWidget(0, inserted);
    EXPECT_EQ(three.stack->currentIndex(), 2);
    EXPECT_TRUE(inserted->isHidden());
    EXPECT_EQ(three.Shown(), 2);  // unchanged until the next setCurrentIndex
    three.stack->setCurrentIndex(2);
    EXPECT_EQ(three.Shown(), 1);  // the widget now at position 2
}

TEST_F(LayoutWidgetTest, ResizeStackRemoval)
{
    const struct {
        const char* name;
        int count;
        int current;
        int removed;
        int expectedIndex;
        int expectedShown;  // index in the original list
    } cases[] = {
        {"current and last: the one before becomes current", 3, 2, 2, 1, 1},
        {"current, not last: index kept, next shown", 3, 1, 1, 1, 2},
        {"before the current: index kept, the moved one shown", 3, 1, 0, 1, 2},
        {"the only widget: index -1, nothing shown", 1, 0, 0, -1, -1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        StackFixture fixture(row.count);
        fixture.stack->setCurrentIndex(row.current);
        fixture.stack->removeWidget(fixture.widgets[row.removed]);
        EXPECT_EQ(fixture.stack->currentIndex(), row.expectedIndex);
        EXPECT_EQ(fixture.stack->count(), row.count - 1);
        fixture.widgets[row.removed]->hide();  // out of the stack: not counted
        EXPECT_EQ(fixture.Shown(), row.expectedShown);
        delete fixture.widgets[row.removed];
        fixture.widgets.erase(fixture.widgets.begin() + row.removed);
    }
}

TEST_F(LayoutWidgetTest, ResizeStackOutOfRangeAndSizeHint)
{
    StackFixture fixture(3);
    fixture.stack->setCurrentIndex(5);
    EXPECT_EQ(fixture.stack->currentIndex(), 5);
    EXPECT_EQ(fixture.stack->currentWidget(), nullptr);
    EXPECT_EQ(fixture.Shown(), -1);
    EXPECT_EQ(fixture.stack->widget(-1), nullptr);
    EXPECT_EQ(fixture.stack->widget(3), nullptr);
    EXPECT_EQ(fixture.stack->indexOf(fixture.widgets[1]), 1);

    StackFixture sized(0);
    auto* large = new FixedWidget(QSize(300, 200));
    auto* small = new FixedWidget(QSize(40, 30));
    sized.stack->addWidget(large);
    sized.stack->addWidget(small);
    sized.stack->setCurrentIndex(1);
    EXPECT_EQ(sized.stack->sizeHint(), QSize(40, 30));
}

}  // namespace

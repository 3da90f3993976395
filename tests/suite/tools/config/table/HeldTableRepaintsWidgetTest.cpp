// Holding a table's repaints back while a job fills it: nothing is painted before the interval,
// then the changed rows only, and what the window shows at the end (its backing store, as the
// screen gets it) is what the table holds, every value included.

#include "tools/config/table/HeldTableRepaints.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Long enough that a test sees what happens before it, short enough to wait for.
constexpr int kIntervalMs = 200;
constexpr int kWithinIntervalMs = 40;
constexpr int kRows = 30;
constexpr int kColumns = 3;

class ViewportPaints : public QObject
{
public:
    int count = 0;
    QRegion region;  // everything painted since the last Reset

    void Reset()
    {
        count = 0;
        region = QRegion();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

class HeldTableRepaintsWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    HeldTableRepaintsWidgetTest()
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_table = new QTableWidget(kRows, kColumns);
        layout->addWidget(m_table);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                m_table->setItem(row, column, new QTableWidgetItem(QString::number(row)));
        m_window.resize(400, 400);
        m_window.show();
        m_held = std::make_unique<HeldTableRepaints>(m_table, kIntervalMs);
        m_table->viewport()->installEventFilter(&m_paints);
        Settle();
    }

    // The viewport as the window shows it, and as the table would paint it now.
    QImage OnScreen() const
    {
        const QWidget* viewport = m_table->viewport();
        const QRect area(viewport->mapTo(&m_window, QPoint(0, 0)), viewport->size());
        return QGuiApplication::primaryScreen()
            ->grabWindow(m_window.winId(), area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage Rendered() const
    {
        return m_table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    bool ScreenShowsTheTable() const { return OnScreen() == Rendered(); }
    // Lets pending repaints happen, then starts counting afresh.
    void Settle()
    {
        WaitWithEvents([this] { return ScreenShowsTheTable(); }, 2000);
        RunEventsFor(kWithinIntervalMs);
        m_paints.Reset();
    }
    QRect RowRect(int row) const
    {
        return QRect(0, m_table->rowViewportPosition(row), m_table->viewport()->width(),
                     m_table->rowHeight(row));
    }
    void SetCell(int row, const char* text) { m_table->item(row, 1)->setText(QLatin1String(text)); }

    QWidget m_window;
    QTableWidget* m_table = nullptr;
    ViewportPaints m_paints;
    std::unique_ptr<HeldTableRepaints> m_held;
};

TEST_F(HeldTableRepaintsWidgetTest, ChangedRowsWaitForTheIntervalAndTheEndShowsEveryValue)
{
    const QImage before = OnScreen();
    m_held->Hold();
    m_table->setEnabled(false);
    SetCell(1, "held one");
    SetCell(3, "held three");
    RunEventsFor(kWithinIntervalMs);
    EXPECT_EQ(m_paints.count, 0);
    EXPECT_EQ(OnScreen(), before);

    // The first interval paints the whole table: its disabled look and the rows so far.
    ASSERT_TRUE(WaitWithEvents([this] { return m_paints.count > 0; }, 4 * kIntervalMs));
    EXPECT_TRUE(WaitWithEvents([this] { return ScreenShowsTheTable(); }, 2000));
    m_paints.Reset();

    // Later intervals paint the rows that changed, and no others.
    SetCell(2, "held two");
    RunEventsFor(kWithinIntervalMs);
    EXPECT_EQ(m_paints.count, 0);
    ASSERT_TRUE(WaitWithEvents([this] { return m_paints.count > 0; }, 4 * kIntervalMs));
    RunEventsFor(kWithinIntervalMs);
    EXPECT_EQ(m_paints.region.boundingRect(), RowRect(2));
    EXPECT_TRUE(ScreenShowsTheTable());

    // Frozen for the end: nothing until the release, which shows the table's last look.
    m_held->Freeze();
    m_table->setEnabled(true);
    SetCell(4, "last");
    m_table->removeRow(0);
    m_paints.Reset();
    RunEventsFor(2 * kIntervalMs + kWithinIntervalMs);
    EXPECT_EQ(m_paints.count, 0);
    m_held->Release();
    EXPECT_TRUE(WaitWithEvents([this] { return ScreenShowsTheTable(); }, 2000));
    EXPECT_EQ(m_table->item(3, 1)->text(), QStringLiteral("last"));

    // Released, the view repaints a change at once again.
    m_paints.Reset();
    SetCell(5, "free");
    RunEventsFor(kWithinIntervalMs);
    EXPECT_GT(m_paints.count, 0);
    EXPECT_TRUE(ScreenShowsTheTable());
}

TEST_F(HeldTableRepaintsWidgetTest, HoldingAgainThawsAFrozenTableAndAnEndedHoldLetsGo)
{
    m_held->Hold();
    m_held->Freeze();
    m_held->Hold();  // a job that starts over before its end
    SetCell(6, "again");
    ASSERT_TRUE(WaitWithEvents([this] { return !m_held->IsFrozen(); }, 4 * kIntervalMs));
    EXPECT_TRUE(WaitWithEvents([this] { return ScreenShowsTheTable(); }, 2000));

    m_held->Freeze();
    m_held.reset();  // the holder goes while frozen: the table is its own again
    EXPECT_TRUE(m_table->updatesEnabled());
    Settle();
    SetCell(7, "after");
    RunEventsFor(kWithinIntervalMs);
    EXPECT_GT(m_paints.count, 0);
    EXPECT_TRUE(ScreenShowsTheTable());
}

TEST_F(HeldTableRepaintsWidgetTest, ACellBeingEditedFollowsWhatTheModelHolds)
{
    QTableWidgetItem* cell = m_table->item(2, 1);
    m_table->setCurrentItem(cell);
    m_table->editItem(cell);
    QLineEdit* editor = m_table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    m_held->Hold();
    cell->setText(QStringLiteral("read meanwhile"));
    EXPECT_EQ(editor->text(), QStringLiteral("read meanwhile"));
}

}  // namespace

// The source row: selection, the context menu and the colour dialog.
#include "suite/framework/ModalAnswerer.h"
#include "suite/tools/scope/view/ScopeCurveFixture.h"

#include "tools/scope/view/CScopeDivision.h"
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

using namespace curvetest;

namespace {

// Sends a press without a release, which is enough for the row to react.
void Press(QWidget* widget, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// A copy of what an entry showed, so that it can be checked after the menu is closed.
struct MenuEntry {
    QString text;
    bool checkable = false;
    bool checked = false;
};

// Opens the row's menu, records its entries and triggers the one named pick (if any).
std::vector<MenuEntry> RunMenu(FrameDataSource& row, const QString& pick = QString())
{
    std::vector<MenuEntry> entries;
    // Queued before the menu opens, because opening it blocks: the timer fires inside the menu's
    // own event loop. The captured locals are still alive then, as this function is waiting in the
    // call below.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a menu the list stays empty, which the callers notice by its size.
        if (menu == nullptr) return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            entries.push_back({action->text(), action->isCheckable(), action->isChecked()});
            if (action->text() == pick) chosen = action;
        }
        // Triggered after the loop, so the recorded check marks are those from before the pick.
        if (chosen != nullptr) chosen->trigger();
        // Triggering an action from code does not close the menu; without this the blocked call
        // would not return.
        menu->close();
    });
    row.OnShowCustomMenu(QPoint(10, 10));
    return entries;
}

TEST_F(ScopeCurveFixture, PressesToggleSelectionAndFocusInABoxSelectsWithoutChangingTheRow)
{
    QSignalSpy select(row.get(), &FrameDataSource::FireSelectPlot);
    Press(row.get(), Qt::LeftButton);
    EXPECT_TRUE(row->IsSelected());
    EXPECT_EQ(row->frameShadow(), QFrame::Sunken);
    // A right press leaves a selected row selected and sends no signal, so just two signals are
    // counted for the three presses.
    Press(row.get(), Qt::RightButton);
    EXPECT_TRUE(row->IsSelected());
    Press(row.get(), Qt::MiddleButton);
    EXPECT_FALSE(row->IsSelected());
    EXPECT_EQ(row->frameShadow(), QFrame::Raised);
    ASSERT_EQ(select.count(), 2);
    // Argument 4 of the signal is the new selection state; argument 3, used below, is the plot id.
    EXPECT_EQ(select.at(0).at(4).toBool(), true);
    EXPECT_EQ(select.at(1).at(4).toBool(), false);

    for (QWidget* box :
         {static_cast<QWidget*>(row->DivisionBox()), static_cast<QWidget*>(row->OffsetBox())}) {
        select.clear();
        // The event is sent directly, so the test does not depend on the window really having the
        // focus.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(box, &focus);
        ASSERT_EQ(select.count(), 1);
        EXPECT_EQ(select.at(0).at(4).toBool(), true);
        EXPECT_EQ(select.at(0).at(3).toInt(), kPlotId);
        // Focus in a box asks for the selection by signal alone; the row's own state is left as it
        // was.
        EXPECT_FALSE(row->IsSelected());
    }
}

TEST_F(ScopeCurveFixture, RowMenuOffersColorDerivativeAndDelete)
{
    std::vector<MenuEntry> entries = RunMenu(*row);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, QStringLiteral("Change Color"));
    EXPECT_EQ(entries[1].text, QStringLiteral("Plot d/dt"));
    EXPECT_TRUE(entries[1].checkable);
    EXPECT_FALSE(entries[1].checked);
    EXPECT_EQ(entries[2].text, QStringLiteral("Delete"));

    // "Plot d/dt" reaches the curve, which marks the row.
    RunMenu(*row, QStringLiteral("Plot d/dt"));
    EXPECT_TRUE(curve->derivative);
    // The row marks a derivative with an apostrophe after the key.
    EXPECT_EQ(row->SourceLabel()->text(), kKey + QStringLiteral("'"));
    entries = RunMenu(*row);
    EXPECT_TRUE(entries[1].checked);

    // "Delete" of a selected row unselects it first; the row stays for its owner to remove.
    row->SetSelected(true);
    // The spies start after SetSelected, so that a signal from selecting the row is not counted
    // with those of the deletion.
    QSignalSpy select(row.get(), &FrameDataSource::FireSelectPlot);
    QSignalSpy removed(row.get(), &FrameDataSource::FireDeleteDataSource);
    RunMenu(*row, QStringLiteral("Delete"));
    ASSERT_EQ(select.count(), 1);
    EXPECT_FALSE(select.at(0).at(4).toBool());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(2).toString(), kKey);
}

TEST_F(ScopeCurveFixture, ColorDialogChangesRowAndCurveUnlessCancelled)
{
    ModalAnswerer answerer;
    QSignalSpy changed(row.get(), &FrameDataSource::FireChangeColor);
    QSignalSpy display(row.get(), &FrameDataSource::FireDisplayChanged);
    // Set before the dialog opens, since OnChangeColor waits for it to close.
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    row->OnChangeColor();
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records()[0].title, QStringLiteral("Change plot color"));
    // Cancelling sends no signal and leaves the row blue, which the second opening below relies
    // on.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(row->Color(), QColor(Qt::blue));

    // Runs while the dialog is open. A failed assertion leaves just this function, not the test.
    answerer.AnswerWith([](QDialog* dialog) {
        auto* colors = qobject_cast<QColorDialog*>(dialog);
        ASSERT_NE(colors, nullptr);
        EXPECT_EQ(colors->currentColor(), QColor(Qt::blue));  // opens on the label's colour
        colors->setCurrentColor(QColor(200, 100, 0));
        colors->accept();
    });
    row->OnChangeColor();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(row->Color(), QColor(200, 100, 0));
    EXPECT_EQ(row->SourceLabel()->palette().color(QPalette::Inactive, QPalette::WindowText),
              QColor(200, 100, 0));
    // The new colour has to reach the label, the pen of the plotted curve and the display signal,
    // whose argument 4 carries it.
    EXPECT_EQ(curve->curve->pen().color(), QColor(200, 100, 0));
    ASSERT_EQ(display.count(), 1);
    EXPECT_EQ(display.at(0).at(4).value<QColor>(), QColor(200, 100, 0));
}

}  // namespace

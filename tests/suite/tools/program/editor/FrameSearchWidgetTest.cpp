// The find and replace bar: what its keys and buttons ask of the current document.

#include "tools/program/editor/FrameSearch.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The spies are attached as members, after the bar they watch, so they record from the start of
// each test. The application is declared first because the bar is a widget and needs it.
class FrameSearchWidgetTest : public ::testing::Test
{
protected:
    template <typename T>
    T* Child(const char* name)
    {
        T* child = bar.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QApplication* app = EnsureWidgetApplication();
    FrameSearch bar;
    QSignalSpy finds{&bar, &FrameSearch::FireFind};
    QSignalSpy replaces{&bar, &FrameSearch::FireReplace};
};

TEST_F(FrameSearchWidgetTest, AFindWhileHiddenOnlyShowsTheBarWithTheText)
{
    bar.OnFindNext(QStringLiteral("SP"));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(Child<QLineEdit>("EditFind")->text(), QStringLiteral("SP"));
    // The text is selected as a whole, so typing at once replaces it.
    EXPECT_EQ(Child<QLineEdit>("EditFind")->selectedText(), QStringLiteral("SP"));
    EXPECT_EQ(finds.count(), 0);
    // Now that the bar is visible, the call searches for what the edit holds and disregards its
    // argument.
    bar.OnFindNext(QStringLiteral("ignored"));
    ASSERT_EQ(finds.count(), 1);
    // The arguments are the text, the forward flag and the two check box options.
    EXPECT_EQ(finds[0], (QList<QVariant>{QStringLiteral("SP"), true, false, false}));
}

TEST_F(FrameSearchWidgetTest, KeysAndButtonsCarryTheOptions)
{
    bar.OnShowSearch(QStringLiteral("JP"));
    Child<QCheckBox>("CheckCase")->setChecked(true);
    Child<QCheckBox>("CheckWholeWord")->setChecked(true);
    Child<QLineEdit>("EditReplace")->setText(QStringLiteral("JS"));
    QLineEdit* find = Child<QLineEdit>("EditFind");
    // With the focus in the find edit, Ctrl+F3 searches backwards and Return forwards. Adding
    // Shift asks for nothing, which is why the count below is 2 after three key presses.
    QTest::keyClick(find, Qt::Key_F3, Qt::ControlModifier);
    QTest::keyClick(find, Qt::Key_Return);
    QTest::keyClick(find, Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);  // nothing
    ASSERT_EQ(finds.count(), 2);
    EXPECT_EQ(finds[0], (QList<QVariant>{QStringLiteral("JP"), false, true, true}));
    EXPECT_EQ(finds[1], (QList<QVariant>{QStringLiteral("JP"), true, true, true}));

    Child<QToolButton>("ToolReplacePrev")->click();
    QTest::keyClick(Child<QLineEdit>("EditReplace"), Qt::Key_Return);
    ASSERT_EQ(replaces.count(), 2);
    // A replace carries the new text first and the searched text second, followed by the same
    // three flags as a find.
    EXPECT_EQ(replaces[0],
              (QList<QVariant>{QStringLiteral("JS"), QStringLiteral("JP"), false, true, true}));
    EXPECT_EQ(replaces[1][2].toBool(), true);
}

TEST_F(FrameSearchWidgetTest, CtrlHInAnEditTurnsToReplacingAndCloseHidesOnce)
{
    bar.OnShowSearch(QStringLiteral("x"));
    Child<QLineEdit>("EditReplace")->setText(QStringLiteral("y"));
    // Ctrl+H must leave the searched text alone and select the replacement, ready to be overtyped.
    QTest::keyClick(Child<QLineEdit>("EditFind"), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(Child<QLineEdit>("EditFind")->text(), QStringLiteral("x"));
    EXPECT_EQ(Child<QLineEdit>("EditReplace")->selectedText(), QStringLiteral("y"));

    QSignalSpy closes(&bar, &FrameSearch::FireClose);
    Child<QToolButton>("ToolClose")->click();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_FALSE(bar.isVisible());
}

}  // namespace

// Routine skeletons, find with one wrap, and replace.

#include "tools/program/editor/FrameEditor.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Drives a single FrameEditor directly, without the editor window around it, and checks its text,
// selection and cursor line after each call. The tests cover the ending chosen for each routine
// name, where a skeleton is inserted or an existing label is jumped to, and how find and replace
// move through the text. Find and replace carry state from one call to the next through the
// cursor, so the order of calls within a test matters.
class RoutineFindWidgetTest : public ::testing::Test
{
protected:
    QString Selected() const { return editor.TextEdit()->textCursor().selectedText(); }
    int CursorLine() const { return editor.TextEdit()->textCursor().blockNumber(); }

    // Members are built in the order they are declared, so the application exists before the
    // editor creates its text widget.
    QApplication* app = EnsureWidgetApplication();
    ModalAnswerer answerer;
    FrameEditor editor{CVxrInfo::NewDocument(QStringLiteral("Edit0"))};
};

TEST_F(RoutineFindWidgetTest, EachRoutineEndsAsItsKindRequires)
{
    // #MINE is a name without an ending of its own and gets the plain EN.
    const std::pair<const char*, const char*> rows[] = {
        {"#AMPERR", "RE 1\n"},   {"#AUTOERR", "EN\n"}, {"#AUTO", "EN\n"},     {"#CMDERR", "EN 1\n"},
        {"#COMINT", "EN 1,1\n"}, {"#ININT", "RI\n"},   {"#LIMSWI", "RE 1\n"}, {"#MCTIME", "EN 1\n"},
        {"#POSERR", "RE\n"},     {"#SERERR", "RE\n"},  {"#TCPERR", "RE\n"},   {"#MINE", "EN\n"},
        {"#auto", "EN\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FrameEditor::RoutineEnding(QLatin1String(row.first)), QLatin1String(row.second))
            << row.first;
}

TEST_F(RoutineFindWidgetTest, ASkeletonStartsOnItsOwnLineWithTheCursorAboveTheEnding)
{
    // There is no line break at the end, so the insertion has to add one before the label.
    editor.SetText(QStringLiteral("x=1"));
    editor.OnInsertVxrRoutine(QStringLiteral("#POSERR"));
    EXPECT_EQ(editor.GetText(), QStringLiteral("x=1\n#POSERR\n  ' Enter code here\n\nRE\n"));
    EXPECT_EQ(CursorLine(), 3);
    EXPECT_TRUE(editor.TextEdit()->textCursor().block().text().isEmpty());
}

TEST_F(RoutineFindWidgetTest, APresentLabelIsJumpedToButOneAfterASemicolonIsNot)
{
    editor.SetText(QStringLiteral("#AUTO\nEN\nx=1;#TCPERR\n"));
    editor.RefreshLabels();
    editor.TextEdit()->moveCursor(QTextCursor::End);
    editor.OnInsertVxrRoutine(QStringLiteral("#AUTO"));
    EXPECT_EQ(CursorLine(), 0);
    EXPECT_EQ(editor.GetText(), QStringLiteral("#AUTO\nEN\nx=1;#TCPERR\n"));
    editor.OnInsertVxrRoutine(QStringLiteral("#TCPERR"));
    EXPECT_EQ(editor.GetText(),
              QStringLiteral("#AUTO\nEN\nx=1;#TCPERR\n\n#TCPERR\n  ' Enter code here\n\nRE\n"));
}

TEST_F(RoutineFindWidgetTest, FindWrapsOnceThenWarnsAndKeepsTheCursor)
{
    editor.SetText(QStringLiteral("SP 1\nJP #A\nSP 2"));
    // The second argument is the direction, false meaning backward, and the third makes the case
    // count.
    editor.OnFind(QStringLiteral("SP"), false, true, false);  // at the start: wraps to the end
    EXPECT_EQ(Selected(), QStringLiteral("SP"));
    EXPECT_EQ(CursorLine(), 2);
    // With the case ignored, "sp" matches SP.
    editor.OnFind(QStringLiteral("sp"), true, false, false);  // from line 2 forward: wraps to 0
    EXPECT_EQ(CursorLine(), 0);

    const QTextCursor before = editor.TextEdit()->textCursor();
    // The answer is queued first because the message box blocks inside OnFind until it is closed.
    answerer.AnswerWithButton(QStringLiteral("OK"));
    // Now the case counts and no lower-case sp exists, so even the wrapped search fails.
    editor.OnFind(QStringLiteral("sp"), true, true, false);
    EXPECT_EQ(editor.TextEdit()->textCursor(), before);
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records()[0].title, QStringLiteral("Find and Replace"));
    EXPECT_EQ(answerer.Records()[0].text, QStringLiteral("Search string \"sp\" not found!"));
}

TEST_F(RoutineFindWidgetTest, ReplaceNeedsASelectionAndAReplacement)
{
    editor.SetText(QStringLiteral("SP 1\nSP 2\nSP 3"));
    // The replacement comes before the search text. Nothing is selected yet, so this call only
    // selects the first SP.
    editor.OnReplace(QStringLiteral("AC"), QStringLiteral("SP"), true, true, false);
    EXPECT_EQ(editor.GetText(), QStringLiteral("SP 1\nSP 2\nSP 3"));  // only found
    EXPECT_EQ(CursorLine(), 0);
    editor.OnReplace(QStringLiteral("AC"), QStringLiteral("SP"), true, true, false);
    EXPECT_EQ(editor.GetText(), QStringLiteral("AC 1\nSP 2\nSP 3"));
    EXPECT_EQ(CursorLine(), 1);
    editor.OnReplace(QString(), QStringLiteral("SP"), true, true, false);
    EXPECT_EQ(editor.GetText(), QStringLiteral("AC 1\nSP 2\nSP 3"));
    EXPECT_EQ(CursorLine(), 2);
}

}  // namespace

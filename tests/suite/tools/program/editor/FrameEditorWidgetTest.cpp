// The program text widget: keys, cursor report, labels, go-to-line, change reports and the
// highlight ranges with their batched repaint.

#include "tools/program/editor/CLineBar.h"
#include "tools/program/editor/FrameEditor.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Tests one FrameEditor on its own by playing both of its partners: the user, through key events
// and cursor edits, and the highlighter, by calling its colour slots directly. Edits come out as
// FireContentModified, one signal per line, and colours come back through OnHighlightDoc and
// OnClearHighlight. OnRehighlight starts a pass in which colours are held back, and OnHighlighDone
// ends it and puts them on the layout. RepaintsPerLine tells which of the two modes the frame is
// in. Many tests call OnHighlighDone right after SetText to leave the batch mode before they
// measure anything.
class FrameEditorWidgetTest : public ::testing::Test
{
protected:
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString& text = QString())
    {
        // The event goes straight to the text widget, so the test needs neither focus nor a
        // visible window.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(editor.TextEdit(), &event);
        QCoreApplication::processEvents();  // the frame posts what it passes on
    }
    // The colours are kept as extra formats on the block's layout and not in the document's text,
    // which is why colouring leaves the document unmodified and adds no undo step.
    QVector<QTextLayout::FormatRange> Formats(int line)
    {
        return editor.TextEdit()->document()->findBlockByNumber(line).layout()->formats();
    }

    QApplication* app = EnsureWidgetApplication();  // before any widget
    FrameEditor editor{CVxrInfo(QString(), QStringLiteral("a.vxr"), QStringLiteral("/p"))};
};

TEST_F(FrameEditorWidgetTest, KeysInsertBlanksPlainLineBreaksAndSingleDeletions)
{
    editor.SetText(QStringLiteral("ab"));
    editor.TextEdit()->moveCursor(QTextCursor::End);
    // Tab puts in two blanks here, not a tab character.
    Press(Qt::Key_Tab);
    EXPECT_EQ(editor.GetText(), QStringLiteral("ab  "));
    // Shift+Tab and Ctrl+Tab must leave the text alone, so the expected text is the same as
    // before.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(editor.GetText(), QStringLiteral("ab  "));
    // By default, QTextEdit inserts a line separator for Shift+Return. GetText could hide that as
    // an ordinary line break, so the raw text is searched for the separator too.
    Press(Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
    EXPECT_EQ(editor.GetText(), QStringLiteral("ab  \n"));
    EXPECT_FALSE(editor.TextEdit()->document()->toRawText().contains(QChar::LineSeparator));
    // With Ctrl, Qt would delete a whole word. Here each press takes one character: first the line
    // break, then one of the two blanks.
    Press(Qt::Key_Backspace, Qt::ControlModifier);
    Press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(editor.GetText(), QStringLiteral("ab "));
    editor.TextEdit()->moveCursor(QTextCursor::Start);
    // The same holds forwards: only the "a" goes, not the whole word.
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(editor.GetText(), QStringLiteral("b "));
}

TEST_F(FrameEditorWidgetTest, FindKeysCarryTheSelection)
{
    QSignalSpy next(&editor, &FrameEditor::FireFindNext);
    QSignalSpy previous(&editor, &FrameEditor::FireFindPrev);
    QSignalSpy find(&editor, &FrameEditor::FireShowFindReplace);
    QSignalSpy replace(&editor, &FrameEditor::FireShowReplace);
    editor.SetText(QStringLiteral("JP #LOOP"));
    Press(Qt::Key_F3);
    ASSERT_EQ(next.count(), 1);
    // Without a selection the signal still comes, with an empty text.
    EXPECT_EQ(next[0][0].toString(), QString());
    editor.TextEdit()->selectAll();
    Press(Qt::Key_F3, Qt::ControlModifier);
    Press(Qt::Key_F, Qt::ControlModifier);
    Press(Qt::Key_H, Qt::ControlModifier);
    ASSERT_EQ(previous.count(), 1);
    // Ctrl+F3 searches backwards and hands over the selected text as the term to find.
    EXPECT_EQ(previous[0][0].toString(), QStringLiteral("JP #LOOP"));
    EXPECT_EQ(find.count(), 1);
    EXPECT_EQ(replace.count(), 1);
    Press(Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(next.count() + previous.count(), 2);  // passed on to the text unchanged
}

TEST_F(FrameEditorWidgetTest, CursorColumnCountsATabAsTheTabSize)
{
    ToolSettings preferences;
    preferences.TabSize = 2;
    editor.SetPreferences(preferences);
    editor.SetText(QStringLiteral("x\n\tab"));
    QSignalSpy moved(&editor, &FrameEditor::FireCursorMoved);
    QTextCursor cursor(editor.TextEdit()->document()->findBlockByNumber(1));
    // Two characters into "\tab" is behind the tab and the "a". The signal counts the tab as two
    // columns and the letter as one, which makes 3, while GetCursorPosition counts characters and
    // gives 2.
    cursor.setPosition(cursor.position() + 2);
    editor.TextEdit()->setTextCursor(cursor);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last()[0].toInt(), 1);
    EXPECT_EQ(moved.last()[1].toInt(), 3);
    int line = -1, column = -1;
    editor.GetCursorPosition(line, column);
    EXPECT_EQ(column, 2);
}

TEST_F(FrameEditorWidgetTest, LabelsFromLineStartsAndAfterSemicolonsSortedByText)
{
    // Three of the five count. #ABCDEFGHI is cut to seven characters after the #. "x=1; #A" has a
    // blank after the semicolon and "  #IN" has blanks before the #, so neither is taken as a
    // label.
    editor.SetText(QStringLiteral("#LOOP\nx=1;#NEXT\n#ABCDEFGHI\nx=1; #A\n  #IN"));
    editor.RefreshLabels();
    QComboBox* combo = editor.LabelCombo();
    QStringList texts;
    QList<int> lines;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
        lines << combo->itemData(i).toInt();
    }
    // A label behind a semicolon keeps it in its text, and ';' sorts after '#', so ;#NEXT comes
    // last.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("#ABCDEFG"), QStringLiteral("#LOOP"),
                                  QStringLiteral(";#NEXT")}));
    // Each entry carries its own line number, since sorting by text breaks the order of the lines.
    EXPECT_EQ(lines, (QList<int>{2, 0, 1}));
    EXPECT_EQ(combo->currentIndex(), 0);

    combo->setCurrentIndex(1);  // jumps to #LOOP's line
    EXPECT_EQ(editor.TextEdit()->textCursor().blockNumber(), 0);
    editor.RefreshLabels();
    // Refreshing fills the list again but must not lose the chosen label.
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(FrameEditorWidgetTest, GoToLineStopsAtTheLastLine)
{
    editor.SetText(QStringLiteral("a\nb\nc"));
    // Lines count from zero, so 2 is the last of the three; 99 stops there instead of being
    // ignored.
    for (const auto& row : {std::pair<int, int>{0, 0}, {1, 1}, {99, 2}}) {
        editor.LineSpin()->setValue(row.first);
        QTest::mouseClick(editor.findChild<QToolButton*>(QStringLiteral("ToolMoveToLine")),
                          Qt::LeftButton);
        EXPECT_EQ(editor.TextEdit()->textCursor().blockNumber(), row.second) << row.first;
    }
}

TEST_F(FrameEditorWidgetTest, SetTextLeavesNoUndoAndNoModification)
{
    // Typing first gives the document an undo step and a modified state, so the checks below show
    // that SetText clears both.
    editor.TextEdit()->insertPlainText(QStringLiteral("typed"));
    // QTextEdit's plain text turns a no-break space into a blank; GetText has to return the
    // character that was loaded.
    editor.SetText(QStringLiteral("loaded\xA0"));
    EXPECT_FALSE(editor.TextEdit()->document()->isUndoAvailable());
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(editor.TextEdit()->textCursor().position(), 0);
    EXPECT_EQ(editor.GetText(), QStringLiteral("loaded") + QChar(0xA0));
}

TEST_F(FrameEditorWidgetTest, EditsReportEachTouchedLineAndLongOnesSwitchToBatch)
{
    editor.SetText(QStringLiteral("l0\nl1\nl2\nl3"));
    // Ends the pass, so that the edit below starts in the per-line mode.
    editor.OnHighlighDone();
    ASSERT_TRUE(editor.RepaintsPerLine());
    QSignalSpy lines(&editor, qOverload<QWidget*, int, QString>(&FrameEditor::FireContentModified));
    QTextCursor cursor(editor.TextEdit()->document()->findBlockByNumber(1));
    cursor.insertText(QStringLiteral("x\ny"));
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lines[0][1].toInt(), 1);
    EXPECT_EQ(lines[0][2].toString(), QStringLiteral("x"));
    EXPECT_EQ(lines[1][2].toString(), QStringLiteral("yl1"));
    EXPECT_TRUE(editor.RepaintsPerLine());

    lines.clear();
    editor.OnRehighlight();
    // The document now has five lines, and a rehighlight reports every one of them and switches to
    // the batch mode.
    EXPECT_EQ(lines.count(), 5);
    EXPECT_FALSE(editor.RepaintsPerLine());
}

TEST_F(FrameEditorWidgetTest, HighlightRangesApplyToValidLinesOnly)
{
    editor.SetText(QStringLiteral("0\n1\n2\nJP #LOOP\n4"));
    editor.OnHighlighDone();  // colours go on line by line from here
    QTextCharFormat red;
    red.setForeground(Qt::red);
    // The numbers are the line, the first and the last character; a last of -1 means the end of
    // the line. "JP #LOOP" has 8 characters, so from 2 on there are 6.
    editor.OnHighlightDoc(&red, 3, 2, -1);
    ASSERT_EQ(Formats(3).size(), 1);
    EXPECT_EQ(Formats(3)[0].start, 2);
    EXPECT_EQ(Formats(3)[0].length, 6);
    EXPECT_EQ(Formats(3)[0].format.foreground().color(), QColor(Qt::red));
    // The last character is included: 0 to 1 covers two. The new range is added to the one already
    // there.
    editor.OnHighlightDoc(&red, 3, 0, 1);
    EXPECT_EQ(Formats(3).size(), 2);
    EXPECT_EQ(Formats(3)[1].length, 2);
    // A first character of -1 takes all ranges off the line.
    editor.OnHighlightDoc(&red, 3, -1, -1);
    EXPECT_TRUE(Formats(3).isEmpty());

    editor.OnHighlightDoc(&red, 5, 0, 1);
    editor.OnHighlightDoc(&red, -1, 0, 1);
    editor.OnHighlightDoc(nullptr, 2, 0, 1);
    editor.OnClearHighlight(7);
    EXPECT_TRUE(Formats(2).isEmpty());
    EXPECT_FALSE(editor.IsModified());
}

// While a long pass is coloured, an edit reports its own lines only, and the colours already
// sent follow their lines: they reach the layout together when the pass ends.
TEST_F(FrameEditorWidgetTest, ABatchKeepsItsColoursUntilThePassEndsAndMovesThemWithEdits)
{
    QStringList program;
    for (int i = 0; i < 200; ++i)
        program << QStringLiteral("x%1=1").arg(i);
    editor.SetText(program.join(QLatin1Char('\n')));
    editor.OnRehighlight();
    ASSERT_FALSE(editor.RepaintsPerLine());
    QTextCharFormat blue;
    blue.setForeground(Qt::blue);
    // Each line is cleared before it is coloured, and both calls are held back until the pass
    // ends.
    for (int line = 100; line < 150; ++line) {
        editor.OnClearHighlight(line);
        editor.OnHighlightDoc(&blue, line, 0, 1);
    }
    EXPECT_TRUE(Formats(120).isEmpty());  // not on the layout before the pass ends

    // A line typed in above them: only that line goes to the highlighter.
    QSignalSpy lines(&editor, qOverload<QWidget*, int, QString>(&FrameEditor::FireContentModified));
    QTextCursor cursor(editor.TextEdit()->document()->findBlockByNumber(10));
    cursor.insertText(QStringLiteral("new\n"));
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lines[0][1].toInt(), 10);
    EXPECT_EQ(lines[1][1].toInt(), 11);
    // An edit inside the coloured lines drops that line's colours (they come again).
    cursor = QTextCursor(editor.TextEdit()->document()->findBlockByNumber(131));
    cursor.insertText(QStringLiteral("y"));

    editor.OnHighlighDone();
    EXPECT_TRUE(editor.RepaintsPerLine());
    EXPECT_TRUE(Formats(100).isEmpty());  // now "x99=1"
    // 101 and 150 are the two ends of the moved range; 100 and 151 just outside it must stay
    // without colour.
    for (int line : {101, 120, 130, 150}) {
        ASSERT_EQ(Formats(line).size(), 1) << line;
        EXPECT_EQ(Formats(line)[0].format.foreground().color(), QColor(Qt::blue));
    }
    EXPECT_TRUE(Formats(131).isEmpty());
    EXPECT_TRUE(Formats(151).isEmpty());
}

// A long program's colours go on in slices, one per turn of the event loop, so the window keeps
// answering; what still waits follows edits, and new text starts a pass of its own.
TEST_F(FrameEditorWidgetTest, ALongPassPutsItsColoursOnInSlicesThatFollowEdits)
{
    constexpr int kSlice = FrameEditor::kColourSliceLines;
    // Two and a half slices, so the pass needs three turns and the last one is only partly filled.
    constexpr int kLines = 2 * kSlice + kSlice / 2;
    QStringList program;
    for (int i = 0; i < kLines; ++i)
        program << QStringLiteral("x%1=1").arg(i);
    editor.SetText(program.join(QLatin1Char('\n')));
    editor.OnRehighlight();
    QTextCharFormat blue;
    blue.setForeground(Qt::blue);
    for (int line = 0; line < kLines; ++line) {
        editor.OnClearHighlight(line);
        editor.OnHighlightDoc(&blue, line, 0, 1);
    }
    // Created after the colours are sent, so it counts only the updates made when they are put on
    // the layout.
    QSignalSpy updates(editor.TextEdit()->document()->documentLayout(),
                       &QAbstractTextDocumentLayout::update);
    editor.OnHighlighDone();
    EXPECT_EQ(updates.count(), 1);  // the first slice at once
    EXPECT_EQ(Formats(0).size(), 1);
    EXPECT_EQ(Formats(kSlice - 1).size(), 1);
    EXPECT_TRUE(Formats(kSlice).isEmpty());
    // The frame stays in the batch mode until the last slice is on, not just until the highlighter
    // is done.
    EXPECT_FALSE(editor.RepaintsPerLine());

    // A line typed in at the top: the waiting colours move down with their lines.
    QTextCursor cursor(editor.TextEdit()->document()->findBlockByNumber(0));
    cursor.insertText(QStringLiteral("new\n"));
    // The remaining slices need turns of the event loop, and the return to per-line mode shows
    // that the last one is on.
    ASSERT_TRUE(WaitWithEvents([&] { return editor.RepaintsPerLine(); }));
    EXPECT_GE(updates.count(), 3);
    // With one line added on top, kSlice + 1 is the first line that was still waiting and kLines
    // is the last line of the program.
    for (int line : {kSlice + 1, 2 * kSlice, kLines}) {
        ASSERT_EQ(Formats(line).size(), 1) << line;
        EXPECT_EQ(Formats(line)[0].format.foreground().color(), QColor(Qt::blue));
    }

    // New text while slices wait: they are dropped and the new pass keeps the batch.
    for (int line = 0; line < kLines; ++line)
        editor.OnClearHighlight(line);  // per line now: each clears at once
    editor.OnRehighlight();
    for (int line = 0; line < kLines; ++line)
        editor.OnHighlightDoc(&blue, line, 0, 1);
    editor.OnHighlighDone();
    // The first slice of the old pass is on by now and the others still wait; the new text has to
    // discard them.
    editor.SetText(QStringLiteral("fresh"));
    editor.OnRehighlight();
    // These turns would let a slice left over from the old text run. It must neither colour the
    // new line nor end the new pass.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor.RepaintsPerLine());
    EXPECT_TRUE(Formats(0).isEmpty());
}

TEST_F(FrameEditorWidgetTest, ABigPasteRepaintsOnlyWhenThePassEnds)
{
    editor.SetText(QStringLiteral("start"));
    editor.OnHighlighDone();
    QStringList pasted;
    for (int i = 0; i < 30; ++i)
        pasted << QStringLiteral("x=%1").arg(i);
    editor.TextEdit()->moveCursor(QTextCursor::End);
    editor.TextEdit()->insertPlainText(QLatin1Char('\n') + pasted.join(QLatin1Char('\n')));
    EXPECT_FALSE(editor.RepaintsPerLine());

    QSignalSpy updates(editor.TextEdit()->document()->documentLayout(),
                       &QAbstractTextDocumentLayout::update);
    QTextCharFormat blue;
    blue.setForeground(Qt::blue);
    // From 0 to 0 is one character per line.
    for (int line = 1; line <= 30; ++line)
        editor.OnHighlightDoc(&blue, line, 0, 0);
    EXPECT_EQ(updates.count(), 0);
    editor.OnHighlighDone();
    // All 30 lines fit in one slice, so they cost a single update and the pass ends at once.
    EXPECT_EQ(updates.count(), 1);
    EXPECT_TRUE(editor.RepaintsPerLine());
    // Back in the per-line mode, a single colour is drawn straight away and adds one update of its
    // own.
    editor.OnHighlightDoc(&blue, 3, 1, 1);
    EXPECT_EQ(updates.count(), 2);
}

TEST_F(FrameEditorWidgetTest, LineBarStartsAtZero)
{
    editor.SetText(QStringLiteral("a\nb"));
    editor.resize(300, 200);
    editor.show();
    // The bar keeps room for four digits even when the program has only two lines.
    EXPECT_GE(editor.LineBar()->width(),
              editor.LineBar()->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    QImage picture(editor.LineBar()->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled with white first; otherwise leftover
    // dark ones could pass for ink.
    picture.fill(Qt::white);
    editor.LineBar()->render(&picture);
    // The first number sits in the top row of text: some dark pixel in the bar's first line.
    bool inked = false;
    const int lineHeight = editor.LineBar()->fontMetrics().height();
    for (int y = 0; y < lineHeight && !inked; ++y)
        for (int x = 0; x < picture.width() && !inked; ++x)
            inked = qGray(picture.pixel(x, y)) < 128;
    EXPECT_TRUE(inked);
}

}  // namespace

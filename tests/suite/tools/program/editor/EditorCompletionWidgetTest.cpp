// The Editor's side of completion: offers of the shared engine inserted at the cursor of a real
// document, the pop-up's keys, labels from the document and help for a recognised command.

#include "tools/program/editor/FrameEditor.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// The pattern serves as nearly all of the entry's texts, so a test can tell from it what to
// expect: "BA" is offered as "BA - d", and "WT" reports the help page "ref-WT".
CommandEntry Entry(int type, const char* pattern, const char* append)
{
    const QString text = QLatin1String(pattern);
    return CommandEntry(type, text, text, QStringLiteral("d"), text, QLatin1String(append),
                        QString(), QString(), text, QStringLiteral("ref-") + text, QString(), true,
                        true, true, 0, 0, QString());
}

// A small command set in place of the shipped one, so that the offers are known exactly: "B"
// matches BA and BG and nothing else.
CommandNameSet Names()
{
    CommandNameSet names;
    // make_pair turns the literals into plain pointers, which gives all pairs one type, as the
    // braced list requires.
    for (const auto& op :
         {std::make_pair("BA", ""), std::make_pair("BG", "xe"), std::make_pair("SP", "xs"),
          std::make_pair("WT", "c"), std::make_pair("JP", "f")})
        names.operators.append(Entry(CommandTypeOperator, op.first, op.second));
    for (const char* keyword : {"IF", "EN"})
        names.keywords.append(Entry(CommandTypeKeyword, keyword, ""));
    return names;
}

// The editor is shown for real and driven by key events. Type sends characters to the text,
// KeyToPopup sends keys to the open menu, and Line, Column and Offers read back what became of
// them.
class EditorCompletionWidgetTest : public ::testing::Test
{
protected:
    EditorCompletionWidgetTest()
    {
        ControllerInfo controller;
        controller.name = QStringLiteral("Bench");
        controller.maxAxis = 4;
        // The controller's name comes back as the first argument of FireLoadHelp, and the names
        // are what the completion offers.
        editor.SetDeviceInfo(controller, Names());
        editor.resize(400, 300);
        editor.show();
    }

    // Types text at the end of the last line, one character at a time, as the user would.
    void Type(const QString& text)
    {
        for (const QChar c : text) {
            // The key code is 0 and only the text is set, which is enough for a character to be
            // inserted. It lands at the text cursor, so a test that wants another place moves the
            // cursor first. Events run after each character, because the pop-up has to follow the
            // typing step by step.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor.TextEdit(), &key);
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    // Reads the menu's entries whether it is visible or not; a closed pop-up can still hold its
    // last offers.
    QStringList Offers() const
    {
        QStringList offers;
        for (QAction* action : editor.PopupMenu()->actions())
            offers << action->text();
        return offers;
    }
    QString Line() const { return editor.TextEdit()->textCursor().block().text(); }
    int Column() const { return editor.TextEdit()->textCursor().positionInBlock(); }
    // The open menu gets the key, not the text, as it would with a real keyboard. Events run
    // twice, so that work queued while handling the key is done before a test looks at the text.
    void KeyToPopup(int key, const QString& text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor.PopupMenu(), &event);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QApplication* app = EnsureWidgetApplication();
    FrameEditor editor{CVxrInfo::NewDocument(QStringLiteral("Edit0"))};
};

TEST_F(EditorCompletionWidgetTest, AChosenEntryIsInsertedAtTheCursorAndTheCursorMovesBack)
{
    editor.SetText(QStringLiteral("x=1\nlast"));
    editor.TextEdit()->moveCursor(QTextCursor::Start);
    // Leaves the cursor behind "x=1", in the middle of the document, so that an insertion at the
    // document's end would show up in "last".
    editor.TextEdit()->moveCursor(QTextCursor::EndOfLine);
    Type(QStringLiteral(";SP"));
    ASSERT_TRUE(editor.PopupMenu()->isVisible());
    ASSERT_FALSE(Offers().isEmpty());
    KeyToPopup(Qt::Key_Tab);  // takes the first entry
    EXPECT_TRUE(Line().startsWith(QStringLiteral("x=1;SP")));
    // "x=1;SP" has 6 characters; more means that the chosen entry added something behind the
    // command.
    EXPECT_GT(Line().size(), 6);
    EXPECT_EQ(editor.TextEdit()->document()->lastBlock().text(), QStringLiteral("last"));
    EXPECT_LT(Column(), Line().size());  // "SPX= " leaves the cursor before the value
}

TEST_F(EditorCompletionWidgetTest, ACharacterReplacesItsOwnStartWhenChosen)
{
    editor.SetText(QString());
    Type(QStringLiteral("B"));
    ASSERT_EQ(Offers(), (QStringList{QStringLiteral("BA - d"), QStringLiteral("BG - d")}));
    KeyToPopup(Qt::Key_Down);
    editor.PopupMenu()->actions().at(1)->trigger();
    QApplication::processEvents();
    // The typed "B" is replaced, not kept: inserting the entry behind it would give "BBG".
    EXPECT_EQ(Line(), QStringLiteral("BG"));
}

TEST_F(EditorCompletionWidgetTest, BracketsComeAtOnceEvenWithThePopupOff)
{
    editor.OnVxrPopHelpEnable(false);
    editor.SetText(QString());
    QSignalSpy help(&editor, &FrameEditor::FireLoadHelp);
    Type(QStringLiteral("WT"));
    EXPECT_EQ(Line(), QStringLiteral("WT ( )"));
    // In "WT ( )" column 5 lies just before the closing bracket, where the value is to be typed.
    // Switching the pop-up off stops neither this insertion nor the help signal.
    EXPECT_EQ(Column(), 5);
    EXPECT_FALSE(editor.PopupMenu()->isVisible());
    ASSERT_FALSE(help.isEmpty());
    EXPECT_EQ(help[0], (QList<QVariant>{QStringLiteral("Bench"), QStringLiteral("WT"),
                                        QStringLiteral("ref-WT")}));
}

TEST_F(EditorCompletionWidgetTest, LabelsComeFromTheDocumentAndACompleteOneOffersNothing)
{
    editor.SetText(QStringLiteral("#LOOP\n#LOW\n"));
    // Collects the labels now, so the offers do not depend on when the editor would do it by
    // itself. The text ends with a line end, so the typing starts on an empty line.
    editor.RefreshLabels();
    editor.TextEdit()->moveCursor(QTextCursor::End);
    Type(QStringLiteral("JP #LO"));
    EXPECT_EQ(Offers(), (QStringList{QStringLiteral("#LOOP"), QStringLiteral("#LOW")}));
    KeyToPopup(Qt::Key_Tab);
    EXPECT_EQ(Line(), QStringLiteral("JP #LOOP"));

    EXPECT_TRUE(Offers().contains(QStringLiteral("#LOW")));  // nothing new for "#LOOP"
    EXPECT_FALSE(editor.PopupMenu()->isVisible());
}

TEST_F(EditorCompletionWidgetTest, ABlankClosesThePopupAndReachesTheText)
{
    editor.SetText(QString());
    Type(QStringLiteral("B"));
    ASSERT_TRUE(editor.PopupMenu()->isVisible());
    // The menu has the keyboard while it is open, so it must pass the blank on; otherwise the
    // user's character would be lost.
    KeyToPopup(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(editor.PopupMenu()->isVisible());
    EXPECT_EQ(Line(), QStringLiteral("B "));
}

}  // namespace

// The document-move text: written byte for byte, read by the receiving manager, and the check
// that lets the sending window drop its copy.

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/DocumentMoveText.h"
#include "tools/program/editor/FrameEditor.h"

#include "framework/CToolEvent.h"
#include "framework/ToolLink.h"
#include "settings/ProfileFolders.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Both managers use the same profile, under which the receiver's last opened program is looked up
// later.
const QString kProfile = QStringLiteral("Lab");

// Takes its own copy, because AppendToolLink changes the string it is given. A move text without
// this link has no target and does not count as complete.
QString Linked(QString text)
{
    AppendToolLink(text, 1, 3, 1, 4);
    return text;
}

// Two managers with their own tab widgets play the sending and the receiving window in one
// process. A test opens documents in the sender, takes the text of a tab with MoveText, adds the
// link with Linked and hands it to the receiver's OnEditorEvent, which is the whole path of a
// document move.
class DocumentMoveWidgetTest : public ::testing::Test
{
protected:
    DocumentMoveWidgetTest()
    {
        sender.SetProfile(kProfile);
        receiver.SetProfile(kProfile);
    }
    // Puts a file with exactly these bytes into the sandbox and returns its description. The QFile
    // is closed when the function returns, so the content is on disk before a caller opens it.
    // EXPECT is used since an ASSERT cannot stand in a function that returns a value.
    CVxrInfo Saved(const QString& name, const QByteArray& bytes)
    {
        QFile file(sandbox.Root() + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return CVxrInfo(QString(), name, sandbox.Root());
    }

    QApplication* app = EnsureWidgetApplication();
    ProfileSandbox sandbox;
    // Each tab widget is declared before the manager that gets its address, so it is built earlier
    // and destroyed later than that manager.
    CEditorTabWidget senderTabs;
    CEditorManager sender{&senderTabs};
    CEditorTabWidget receiverTabs;
    CEditorManager receiver{&receiverTabs};
};

TEST_F(DocumentMoveWidgetTest, TheTextIsWrittenByteForByte)
{
    sender.OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit0")),
                                QStringLiteral("a<b>&c\n\tEN"));
    // The file has a carriage return, yet the expected content is "SP 5" with a plain line feed:
    // the text carries the document as the editor holds it, not the bytes of the file.
    const CVxrInfo saved = Saved(QStringLiteral("x&y.vxr"), "SP 5\r\n");
    sender.OpenDocument(saved);
    // textCursor returns a copy, so the moved cursor has to be set again. Position 3 lies in the
    // first line and is written as row 0, col 3.
    QTextCursor cursor = sender.CurrentDocument()->TextEdit()->textCursor();
    cursor.setPosition(3);
    sender.CurrentDocument()->TextEdit()->setTextCursor(cursor);

    // The folder and the file name are both escaped in the path, so "x&y.vxr" appears as
    // "x&amp;y.vxr" there as well as in the title.
    const QString path = sandbox.Root().toHtmlEscaped() + QStringLiteral("/x&amp;y.vxr");
    struct Row {
        int tab;
        QString expected;
    } rows[] = {
        {0, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<module>\n"
                           "<fileTitle>Edit0</fileTitle>\n<filePath></filePath>\n"
                           "<fileIndex>0</fileIndex>\n<fileModified>true</fileModified>\n"
                           "<fileContent>a&lt;b&gt;&amp;c\n\tEN</fileContent>\n"
                           "<fileMouse row=\"0\" col=\"0\"/>\n</module>")},
        {1, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<module>\n"
                           "<fileTitle>x&amp;y.vxr</fileTitle>\n<filePath>") +
                path +
                QStringLiteral("</filePath>\n<fileIndex>1</fileIndex>\n"
                               "<fileModified>false</fileModified>\n"
                               "<fileContent>SP 5\n</fileContent>\n"
                               "<fileMouse row=\"0\" col=\"3\"/>\n</module>")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(senderTabs.MoveText(row.tab), row.expected) << row.tab;
}

TEST_F(DocumentMoveWidgetTest, ARightClickDescribesTheClickedTab)
{
    sender.OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit0")),
                                QStringLiteral("A"));
    sender.OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit1")),
                                QStringLiteral("B"));
    senderTabs.resize(400, 300);
    // The tab bar is laid out once the widget is shown, and tabRect then gives a usable point for
    // the click.
    senderTabs.show();
    QSignalSpy clicks(&sender, &CEditorManager::FireTabRClick);
    QTabBar* bar = senderTabs.tabBar();
    const QPoint onFirst = bar->tabRect(0).center();
    QMouseEvent press(QEvent::MouseButtonPress, onFirst, bar->mapToGlobal(onFirst), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(clicks[0][0].toString().contains(QStringLiteral("<fileContent>A</fileContent>")));
    // The second document was opened last and is current. The text must describe the clicked tab,
    // and the right click must not switch to it.
    EXPECT_EQ(senderTabs.currentIndex(), 1);
}

TEST_F(DocumentMoveWidgetTest, TheReceiverOpensReplacesOrRenamesAsTheTextSays)
{
    const CVxrInfo file = Saved(QStringLiteral("m.vxr"), "disk");
    receiver.OpenDocument(file);
    receiver.OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit0")),
                                  QStringLiteral("mine"));
    sender.OpenDocument(file);
    // The cursor stands at the start of the freshly opened document, so "disk" becomes "edited
    // disk" and the tab counts as modified.
    sender.CurrentDocument()->TextEdit()->insertPlainText(QStringLiteral("edited "));
    sender.OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit0")),
                                QStringLiteral("moved <&>"));

    // Any other event number is ignored even with a valid move text, so the receiver keeps its own
    // content.
    receiver.OnEditorEvent(kToolEventMoveDocument + 1, Linked(senderTabs.MoveText(0)));
    EXPECT_EQ(receiver.Document(0)->GetText(), QStringLiteral("disk"));
    // The receiver already has this file open, so its tab 0 takes over the moved text instead of a
    // new tab being added. The star shows that the text is still unsaved, and the file becomes the
    // profile's last program.
    receiver.OnEditorEvent(kToolEventMoveDocument, Linked(senderTabs.MoveText(0)));
    EXPECT_EQ(receiver.Document(0)->GetText(), QStringLiteral("edited disk"));
    EXPECT_EQ(receiverTabs.tabText(0), QStringLiteral("m.vxr*"));
    EXPECT_EQ(LastProgram(kProfile), file.FullPath());

    // The receiver has an unsaved "Edit0" of its own. Replacing it would lose "mine", so the moved
    // one arrives as a third tab under the free name "Edit1".
    receiver.OnEditorEvent(kToolEventMoveDocument, Linked(senderTabs.MoveText(1)));
    ASSERT_EQ(receiverTabs.count(), 3);
    EXPECT_EQ(receiverTabs.tabText(2), QStringLiteral("Edit1*"));
    EXPECT_EQ(receiver.Document(2)->GetText(), QStringLiteral("moved <&>"));

    // Not modified: read from disk, whatever the text carries.
    const CVxrInfo other = Saved(QStringLiteral("n.vxr"), "on disk");
    sender.OpenDocument(other);
    sender.CurrentDocument()->SetText(QStringLiteral("stale"));
    receiver.OnEditorEvent(kToolEventMoveDocument, Linked(senderTabs.MoveText(2)));
    EXPECT_EQ(receiver.CurrentDocument()->GetText(), QStringLiteral("on disk"));
    receiver.OnEditorEvent(kToolEventMoveDocument, QStringLiteral("not xml"));
    // The file read from disk was the fourth tab; text that cannot be parsed adds none and changes
    // no count.
    EXPECT_EQ(receiverTabs.count(), 4);
}

TEST_F(DocumentMoveWidgetTest, TheSenderMayDropItsCopyOnlyWhenTheTextArrivesWhole)
{
    struct Row {
        QString content;
        bool complete;
    } rows[] = {
        {QStringLiteral("#A\n\tSP 5 ' <&>\nEN"), true},
        {QString(), true},
        {QStringLiteral("x=1") + QChar(0x01) + QChar(0x0D), true},  // our parser carries these
        {QStringLiteral("x=1") + QChar(0xFFFF), false},  // no XML character: the link fails
        {QStringLiteral("  \n\t "), false},
    };
    // Every row makes the full trip: written, linked, then checked against the content the sender
    // still holds. Empty content passes, but content of nothing but blanks does not, so the sender
    // keeps such a document.
    for (const Row& row : rows) {
        DocumentMove move;
        move.title = QStringLiteral("Edit0");
        move.content = row.content;
        const QString linked = Linked(WriteDocumentMoveText(move));
        EXPECT_EQ(IsDocumentMoveComplete(linked, row.content), row.complete)
            << row.content.toStdString();
    }
    DocumentMove move;
    move.content = QStringLiteral("x");
    EXPECT_FALSE(IsDocumentMoveComplete(WriteDocumentMoveText(move), move.content));  // no target
}

TEST_F(DocumentMoveWidgetTest, OnlyASavedLowerCaseProgramFileIsDragged)
{
    // The two saved names differ only in case and hold the same text, so the ending alone decides
    // which of them can be dragged.
    sender.OpenDocument(Saved(QStringLiteral("p.vxr"), "x"));
    sender.OpenDocument(Saved(QStringLiteral("P.VXR"), "x"));
    sender.OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit0")),
                                QStringLiteral("x"));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(senderTabs.DragUrls(0).size(), 1);
    EXPECT_EQ(senderTabs.DragUrls(0)[0].toLocalFile(), sandbox.Root() + QStringLiteral("/p.vxr"));
    EXPECT_TRUE(senderTabs.DragUrls(1).isEmpty());
    EXPECT_TRUE(senderTabs.DragUrls(2).isEmpty());
}

}  // namespace

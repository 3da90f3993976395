// The document manager over a tab widget: names, identity, saving and its failures, the closing
// questions, reload, the relays of the current document.

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/FrameEditor.h"

#include "settings/ProfileFolders.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a CEditorManager over a bare tab widget, with files in a sandbox and scripted answers to
// its dialogs. Tests open documents through the helpers, edit them as typing would, queue the
// answers and then call the manager's slots. The outcome is read from the tab texts, the bytes on
// disk, the document texts and the manager's signals. Answers are consumed in the order they were
// queued, so each must be queued before the call that asks.
const QString kProfile = QStringLiteral("Lab");

class EditorManagerWidgetTest : public ::testing::Test
{
protected:
    // The last program's folder is where the save dialog of a new document starts, so pointing it
    // at the sandbox gives the dialog tests a known directory.
    EditorManagerWidgetTest()
    {
        manager.SetProfile(kProfile);
        SetLastProgram(kProfile, sandbox.Root() + QStringLiteral("/last.vxr"));
    }

    QString Path(const QString& name) const { return sandbox.Root() + QLatin1Char('/') + name; }
    // Writes the file and returns its identity as name plus folder. Opening it is left to the
    // caller.
    CVxrInfo Saved(const QString& name, const QByteArray& bytes)
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return CVxrInfo(QString(), name, sandbox.Root());
    }
    QByteArray Bytes(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // Opens a new document holding a text, modified.
    FrameEditor* NewWithText(const QString& text)
    {
        // The document is looked up by its identity and not taken as the current one, so the
        // result does not depend on which tab is in front.
        const CVxrInfo info = CVxrInfo::NewDocument(manager.NewDocumentName());
        manager.OpenDocumentWithText(info, text);
        return manager.Document(manager.IndexOf(info));
    }
    // Appends at the end through the text cursor, which marks the document as modified just as
    // typing does; setting the whole text would not.
    void Edit(FrameEditor* document, const QString& typed)
    {
        document->TextEdit()->moveCursor(QTextCursor::End);
        document->TextEdit()->insertPlainText(typed);
    }
    // The save dialog answered with a file name, or cancelled when it is empty.
    void AnswerSaveDialog(const QString& path)
    {
        answerer.AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            files->selectFile(path);
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tabs.count(); ++i)
            texts << tabs.tabText(i);
        return texts;
    }

    // Members are built in this order: the application must exist before any widget, and the
    // sandbox before the manager. On destruction the manager goes before the tab widget whose
    // pointer it holds.
    QApplication* app = EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ModalAnswerer answerer;
    CEditorTabWidget tabs;
    CEditorManager manager{&tabs};
};

// Edit0 and Edit1 are open; closing the first frees the number 0, so the next name is Edit0 and
// not Edit2.
TEST_F(EditorManagerWidgetTest, NewNamesReuseTheSmallestFreeNumber)
{
    // The tab widget is disabled while no document is open, and the first one enables it.
    EXPECT_FALSE(tabs.isEnabled());
    manager.OpenDocument(CVxrInfo::NewDocument(manager.NewDocumentName()));
    manager.OpenDocument(CVxrInfo::NewDocument(manager.NewDocumentName()));
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("Edit0"), QStringLiteral("Edit1")}));
    EXPECT_TRUE(tabs.isEnabled());
    manager.OnCloseFile(0);
    EXPECT_EQ(manager.NewDocumentName(), QStringLiteral("Edit0"));
    // A saved file of that name does not take the name.
    manager.OpenDocument(Saved(QStringLiteral("Edit0"), "x"));
    EXPECT_EQ(manager.NewDocumentName(), QStringLiteral("Edit0"));
    // A saved file is identified by its full path and a new document by its bare name, so a file
    // called Edit0 does not count as the new document Edit0.
    EXPECT_TRUE(manager.IsOpen(Path(QStringLiteral("Edit0"))));
    EXPECT_FALSE(manager.IsOpen(QStringLiteral("Edit0")));
    EXPECT_TRUE(manager.IsOpen(QStringLiteral("Edit1")));
}

TEST_F(EditorManagerWidgetTest, OpeningAnOpenFileKeepsItsEditsAndAnUnmodifiedSaveWritesNothing)
{
    const CVxrInfo info = Saved(QStringLiteral("a.vxr"), "#A\r\nEN\r\n");
    manager.OpenDocument(info);
    FrameEditor* document = manager.CurrentDocument();
    EXPECT_EQ(document->GetText(), QStringLiteral("#A\nEN\n"));
    // False here means that there was nothing to write, not that a write failed.
    EXPECT_FALSE(manager.SaveFile(0, true));
    Edit(document, QStringLiteral("x=1"));
    // The same file is now given as one full path instead of name and folder. It must still match
    // the open tab, otherwise a second tab would appear or the edit would be lost.
    manager.OpenDocument(CVxrInfo(Path(QStringLiteral("a.vxr")), QString()));
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(document->GetText(), QStringLiteral("#A\nEN\nx=1"));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("a.vxr*")});
    // The edit lives in the document alone, and the line ends on disk are still CR LF although the
    // document shows LF.
    EXPECT_EQ(Bytes(QStringLiteral("a.vxr")), QByteArray("#A\r\nEN\r\n"));
}

TEST_F(EditorManagerWidgetTest, SaveExpandsTabsAndCloseWithSaveKeepsThem)
{
    ToolSettings preferences;
    // With a tab size of 2, the leading tab of "\tx=1" is written as two spaces, giving "  x=1".
    preferences.TabSize = 2;
    manager.SetPreferences(preferences);
    const CVxrInfo info = Saved(QStringLiteral("t.vxr"), "");
    manager.OpenDocument(info);
    Edit(manager.CurrentDocument(), QStringLiteral("\tx=1\n"));
    QSignalSpy messages(&manager, &CEditorManager::FireErrorMessage);
    EXPECT_TRUE(manager.SaveFile(0, true));
    EXPECT_EQ(Bytes(QStringLiteral("t.vxr")), QByteArray("  x=1\r\n"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(),
              QStringLiteral("Saving changes to ") + Path(QStringLiteral("t.vxr")));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("t.vxr")});

    // The explicit save expanded the tab in the written bytes but not in the document. Closing
    // with Save writes the document as it stands, so the first line's tab is back on disk beside
    // the new one.
    Edit(manager.CurrentDocument(), QStringLiteral("\ty"));
    answerer.AnswerWithButton(QStringLiteral("Save"));
    manager.OnCloseCurrentFile();
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_EQ(Bytes(QStringLiteral("t.vxr")), QByteArray("\tx=1\r\n\ty"));
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records()[0].title, QStringLiteral("Save Modified File"));
    EXPECT_EQ(answerer.Records()[0].text,
              QStringLiteral("t.vxr is modified since last save.  Would you like to save it "
                             "before closing?\nLocation: ") +
                  Path(QStringLiteral("t.vxr")));
}

TEST_F(EditorManagerWidgetTest, ANewDocumentSavedThroughTheDialogTakesItsName)
{
    NewWithText(QStringLiteral("EN"));
    // An empty path cancels the dialog, and the document must keep both its name and its modified
    // mark.
    AnswerSaveDialog(QString());
    EXPECT_FALSE(manager.SaveCurrent());
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Edit0*")});

    answerer.AnswerWith([this](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save VXR File As"));
        // A new document has no folder of its own, so the dialog starts in that of the last
        // program, which the fixture set to the sandbox.
        EXPECT_EQ(QDir(qobject_cast<QFileDialog*>(dialog)->directory()).absolutePath(),
                  sandbox.Root());
        qobject_cast<QFileDialog*>(dialog)->selectFile(Path(QStringLiteral("prog")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_TRUE(manager.SaveCurrent());
    // The name was given without a suffix, so .vxr is added to both the tab and the file.
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("prog.vxr")});
    EXPECT_EQ(Bytes(QStringLiteral("prog.vxr")), QByteArray("EN"));
    EXPECT_EQ(LastProgram(kProfile), Path(QStringLiteral("prog")));  // the answer as given
}

TEST_F(EditorManagerWidgetTest, SaveAsWritesUnderTheNewNameAndLeavesTheOldFile)
{
    const QString folder = sandbox.Root() + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile old(folder + QStringLiteral("/old.vxr"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The document is not modified, yet Save As has to write it under the new name, unlike a plain
    // save.
    manager.OpenDocument(CVxrInfo(QString(), QStringLiteral("old.vxr"), folder));
    answerer.AnswerWith([folder](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(QDir(files->directory()).absolutePath(), folder);  // the document's own folder
        dialog->reject();
    });
    // A cancelled dialog must leave the document's identity as it was.
    EXPECT_FALSE(manager.SaveCurrentAs());
    EXPECT_EQ(manager.CurrentInfo().fileName, QStringLiteral("old.vxr"));

    // A suffix given by the user is kept: new.txt does not become new.txt.vxr.
    AnswerSaveDialog(Path(QStringLiteral("new.txt")));
    EXPECT_TRUE(manager.SaveCurrentAs());
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("new.txt")});
    EXPECT_EQ(Bytes(QStringLiteral("new.txt")), QByteArray("old"));
    // The document now belongs to the new folder as well as the new name.
    EXPECT_EQ(manager.CurrentInfo().folder, sandbox.Root());
}

TEST_F(EditorManagerWidgetTest, CloseAnsweredSaveWithACancelledDialogKeepsTheDocument)
{
    NewWithText(QStringLiteral("x"));
    // Two questions follow each other: the closing question is answered with Save, and the dialog
    // that asks for a name is then cancelled. That counts as not saved, so the tab must stay.
    answerer.AnswerWithButton(QStringLiteral("Save"));
    AnswerSaveDialog(QString());
    manager.OnCloseCurrentFile();
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_TRUE(manager.CurrentDocument()->IsModified());
    EXPECT_EQ(answerer.PendingAnswers(), 0);
}

TEST_F(EditorManagerWidgetTest, CloseAllStopsAtACancel)
{
    NewWithText(QStringLiteral("a"));
    NewWithText(QStringLiteral("b"));
    NewWithText(QStringLiteral("c"));
    // Edit0 is discarded and closed, then Cancel at Edit1 ends the run. Edit2 is never asked
    // about, and what was closed before the cancel stays closed.
    answerer.AnswerWithButton(QStringLiteral("Discard"));
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    manager.OnCloseAllFiles();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("Edit1*"), QStringLiteral("Edit2*")}));
    // No answer is queued here, because this variant closes without asking.
    manager.OnCloseAllFilesDiscard();
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_FALSE(tabs.isEnabled());
}

TEST_F(EditorManagerWidgetTest, AskSaveAllDiscardsNewDocumentsAndRestoresSavedOnes)
{
    manager.OpenDocument(Saved(QStringLiteral("s.vxr"), "disk"));
    Edit(manager.CurrentDocument(), QStringLiteral(" edited"));
    NewWithText(QStringLiteral("new"));
    // Both answers are Discard, so the test does not depend on which document is asked about
    // first. The new document has nothing to return to and closes; the saved one gets its text
    // back from disk and stays open.
    answerer.AnswerWithButton(QStringLiteral("Discard"));
    answerer.AnswerWithButton(QStringLiteral("Discard"));
    EXPECT_TRUE(manager.AskSaveAll());
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(manager.Document(0)->GetText(), QStringLiteral("disk"));
    EXPECT_FALSE(manager.Document(0)->IsModified());

    Edit(manager.Document(0), QStringLiteral("!"));
    // Cancel makes the call return false and must leave the edit alone, unlike Discard.
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    EXPECT_FALSE(manager.AskSaveAll());
    EXPECT_EQ(manager.Document(0)->GetText(), QStringLiteral("disk!"));
}

TEST_F(EditorManagerWidgetTest, SaveAllWritesModifiedFilesAndNamesOnlyNonEmptyNewOnes)
{
    manager.OpenDocument(Saved(QStringLiteral("a.vxr"), "a"));
    Edit(manager.CurrentDocument(), QStringLiteral("1"));
    manager.OpenDocument(Saved(QStringLiteral("b.vxr"), "b"));
    NewWithText(QString());
    NewWithText(QStringLiteral("keep"));
    // One dialog answer is enough for two new documents: the empty one is passed over even though
    // its tab carries the modified mark, and "keep" is saved as kept.vxr.
    AnswerSaveDialog(Path(QStringLiteral("kept.vxr")));
    manager.OnSaveAllFiles();
    EXPECT_EQ(Bytes(QStringLiteral("a.vxr")), QByteArray("a1"));
    EXPECT_EQ(Bytes(QStringLiteral("kept.vxr")), QByteArray("keep"));
    // A single record proves that neither the modified a.vxr nor the empty document raised a
    // question.
    EXPECT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("a.vxr"), QStringLiteral("b.vxr"),
                                       QStringLiteral("Edit0*"), QStringLiteral("kept.vxr")}));
}

TEST_F(EditorManagerWidgetTest, SaveAllDiscardUnsavedLeavesOnlySavedDocuments)
{
    manager.OpenDocument(Saved(QStringLiteral("a.vxr"), "a"));
    Edit(manager.CurrentDocument(), QStringLiteral("1"));
    manager.OpenDocument(Saved(QStringLiteral("b.vxr"), "b"));
    Edit(manager.CurrentDocument(), QStringLiteral("2"));
    NewWithText(QStringLiteral("dropped"));
    // The answers follow the tabs: a.vxr is saved and b.vxr is discarded, which puts its disk text
    // back. The new document goes straight to the save dialog, and cancelling that drops it.
    answerer.AnswerWithButton(QStringLiteral("Save"));
    answerer.AnswerWithButton(QStringLiteral("Discard"));
    AnswerSaveDialog(QString());
    manager.OnSaveAllFilesDiscardUnsaved();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("a.vxr"), QStringLiteral("b.vxr")}));
    EXPECT_EQ(Bytes(QStringLiteral("a.vxr")), QByteArray("a1"));
    EXPECT_EQ(manager.Document(1)->GetText(), QStringLiteral("b"));
}

// A save that cannot be written never passes for a saved one: the document stays open and
// modified, and the Output page says so.
TEST_F(EditorManagerWidgetTest, AFailedWriteKeepsTheDocumentModifiedAndReportsIt)
{
    manager.OpenDocument(Saved(QStringLiteral("f.vxr"), "disk"));
    Edit(manager.CurrentDocument(), QStringLiteral(" edited"));
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("f.vxr"))));
    // A folder now has the file's name, so opening the path for writing fails whatever the
    // permissions are.
    ASSERT_TRUE(QDir(sandbox.Root()).mkdir(QStringLiteral("f.vxr")));  // unwritable as a file
    QSignalSpy messages(&manager, &CEditorManager::FireErrorMessage);
    const QString failure = QStringLiteral("Failed to save ") + Path(QStringLiteral("f.vxr"));

    // Five ways of saving run against the same blocked path. This one and OnSaveAllFiles write
    // without asking; the other three ask first and get Save as the answer.
    EXPECT_FALSE(manager.SaveCurrent());
    answerer.AnswerWithButton(QStringLiteral("Save"));
    manager.OnCloseCurrentFile();
    answerer.AnswerWithButton(QStringLiteral("Save"));
    EXPECT_FALSE(manager.AskSaveAll());
    manager.OnSaveAllFiles();
    answerer.AnswerWithButton(QStringLiteral("Save"));
    manager.OnSaveAllFilesDiscardUnsaved();

    ASSERT_EQ(tabs.count(), 1);
    EXPECT_TRUE(manager.CurrentDocument()->IsModified());
    EXPECT_EQ(manager.CurrentDocument()->GetText(), QStringLiteral("disk edited"));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("f.vxr*")});
    // One message per attempt, so no path may fail silently or report twice.
    ASSERT_EQ(messages.count(), 5);
    for (const QList<QVariant>& message : messages) {
        EXPECT_EQ(message[0].toString(), failure);
        EXPECT_TRUE(message[1].toBool());
    }
}

TEST_F(EditorManagerWidgetTest, AReloadOfAVanishedFileKeepsTheText)
{
    manager.OpenDocument(Saved(QStringLiteral("r.vxr"), "disk"));
    Edit(manager.CurrentDocument(), QStringLiteral("+"));
    QSignalSpy messages(&manager, &CEditorManager::FireErrorMessage);
    // While the file can be read, a reload drops the edit without asking and clears the modified
    // mark.
    manager.OnReloadAllFiles();
    EXPECT_EQ(manager.CurrentDocument()->GetText(), QStringLiteral("disk"));
    EXPECT_FALSE(manager.CurrentDocument()->IsModified());

    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("r.vxr"))));
    Edit(manager.CurrentDocument(), QStringLiteral("+"));
    // With the file gone, the text in the editor may be the last copy, so the reload must keep
    // both the text and the modified mark.
    manager.OnReloadAllFiles();
    EXPECT_EQ(manager.CurrentDocument()->GetText(), QStringLiteral("disk+"));
    EXPECT_TRUE(manager.CurrentDocument()->IsModified());
    // The spy has watched both reloads, so a count of one also shows that the successful reload
    // reported nothing.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(),
              QStringLiteral("Unable to read ") + Path(QStringLiteral("r.vxr")));
}

TEST_F(EditorManagerWidgetTest, ATabSwitchClearsTheStatesThenReportsTheNewDocument)
{
    NewWithText(QStringLiteral("one"));
    FrameEditor* second = NewWithText(QStringLiteral("two\nlines"));
    QTextCursor cursor(second->TextEdit()->document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    second->TextEdit()->setTextCursor(cursor);
    // Leaves the second document before the signals are connected, so that the list records just
    // the switch back to it.
    tabs.setCurrentIndex(0);

    QStringList order;
    QObject::connect(&manager, &CEditorManager::FireCopyAble,
                     [&](bool on) { order << QStringLiteral("copy %1").arg(on); });
    QObject::connect(&manager, &CEditorManager::FireUndoAble,
                     [&](bool on) { order << QStringLiteral("undo %1").arg(on); });
    QObject::connect(&manager, &CEditorManager::FireRedoAble,
                     [&](bool on) { order << QStringLiteral("redo %1").arg(on); });
    QObject::connect(&manager, &CEditorManager::FireModified,
                     [&](bool on) { order << QStringLiteral("modified %1").arg(on); });
    QObject::connect(&manager, &CEditorManager::FireCursorMoved, [&](int line, int column) {
        order << QStringLiteral("cursor %1,%2").arg(line).arg(column);
    });
    tabs.setCurrentIndex(1);
    // The first four entries clear the states of the document being left; the other five describe
    // the new one. Undo stays off although the document is modified, because its text came with
    // the opening and not from typing. Clearing first keeps an old state from remaining when the
    // new document reports.
    EXPECT_EQ(order, (QStringList{QStringLiteral("copy 0"), QStringLiteral("undo 0"),
                                  QStringLiteral("redo 0"), QStringLiteral("modified 0"),
                                  QStringLiteral("undo 0"), QStringLiteral("redo 0"),
                                  QStringLiteral("copy 0"), QStringLiteral("modified 1"),
                                  QStringLiteral("cursor 1,5")}));

    order.clear();
    manager.OnCloseAllFilesDiscard();
    // With no document left, the cursor report falls back to 0,0, and the current identity and
    // program text are empty.
    EXPECT_EQ(order.last(), QStringLiteral("cursor 0,0"));
    EXPECT_EQ(manager.CurrentInfo(), CVxrInfo());
    EXPECT_EQ(manager.CurrentProgramText(), QString());
}

}  // namespace

// Bookmarks in the settings sandbox: the stored array, the bookmark group of the browser, the
// bookmark dialog's Save and Delete, and the tree's context menu.

#include "shell/connection/BookmarkStore.h"
#include "shell/connection/FrameConnect.h"

#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Drives the bookmark features of the connection browser against a settings file in a sandbox and
// checks both the tree rows and what is stored. SetUp writes the two bookmarks below, then creates
// the frame and refreshes it so that the bookmark group is filled from the file. Tests change
// bookmarks through the dialog, the context menu or direct calls, and Stored reads the result back
// through LoadBookmarks. Modal windows are answered by m_answerer, whose answers must be queued
// before the action that opens them, since that action does not return until they close.
const QByteArray kTwoBookmarks = "[Bookmark]\n"
                                 "1\\Name=Bench\n1\\Connect=eth:udp:10.0.0.7:-1\n1\\CommLog=true\n"
                                 "2\\Name=Port\n2\\Connect=ser:COM3:115200\n2\\CommLog=false\n"
                                 "size=2\n";

class FrameConnectBookmarksWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // The order counts: the ports are set before the frame exists, so that it talks to the fake
    // service, and the settings are written before RefreshList, which builds the bookmark rows
    // from them.
    void SetUp() override
    {
        FrameConnect::SetServicePortsForTesting(m_service.TcpPort(), m_service.EventPort());
        m_sandbox.WriteSettings(kTwoBookmarks);
        m_frame = std::make_unique<FrameConnect>();
        m_frame->RefreshList();
        m_tree = m_frame->findChild<QTreeWidget*>(QStringLiteral("TreeAvailable"));
    }

    // Turns each loaded bookmark into one string, "Name=Connect" with " log" added when the flag
    // is set, so that a whole array, its order and its flags compare in one expectation.
    QStringList Stored() const
    {
        QStringList texts;
        for (const BookmarkEntry& entry : LoadBookmarks())
            texts.append(entry.Name + QLatin1Char('=') + entry.Connect +
                         (entry.CommLog ? QStringLiteral(" log") : QString()));
        return texts;
    }
    // Reads one raw key from the file, past LoadBookmarks. A missing key comes back as an empty
    // string, which is how a test tells an absent value from a stored "0".
    QString StoredValue(const char* key) const
    {
        QSettings settings(m_sandbox.SettingsFile(), QSettings::IniFormat);
        return settings.value(QLatin1String(key)).toString();
    }
    // Looks the row up by position at every call. Refreshing rebuilds the group, so a pointer kept
    // from before it must not be used again.
    QTreeWidgetItem* Bookmark(int index) const { return m_frame->BookmarkGroup()->child(index); }
    // Opens the context menu over the row and chooses the entry with this text (empty: dismiss).
    QStringList RunMenu(QTreeWidgetItem* under, const QString& choice)
    {
        QStringList entries;
        // Stands in for the menu's own modal loop: it notes the entry texts and returns the action
        // to trigger, or null as if the menu were dismissed. The lambda refers to locals of this
        // call, so every RunMenu installs its own.
        m_frame->SetMenuRunnerForTesting([&](QMenu& menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                entries.append(action->text());
                if (action->text() == choice) chosen = action;
            }
            return chosen;
        });
        // A row inside a collapsed group has no visible rectangle, so the groups are opened before
        // the row's centre is taken.
        m_tree->expandAll();
        const QPoint position = under ? m_tree->visualItemRect(under).center() : QPoint(-1, -1);
        // The slot is called by name and runs before invokeMethod returns, so the entries are
        // complete here. They stay empty when the slot opens no menu.
        QMetaObject::invokeMethod(m_frame.get(), "on_TreeAvailable_customContextMenuRequested",
                                  Q_ARG(QPoint, position));
        return entries;
    }

    // Members are destroyed in reverse order, so m_frame goes before the service, the answerer and
    // the sandbox it works with. m_tree points to a child of the frame and is not owned here.
    ProfileSandbox m_sandbox;
    ModalAnswerer m_answerer;
    testsupport::FakeTervoService m_service;
    std::unique_ptr<FrameConnect> m_frame;
    QTreeWidget* m_tree = nullptr;
};

TEST_F(FrameConnectBookmarksWidgetTest, TheArrayRoundTripsAndDropsIncompleteElements)
{
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("Bench=eth:udp:10.0.0.7:-1 log"),
                                     QStringLiteral("Port=ser:COM3:115200")}));
    SaveBookmarks({{QStringLiteral("A"), QStringLiteral("pci:HXPCI0"), true}});
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("A=pci:HXPCI0 log")});
    EXPECT_EQ(StoredValue("Bookmark/size"), QStringLiteral("1"));
    EXPECT_TRUE(StoredValue("Bookmark/2/Name").isEmpty());  // written whole

    // The first name is nothing but blanks, so that element is dropped although its connection is
    // good. The second comes back without the blanks around its values, and without a log flag
    // because none was stored.
    m_sandbox.WriteSettings("[Bookmark]\n1\\Name=  \n1\\Connect=pci:HXPCI0\n"
                            "2\\Name= Kept \n2\\Connect= pci:HXPCI1 \nsize=2\n");
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("Kept=pci:HXPCI1")});
}

TEST_F(FrameConnectBookmarksWidgetTest, TheGroupShowsTheStoredBookmarks)
{
    ASSERT_EQ(m_frame->BookmarkGroup()->childCount(), 2);
    EXPECT_EQ(Bookmark(0)->text(FrameConnect::COL_DEVICE), QStringLiteral("Bench"));
    EXPECT_EQ(Bookmark(0)->text(FrameConnect::COL_LOCATION), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(Bookmark(0)->text(FrameConnect::COL_CONNECTION_ID),
              QStringLiteral("eth:udp:10.0.0.7:-1"));
    EXPECT_EQ(Bookmark(0)->text(FrameConnect::COL_LOG), QStringLiteral("1"));
    EXPECT_EQ(Bookmark(1)->text(FrameConnect::COL_LOCATION), QStringLiteral("COM3"));
    EXPECT_EQ(Bookmark(1)->text(FrameConnect::COL_LOG), QStringLiteral("0"));
}

TEST_F(FrameConnectBookmarksWidgetTest, AnUnparsableStoredBookmarkIsGoneAfterTheNextSave)
{
    m_sandbox.WriteSettings("[Bookmark]\n1\\Name=Broken\n1\\Connect=nonsense\n"
                            "2\\Name=Bench\n2\\Connect=eth:udp:10.0.0.7:-1\nsize=2\n");
    m_frame->RefreshList();
    ASSERT_EQ(m_frame->BookmarkGroup()->childCount(), 1);
    // Dismissing the menu deletes nothing, yet it still writes the array from the rows. The broken
    // element has no row, so this is the write that drops it from the file.
    EXPECT_TRUE(RunMenu(Bookmark(0), QString()).contains(QStringLiteral("Delete Bookmark")));
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("Bench=eth:udp:10.0.0.7:-1")});
}

TEST_F(FrameConnectBookmarksWidgetTest, DialogSaveOverwritesOnYesAndKeepsOnNo)
{
    // A second bookmark with the same name, after trimming; in the file, so that the Refresh
    // which the dialog's event loops may run keeps it.
    m_sandbox.WriteSettings(kTwoBookmarks.left(kTwoBookmarks.indexOf("size=")) +
                            "3\\Name= Bench \n3\\Connect=eth:udp:10.0.0.8:-1\nsize=3\n");
    m_frame->RefreshList();
    ASSERT_EQ(m_frame->BookmarkGroup()->childCount(), 3);
    m_answerer.AnswerWith([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("EditBookmark"))
            ->setText(QStringLiteral("Bench"));
        dialog->findChild<QLineEdit*>(QStringLiteral("EditConnection"))
            ->setText(QStringLiteral("pci:HXPCI0"));
        dialog->findChild<QPushButton*>(QStringLiteral("ButtonBookmark"))->click();
        dialog->reject();
    });
    m_answerer.AnswerWithButton(QStringLiteral("Yes"));
    m_answerer.AnswerWithButton(QStringLiteral("No"));
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonBookmark_clicked");
    ASSERT_EQ(m_answerer.Records().size(), 3);
    EXPECT_EQ(m_answerer.Records().at(0).title, QStringLiteral("Bookmark Options"));
    EXPECT_EQ(m_answerer.Records().at(1).title, QStringLiteral("Bookmark"));
    EXPECT_EQ(m_answerer.Records().at(1).text, QStringLiteral("Overwrite existing bookmark?"));
    EXPECT_EQ(m_frame->BookmarkGroup()->childCount(), 3);  // no row added
    // Yes replaced the connection of the first Bench and its log flag went with it; No left the
    // third element at 10.0.0.8.
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("Bench=pci:HXPCI0"),
                                     QStringLiteral("Port=ser:COM3:115200"),
                                     QStringLiteral("Bench=eth:udp:10.0.0.8:-1")}));
}

TEST_F(FrameConnectBookmarksWidgetTest, DialogSaveOfANewNameAddsARowAndDeleteRemovesIt)
{
    // The selection supplies the dialog's starting values. Only the name is changed before Save,
    // so the new bookmark keeps COM3; Delete then goes by the typed name and removes Bench, not
    // the selected Port.
    Bookmark(1)->setSelected(true);
    m_answerer.AnswerWith([](QDialog* dialog) {
        // Initialised from the selected bookmark.
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("EditBookmark"))->text(),
                  QStringLiteral("Port"));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("EditConnection"))->text(),
                  QStringLiteral("ser:COM3:115200"));
        dialog->findChild<QLineEdit*>(QStringLiteral("EditBookmark"))
            ->setText(QStringLiteral("Port 2"));
        dialog->findChild<QPushButton*>(QStringLiteral("ButtonBookmark"))->click();
        dialog->findChild<QLineEdit*>(QStringLiteral("EditBookmark"))
            ->setText(QStringLiteral("Bench"));
        dialog->findChild<QPushButton*>(QStringLiteral("ButtonDelete"))->click();
    });
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonBookmark_clicked");
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("Port=ser:COM3:115200"),
                                     QStringLiteral("Port 2=ser:COM3:115200")}));
}

TEST_F(FrameConnectBookmarksWidgetTest, TheContextMenuDeletesAndAlwaysRewritesTheArray)
{
    // Dismissed: the same content again, every log flag kept.
    EXPECT_EQ(
        RunMenu(Bookmark(1), QString()),
        (QStringList{QStringLiteral("Delete Bookmark"), QStringLiteral("Delete All Bookmarks")}));
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("Bench=eth:udp:10.0.0.7:-1 log"),
                                     QStringLiteral("Port=ser:COM3:115200")}));

    // No bookmark under the cursor and nothing selected: no menu.
    EXPECT_TRUE(RunMenu(m_frame->ServerGroup(), QString()).isEmpty());

    RunMenu(Bookmark(1), QStringLiteral("Delete Bookmark"));
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("Bench=eth:udp:10.0.0.7:-1 log")});

    RunMenu(Bookmark(0), QStringLiteral("Delete All Bookmarks"));
    EXPECT_TRUE(Stored().isEmpty());
    // An empty array is still written with its size. A missing key would read as an empty string
    // instead of "0".
    EXPECT_EQ(StoredValue("Bookmark/size"), QStringLiteral("0"));
}

TEST_F(FrameConnectBookmarksWidgetTest, ABookmarkSaveTheFileDoesNotTakeIsToldOnce)
{
    // A folder in the settings file's place: no write can reach it, and nothing on disk changes.
    ASSERT_TRUE(QFile::remove(m_sandbox.SettingsFile()));
    ASSERT_TRUE(QDir().mkdir(m_sandbox.SettingsFile()));
    // One answer is queued and one record expected, so a second message for the same failed save
    // would make the count wrong.
    m_answerer.AnswerWithButton(QStringLiteral("OK"));
    m_frame->OnAddBookmark(QStringLiteral("Lab"), QStringLiteral("10.0.0.9"),
                           QStringLiteral("eth:udp:10.0.0.9:23"), false);
    ASSERT_EQ(m_answerer.Records().size(), 1);
    EXPECT_EQ(m_answerer.Records().first().text,
              QStringLiteral("Unable to save the bookmarks to ") +
                  QDir::toNativeSeparators(m_sandbox.SettingsFile()));
    EXPECT_TRUE(QFileInfo(m_sandbox.SettingsFile()).isDir());
}

}  // namespace

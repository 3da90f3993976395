// Projects: the ".mcp" file written and read, the explorer tree with its bold active project,
// its menus and the properties dialog.

#include "tools/program/editor/DialogProjectOption.h"
#include "tools/program/editor/FrameProject.h"

#include "suite/tools/program/editor/EditorWindowFixture.h"

#include "settings/ProfileFolders.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString kProfile = QStringLiteral("Lab");

// Each test gets its own sandbox folder, dialog answerer and explorer. Tests put project files
// into the sandbox with Write, drive the explorer through its public calls or its widgets, and
// then compare both the list in memory and the file on disk, which Keys reads separately from the
// explorer.
class FrameProjectWidgetTest : public ::testing::Test
{
protected:
    // The body runs after the members are built, so it comes too late for the explorer; the
    // initialiser of the app member is what creates the application in time.
    FrameProjectWidgetTest() { EnsureWidgetApplication(); }

    QString Path(const QString& name) const
    {
        // The path is cleaned so that it compares equal, as plain text, to the paths the explorer
        // hands back.
        return QDir::cleanPath(sandbox.Root() + QLatin1Char('/') + name);
    }
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        // Names may contain a folder, such as "work/demo.mcp", and QFile does not create missing
        // parents.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The file is closed when the function returns, so the bytes are on disk
        // before the caller opens the project.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The project file as key/value pairs.
    QMap<QString, QString> Keys(const QString& path) const
    {
        // QSettings joins section and key with a slash, so the line "1\File=a.vxr" under [Files]
        // comes back as the key "Files/1/File".
        QSettings file(path, QSettings::IniFormat);
        QMap<QString, QString> keys;
        for (const QString& key : file.allKeys())
            keys.insert(key, file.value(key).toString());
        return keys;
    }
    QStringList Members(int project) const
    {
        QStringList names;
        for (const CVxrInfo& file : explorer.Projects().at(project).files)
            names << file.fileName;
        return names;
    }
    // Queues the answer to a file dialog, so it has to be called before the action that opens the
    // dialog. An empty list cancels the dialog. The paths are captured by value because the lambda
    // runs after this function has returned.
    void AnswerFiles(const QStringList& paths)
    {
        answerer.AnswerWith([paths](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            if (paths.isEmpty()) {
                dialog->reject();
                return;
            }
            // Several files are typed as one text of quoted names, for example "/r/a.mcp"
            // "/r/b.mcp" with the quotes, which the Qt dialog splits again. A single path is
            // entered without quotes.
            QString joined;
            for (const QString& path : paths)
                joined += QLatin1Char('"') + path + QStringLiteral("\" ");
            // This is the object name inside Qt's own widget dialog; a native platform dialog
            // would have no such child.
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(paths.size() == 1 ? paths.first() : joined.trimmed());
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    QTreeWidget* Tree() const
    {
        return explorer.findChild<QTreeWidget*>(QStringLiteral("TreeFile"));
    }
    // The bold font is how the tree marks the active project, so this checks the display,
    // separately from ActiveProjectPath().
    bool Bold(int project) const
    {
        return explorer.ProjectItem(project)->font(0).weight() == FrameProject::kBoldWeight;
    }

    // The order of these members matters: a widget cannot be built without an application, so app
    // comes before explorer. Destruction runs in reverse, so the explorer goes while the answerer
    // and the sandbox still exist.
    QApplication* app = EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ModalAnswerer answerer;
    FrameProject explorer;
};

TEST_F(FrameProjectWidgetTest, ANewProjectWritesItsTargetAndNoMembersAndIsActive)
{
    explorer.SetProfile(kProfile);
    // Starts with another last project, so that the check further down proves the new path
    // replaced it.
    SetLastProject(kProfile, Path(QStringLiteral("old.mcp")));
    QSignalSpy count(&explorer, &FrameProject::FireProjectCountChanged);
    // The name is given without an extension. The project is still expected at "demo.mcp", with
    // the target "demo.vxo" made from the same base name.
    AnswerFiles({Path(QStringLiteral("demo"))});
    const QString path = explorer.NewProject(QString());
    EXPECT_EQ(path, Path(QStringLiteral("demo.mcp")));
    // The whole map is compared, so a surplus key in the new file fails the test as well as a
    // missing one.
    EXPECT_EQ(Keys(path), (QMap<QString, QString>{
                              {QStringLiteral("Build/TargetBinary"), QStringLiteral("demo.vxo")},
                              {QStringLiteral("Files/size"), QStringLiteral("0")}}));
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(Bold(0));
    EXPECT_EQ(explorer.ActiveProjectPath(), path);
    EXPECT_EQ(LastProject(kProfile), path);
    // The same path again adds nothing.
    EXPECT_TRUE(explorer.NewProject(path).isEmpty());
    EXPECT_EQ(explorer.Projects().size(), 1);
    // Only the label column shows.
    EXPECT_FALSE(Tree()->isColumnHidden(0));
    EXPECT_TRUE(Tree()->isColumnHidden(1));
    EXPECT_TRUE(Tree()->isColumnHidden(2));
    EXPECT_TRUE(Tree()->isHeaderHidden());
}

TEST_F(FrameProjectWidgetTest, AProjectFileThatCannotBeWrittenIsReported)
{
    // A folder of the project file's name: no writer can put the file there, not even root.
    const QString blocked = Path(QStringLiteral("blocked.mcp"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    CProjectInfo project;
    project.projectFile = CVxrInfo(blocked);
    // The failure comes back as a return value here; the explorer turns it into the signal checked
    // below.
    EXPECT_FALSE(WriteProjectFile(project));

    // Through the explorer, the user is told which file was not saved.
    explorer.SetProfile(kProfile);
    QSignalSpy failed(&explorer, &FrameProject::FireWriteFailed);
    explorer.NewProject(blocked);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Unable to save the project to ") + QDir::toNativeSeparators(blocked));
    // The failed save must not have removed or replaced the folder.
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST_F(FrameProjectWidgetTest, MembersReadAbsoluteAndWriteBackRelative)
{
    // The project lies in "work", so that the two members cover both directions: "lib/a.vxr"
    // resolves below the project folder and "../common/b.vxr" resolves beside it. The doubled
    // backslash is one backslash in the file, the way QSettings writes array entries.
    const QString path = Write(QStringLiteral("work/demo.mcp"),
                               "[Build]\nTargetBinary=out\n\n[Files]\n1\\File=lib/a.vxr\n"
                               "2\\File=../common/b.vxr\nsize=2\n");
    EXPECT_EQ(explorer.OpenProjects(path), path);
    const CProjectInfo project = explorer.ActiveProject();
    EXPECT_EQ(project.target, QStringLiteral("out"));
    ASSERT_EQ(project.files.size(), 2);
    EXPECT_EQ(project.files.at(0).FullPath(), Path(QStringLiteral("work/lib/a.vxr")));
    EXPECT_EQ(project.files.at(1).FullPath(), Path(QStringLiteral("common/b.vxr")));
    // Members read from a file carry the base name of the project as their title, here "demo" for
    // demo.mcp.
    EXPECT_EQ(project.files.at(0).title, QStringLiteral("demo"));
    // A member added twice: the list stays, the file is written anew all the same.
    QFile::remove(path);
    // The file was removed just before, so its absence afterwards shows that this refused call
    // wrote nothing to disk.
    EXPECT_FALSE(explorer.AddFileToProject(QString(), project.files.at(0)));
    EXPECT_FALSE(QFile::exists(path));
    CVxrInfo extra(Path(QStringLiteral("work/c.vxr")), QString());
    // A successful add writes the complete project again, so the removed file returns with three
    // members, each relative to "work": the absolute path of work/c.vxr becomes "c.vxr".
    EXPECT_TRUE(explorer.AddFileToProject(path, extra));
    // A member added this way is titled with the full project path, unlike the members read from
    // the file above, which have the base name.
    EXPECT_EQ(explorer.ActiveProject().files.last().title, path);
    EXPECT_EQ(Keys(path).value(QStringLiteral("Files/1/File")), QStringLiteral("lib/a.vxr"));
    EXPECT_EQ(Keys(path).value(QStringLiteral("Files/2/File")), QStringLiteral("../common/b.vxr"));
    EXPECT_EQ(Keys(path).value(QStringLiteral("Files/3/File")), QStringLiteral("c.vxr"));
    // "Add existing files" rewrites the file even when nothing is chosen.
    QFile::remove(path);
    // The removed file can only come back through the menu entry, since the dialog is cancelled. A
    // size of 3 shows that the members in memory were written, not an empty list.
    AnswerFiles({});
    explorer.RunContextEntry(QStringLiteral("Add existing files"), explorer.ProjectItem(0));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(Keys(path).value(QStringLiteral("Files/size")), QStringLiteral("3"));
}

TEST_F(FrameProjectWidgetTest, AWindowsProjectFileReadsTheSameAndAnUnreadableOneHasNoMembers)
{
    const QString windows =
        Write(QStringLiteral("w.mcp"), "[Build]\r\nTargetBinary=w.vxo\r\n\r\n[Files]\r\n"
                                       "1\\File=a.vxr\r\nsize=1\r\n");
    explorer.OpenProjects(windows);
    // The comparison is exact, so a carriage return left at the end of the value would fail here.
    EXPECT_EQ(Members(0), QStringList{QStringLiteral("a.vxr")});
    EXPECT_EQ(explorer.Projects().at(0).target, QStringLiteral("w.vxo"));
    const QString missing = Path(QStringLiteral("gone.mcp"));
    // A path that does not exist is still added as a project, without members and with the bare
    // base name as target: "gone", not "gone.vxo" as a new project would get. The first project
    // stays active.
    explorer.OpenProjects(missing);
    EXPECT_TRUE(explorer.Projects().at(1).files.isEmpty());
    EXPECT_EQ(explorer.Projects().at(1).target, QStringLiteral("gone"));
    EXPECT_EQ(explorer.ActiveProjectPath(), windows);
}

TEST_F(FrameProjectWidgetTest, ClosingTheActiveProjectOfThreeMakesTheFirstActive)
{
    const QString a = Write(QStringLiteral("a.mcp"), QByteArray());
    const QString b = Write(QStringLiteral("b.mcp"), QByteArray());
    const QString c = Write(QStringLiteral("c.mcp"), QByteArray());
    for (const QString& path : {a, b, c})
        explorer.OpenProjects(path);
    // Makes the middle project active, so that after closing it the first project and the one that
    // moves up into its place can be told apart.
    explorer.RunContextEntry(QStringLiteral("Set as active"), explorer.ProjectItem(1));
    EXPECT_EQ(explorer.ActiveProjectPath(), b);
    // Created after the three projects are open, so it records the closing alone.
    QSignalSpy count(&explorer, &FrameProject::FireProjectCountChanged);
    explorer.OnCloseCurrentProject();
    EXPECT_EQ(explorer.ActiveProjectPath(), a);
    EXPECT_TRUE(Bold(0));
    // Index 1 is now c.mcp, which moved up from index 2 when b.mcp was closed; it must not inherit
    // the active mark.
    EXPECT_FALSE(Bold(1));
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 2);
    explorer.OnCloseAllProject();
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
    // Looks at the last signal because the test does not fix how many are sent while the projects
    // are closed.
    EXPECT_EQ(count.last().at(0).toInt(), 0);
}

TEST_F(FrameProjectWidgetTest, TwoProjectsFromOneChoiceLeaveTheFirstActive)
{
    const QString a = Write(QStringLiteral("a.mcp"), QByteArray());
    const QString b = Write(QStringLiteral("b.mcp"), QByteArray());
    AnswerFiles({a, b});
    // The return value and the active project differ here: the call returns the last file chosen,
    // while the first one opened stays active.
    EXPECT_EQ(explorer.OpenProjects(QString()), b);
    EXPECT_EQ(explorer.Projects().size(), 2);
    EXPECT_EQ(explorer.ActiveProjectPath(), a);
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("Open Project File"));
}

TEST_F(FrameProjectWidgetTest, PropertiesMoveMembersAndCancelKeepsTheOrder)
{
    const QString path = Write(QStringLiteral("p.mcp"),
                               "[Files]\n1\\File=a.vxr\n2\\File=b.vxr\n3\\File=c.vxr\nsize=3\n");
    explorer.OpenProjects(path);
    // Moves the third member to the top. From a, b, c the first click gives a, c, b and the second
    // c, a, b. The selection has to follow the moved row, otherwise the second click would move a
    // different member.
    auto moveCUpTwice = [](QDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ListFiles"));
        auto* up = dialog->findChild<QToolButton*>(QStringLiteral("ToolMoveUp"));
        auto* down = dialog->findChild<QToolButton*>(QStringLiteral("ToolMoveDown"));
        // Nothing is selected when the dialog opens, so neither direction is available.
        EXPECT_FALSE(up->isEnabled());
        EXPECT_FALSE(down->isEnabled());
        list->setCurrentRow(2);
        EXPECT_TRUE(up->isEnabled());
        EXPECT_FALSE(down->isEnabled());
        up->click();
        up->click();
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_FALSE(up->isEnabled());
        EXPECT_TRUE(down->isEnabled());
    };
    // Capturing by reference works because the dialog is answered while ShowProjectProperties is
    // still running, when moveCUpTwice is alive.
    answerer.AnswerWith([&](QDialog* dialog) {
        moveCUpTwice(dialog);
        dialog->reject();
    });
    explorer.ShowProjectProperties(QString());
    // The moves were made in the dialog only; rejecting it leaves the project as it was. The next
    // round therefore starts from a, b, c again.
    EXPECT_EQ(Members(0), Strings({"a.vxr", "b.vxr", "c.vxr"}));
    answerer.AnswerWith([&](QDialog* dialog) {
        moveCUpTwice(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("EditTargetFile"))->clear();
        dialog->accept();
    });
    explorer.RunContextEntry(QStringLiteral("Project Properties"), explorer.ProjectItem(0));
    EXPECT_EQ(Members(0), Strings({"c.vxr", "a.vxr", "b.vxr"}));
    const auto keys = Keys(path);
    EXPECT_EQ(keys.value(QStringLiteral("Files/1/File")), QStringLiteral("c.vxr"));
    EXPECT_EQ(keys.value(QStringLiteral("Files/3/File")), QStringLiteral("b.vxr"));
    // A cleared target is not filled in again from the project name. value() also returns an empty
    // text for an absent key, so this holds whether the key is stored empty or left out.
    EXPECT_EQ(keys.value(QStringLiteral("Build/TargetBinary")), QString());
    ASSERT_EQ(answerer.Records().size(), 2);
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("Project Properties"));
}

TEST_F(FrameProjectWidgetTest, ADoubleClickOpensAMemberWithTheProjectsTitleAndRemoveDropsIt)
{
    const QString path =
        Write(QStringLiteral("p.mcp"), "[Files]\n1\\File=a.vxr\n2\\File=b.vxr\nsize=2\n");
    explorer.OpenProjects(path);
    QList<CVxrInfo> opened;
    QObject::connect(&explorer, &FrameProject::FireOpenFile,
                     [&opened](const CVxrInfo& file) { opened << file; });
    QTreeWidgetItem* member = explorer.ProjectItem(0)->child(1);
    // Emitting the tree's own signal reaches the explorer's handler without the need for a visible
    // window or a mouse position.
    emit Tree()->itemDoubleClicked(member, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().fileName, QStringLiteral("b.vxr"));
    EXPECT_EQ(opened.first().title, QStringLiteral("p"));
    // A double click on the project row itself opens nothing, so the count stays at 1.
    emit Tree()->itemDoubleClicked(explorer.ProjectItem(0), 0);
    EXPECT_EQ(opened.size(), 1);
    explorer.RunContextEntry(QStringLiteral("Remove file"), explorer.ProjectItem(0)->child(0));
    EXPECT_EQ(Members(0), QStringList{QStringLiteral("b.vxr")});
    EXPECT_EQ(Keys(path).value(QStringLiteral("Files/size")), QStringLiteral("1"));
}

// A right click in the tree pops up the menu of what lies under it; the entry chosen there acts
// on that item, not on the current or the active one.
TEST_F(FrameProjectWidgetTest, EachContextMenuOffersAndDoesWhatIsUnderTheClick)
{
    const QString first = Write(QStringLiteral("p.mcp"), "[Files]\n1\\File=a.vxr\nsize=1\n");
    const QString second = Write(QStringLiteral("q.mcp"), "[Files]\n1\\File=b.vxr\nsize=1\n");
    explorer.OpenProjects(first);
    explorer.OpenProjects(second);
    // The clicks below are computed from row rectangles and the viewport height, which need a laid
    // out window with room left under the rows.
    explorer.resize(300, 400);
    explorer.show();
    ASSERT_TRUE(Bold(0));

    enum Where {
        OnMember,
        OnProject,
        OnEmptySpace
    };
    struct Case {
        const char* name;
        Where where;
        int project;
        QStringList entries;  // an empty text is a separator
        const char* pick;
    };
    // The cases run in this order on the same explorer and build on each other. Both item cases
    // aim at project 1 while project 0 is active, so an entry that acted on the active project
    // would change the wrong one.
    const Case cases[] = {
        {"member", OnMember, 1, Strings({"Remove file"}), "Remove file"},
        {"project", OnProject, 1,
         Strings({"Set as active", "Close project", "Project Properties", nullptr,
                  "Add existing files"}),
         "Set as active"},
        {"empty space", OnEmptySpace, -1, Strings({"New project...", "Open project..."}),
         "Open project..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* item = nullptr;
        if (c.where == OnProject) item = explorer.ProjectItem(c.project);
        if (c.where == OnMember) item = explorer.ProjectItem(c.project)->child(0);
        QPoint at(5, Tree()->viewport()->height() - 5);  // below the last row
        if (item) at = Tree()->visualItemRect(item).center();
        // Makes sure that the point hits the intended row, or no row at all for empty space,
        // before the menu is judged.
        ASSERT_EQ(Tree()->itemAt(at), item);

        QStringList shown;
        bool popped = false;
        // The menu is expected to be open only while the signal below is being handled, so the
        // code that reads and answers it must be queued first and run from the event loop of the
        // menu. The captured locals are still alive then.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            popped = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                shown << (action->isSeparator() ? QString() : action->text());
                if (action->text() == QLatin1String(c.pick)) chosen = action;
            }
            if (chosen) {
                menu->setActiveAction(chosen);
                // Return on the active action triggers it and closes the menu as a user would,
                // where calling trigger() would leave the menu open.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &enter);
            } else {
                // Without a match the menu still has to be closed, or the emit below would not
                // return; the comparison of entries then reports the difference.
                menu->close();
            }
        });
        if (c.where == OnEmptySpace) AnswerFiles({});  // the open dialog, cancelled
        emit Tree()->customContextMenuRequested(at);
        EXPECT_TRUE(popped);
        EXPECT_EQ(shown, c.entries);
    }
    // What the picks did: b.vxr left q.mcp (and its file), q.mcp became active, and the open
    // dialog of empty space was shown at the last project folder.
    EXPECT_TRUE(Members(1).isEmpty());
    EXPECT_EQ(Keys(second).value(QStringLiteral("Files/size")), QStringLiteral("0"));
    EXPECT_EQ(Members(0), QStringList{QStringLiteral("a.vxr")});
    EXPECT_FALSE(Bold(0));
    EXPECT_TRUE(Bold(1));
    // A single record shows that neither removing a file nor setting the active project opened a
    // dialog.
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("Open Project File"));
    EXPECT_EQ(explorer.Projects().size(), 2);
}

TEST_F(FrameProjectWidgetTest, TheHideButtonHidesThePanelAndSaysSo)
{
    explorer.show();
    // Created after show(), so the one signal counted comes from the button.
    QSignalSpy visibility(&explorer, &FrameProject::FireVisibilityChanged);
    explorer.findChild<QToolButton*>(QStringLiteral("ToolHide"))->click();
    EXPECT_FALSE(explorer.isVisible());
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_FALSE(visibility.at(0).at(0).toBool());
}

}  // namespace

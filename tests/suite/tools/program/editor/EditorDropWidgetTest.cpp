// Files dropped on the Editor window: onto a project or one of its members, onto empty explorer
// space, elsewhere; project files, programs, build targets and other kinds.

#include "suite/tools/program/editor/EditorWindowFixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Builds a small project in a sandbox, drops files on a point of the shown Editor window and
// compares what ended up open with a table of expectations. A DropCase names the dropped files,
// the place and the resulting projects, members and documents; the fixture turns the place into
// window coordinates. The parameterized test sends the enter and drop events to the Editor window
// itself, so the window has to work out the target from the point. A separate test sends its
// events to a document's text area instead, where a drop can also be plain text.
enum class Where {
    Project,
    Member,
    EmptyExplorer,
    Outside
};

// One drop and the state expected after it. The expected lists are compared in order, so a file
// that lands in the right place but in the wrong sequence fails the case.
struct DropCase {
    const char* name;
    QList<const char*> files;  // names in the sandbox; "http:" ones are remote
    Where where;
    QList<const char*> projects;   // open project files' names afterwards
    // Each entry is "name|title". In these cases the member read from the project file has the
    // title "p", while a member added by a drop has the project's full path, written here with
    // {root} because the sandbox path is known only at run time.
    QList<const char*> members;    // members of "p.mcp" afterwards
    QList<const char*> documents;  // "name|title" of the open documents, new ones left out
    // When true, a file name is queued for the save dialog, and the check for pending answers at
    // the end then proves that the dialog really opened.
    bool answersSaveDialog;
};

class EditorDropTest : public EditorWindowFixture, public ::testing::WithParamInterface<DropCase>
{
protected:
    // Takes the text by value because QString::replace changes the string in place. For example
    // "a.vxr|{root}/p.mcp" becomes "a.vxr|" followed by the sandbox path and "/p.mcp".
    QString Expand(QString text) const
    {
        return text.replace(QStringLiteral("{root}"), QDir::cleanPath(sandbox.Root()));
    }
    // The result is in the Editor window's coordinates, since the events are sent to that window.
    // The item rectangles are only meaningful once the tree is visible and laid out.
    QPoint PointOf(Where where) const
    {
        auto* tree = editor->Explorer()->findChild<QTreeWidget*>(QStringLiteral("TreeFile"));
        QWidget* viewport = tree->viewport();
        QPoint local;
        switch (where) {
        case Where::Project:
            local = tree->visualItemRect(editor->Explorer()->ProjectItem(0)).center();
            break;
        case Where::Member:
            local = tree->visualItemRect(editor->Explorer()->ProjectItem(0)->child(0)).center();
            break;
        case Where::EmptyExplorer:
            // Five pixels above the bottom edge is empty as long as the one project and its one
            // member do not fill the height of the tree.
            local = QPoint(10, viewport->height() - 5);
            break;
        case Where::Outside:
            // Returns early because this point is relative to the tab widget and not to the tree's
            // viewport, which the common mapping below assumes.
            return editor->Tabs()->mapTo(editor.get(), editor->Tabs()->rect().center());
        }
        return viewport->mapTo(editor.get(), local);
    }
};

TEST_P(EditorDropTest, EachFileGoesWhereItWasDropped)
{
    const DropCase& c = GetParam();
    // The single member gives Where::Member a child item to hit, and it is the "m.vxr|p" that
    // every case expects to find still in the project.
    const QString project = Write(QStringLiteral("p.mcp"),
                                  "[Build]\nTargetBinary=p.vxo\n[Files]\n1\\File=m.vxr\nsize=1\n");
    Write(QStringLiteral("m.vxr"), "M\r\n");
    editor->Explorer()->OpenProjects(project);
    editor->resize(800, 600);
    editor->show();
    editor->SetViewState(CTervoTool::ViewShown);
    ASSERT_TRUE(editor->Explorer()->isVisible());
    RunEventsFor(100);  // the tree lays out its items

    QList<QUrl> urls;
    for (const char* file : c.files) {
        const QString name = QLatin1String(file);
        // A remote name becomes a URL without a file behind it; the other names are written to the
        // sandbox first, so that the local URLs point to existing files.
        if (name.startsWith(QStringLiteral("http:"))) {
            urls << QUrl(name);
            continue;
        }
        urls << QUrl::fromLocalFile(Write(name, "X\r\n"));
    }
    // Queued before the drop, because the dialog opens while the drop event is still being
    // handled.
    if (c.answersSaveDialog) AnswerFileDialog({Path(QStringLiteral("fresh.mcp"))});
    QMimeData data;
    // With no files the drag carries no URL list, only the text set below, which is what
    // NoUrlsAtAll needs.
    if (!urls.isEmpty()) data.setUrls(urls);
    data.setText(QStringLiteral("not a file"));
    // As a drag arrives: the window that takes the enter event receives the drop.
    const QPoint point = PointOf(c.where);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.get(), &enter);
    // Acceptance depends on URLs being present, not on their kind: the text file and the remote
    // program are accepted here too and are skipped only at the drop.
    EXPECT_EQ(enter.isAccepted(), !urls.isEmpty());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.get(), &drop);

    QStringList projects;
    for (const CVxrInfo& file : editor->Explorer()->ProjectFiles())
        projects << file.fileName;
    QStringList expectedProjects;
    for (const char* name : c.projects)
        expectedProjects << QLatin1String(name);
    EXPECT_EQ(projects, expectedProjects);
    QStringList members;
    // Index 0 is p.mcp, which was opened before the drop. The members of a project that the drop
    // itself adds are not compared.
    for (const CVxrInfo& member : editor->Explorer()->Projects().at(0).files)
        members << member.fileName + QLatin1Char('|') + member.title;
    QStringList expectedMembers;
    for (const char* name : c.members)
        expectedMembers << Expand(QLatin1String(name));
    EXPECT_EQ(members, expectedMembers);
    QStringList documents;
    for (const CVxrInfo& info : editor->Manager()->ListFiles(true))
        documents << info.fileName + QLatin1Char('|') + info.title;
    QStringList expectedDocuments;
    for (const char* name : c.documents)
        expectedDocuments << QLatin1String(name);
    EXPECT_EQ(documents, expectedDocuments);
    EXPECT_EQ(answerer.PendingAnswers(), 0);
}

// A program dropped on a project or on its member joins that project. On empty space it leads to a
// new project, fresh.mcp, unless a project file is among the dropped ones: then q.mcp opens and
// a.vxr becomes a plain document without a dialog. A build target dropped on a project opens as a
// document titled "p" and does not become a member. The case name is used as the test name, so it
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorDropTest,
    ::testing::Values(DropCase{"ProgramOntoAProject",
                               {"a.vxr"},
                               Where::Project,
                               {"p.mcp"},
                               {"m.vxr|p", "a.vxr|{root}/p.mcp"},
                               {},
                               false},
                      DropCase{"ProgramOntoAMember",
                               {"a.vxr", "B.VXR"},
                               Where::Member,
                               {"p.mcp"},
                               {"m.vxr|p", "a.vxr|{root}/p.mcp", "B.VXR|{root}/p.mcp"},
                               {},
                               false},
                      DropCase{"ProgramOntoEmptySpace",
                               {"a.vxr"},
                               Where::EmptyExplorer,
                               {"p.mcp", "fresh.mcp"},
                               {"m.vxr|p"},
                               {},
                               true},
                      DropCase{"ProjectAmongThemOntoEmptySpace",
                               {"q.mcp", "a.vxr"},
                               Where::EmptyExplorer,
                               {"p.mcp", "q.mcp"},
                               {"m.vxr|p"},
                               {"a.vxr|"},
                               false},
                      DropCase{"Elsewhere",
                               {"a.vxr", "t.vxo"},
                               Where::Outside,
                               {"p.mcp"},
                               {"m.vxr|p"},
                               {"a.vxr|", "t.vxo|"},
                               false},
                      DropCase{"ProjectInCapitals",
                               {"Q.MCP"},
                               Where::Outside,
                               {"p.mcp", "Q.MCP"},
                               {"m.vxr|p"},
                               {},
                               false},
                      DropCase{"TargetOntoAProject",
                               {"t.vxo"},
                               Where::Project,
                               {"p.mcp"},
                               {"m.vxr|p"},
                               {"t.vxo|p"},
                               false},
                      DropCase{"OtherKindsAndRemoteFilesSkipped",
                               {"n.txt", "http://host/x.vxr"},
                               Where::Outside,
                               {"p.mcp"},
                               {"m.vxr|p"},
                               {},
                               false},
                      DropCase{
                          "NoUrlsAtAll", {}, Where::Project, {"p.mcp"}, {"m.vxr|p"}, {}, false}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

using EditorDropWidgetTest = EditorWindowFixture;

// The same drag is sent twice to the first document's text area, once with a URL and once with
// text alone. The first must open a tab, the second must insert its text.
TEST_F(EditorDropWidgetTest, AFileDroppedOnADocumentOpensAndTextStillDropsAsText)
{
    editor->resize(800, 600);
    editor->show();
    editor->SetViewState(CTervoTool::ViewShown);
    RunEventsFor(100);
    QWidget* area = Document(0)->TextEdit()->viewport();
    const QPoint point = area->rect().center();
    // The point is in the viewport's own coordinates, so the events go to the viewport and not to
    // the Editor window.
    auto dropOn = [&](QMimeData& data) {
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &drop);
    };
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(Write(QStringLiteral("a.vxr"), "EN\r\n"))});
    // The drag offers the URL as text too, so the empty first document checked below shows that
    // the address was not inserted as text.
    file.setText(file.urls().first().toString());
    dropOn(file);
    EXPECT_EQ(TabTexts(), Strings({"Edit0", "a.vxr"}));
    EXPECT_TRUE(Document(0)->GetText().isEmpty());

    // Brings Edit0 to the front again, whichever tab the file drop left current, so that the text
    // is dropped on a visible document.
    editor->Tabs()->setCurrentIndex(0);
    QMimeData text;
    text.setText(QStringLiteral("MG 1"));
    dropOn(text);
    EXPECT_EQ(editor->Tabs()->count(), 2);
    EXPECT_EQ(Document(0)->GetText(), QStringLiteral("MG 1"));
}

}  // namespace

// The Information dock: Output lines, the Message page's limit, the turning splitter and the
// help browser's style sheet.

#include "tools/program/editor/DockInformation.h"

#include "data/TervoDataDir.h"
#include "data/commands/CommandSetReader.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Every test gets its own dock and drives it through the slots the Editor uses, then reads the
// result from the browsers' documents, so no window has to be shown.
class DockInformationWidgetTest : public ::testing::Test
{
protected:
    DockInformationWidgetTest() { EnsureWidgetApplication(); }

    // The order of these members matters. They are initialised before the constructor's body runs,
    // and a widget needs an existing application, so app comes before dock. On the way out the
    // dock goes first, while the sandbox still exists.
    QApplication* app = EnsureWidgetApplication();
    ProfileSandbox sandbox;
    DockInformation dock;
};

TEST_F(DockInformationWidgetTest, OutputLinesAreTrimmedParagraphsAndBlankOnesAddNothing)
{
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("Output"));
    auto* tabs = dock.findChild<QTabWidget*>(QStringLiteral("TabOutput"));
    // Only the Output page has a tab at the start; the Message page and the help browser are not
    // on view yet.
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Output"));
    EXPECT_TRUE(dock.HelpBrowser()->isHidden());

    QTextDocument* output = dock.OutputBrowser()->document();
    dock.OnOutputMessage(QStringLiteral("   Saving changes to a<b>&c.vxr \n"));
    dock.OnOutputMessage(QStringLiteral(" \t\n"));
    dock.OnOutputMessage(QStringLiteral("second"));
    // Three messages but two paragraphs, since the one of blanks, a tab and a line end trims to
    // nothing. The markup characters must come back as typed, which shows that the message is not
    // read as HTML.
    EXPECT_EQ(output->blockCount(), 2);
    EXPECT_EQ(output->firstBlock().text(), QStringLiteral("Saving changes to a<b>&c.vxr"));
    EXPECT_EQ(output->lastBlock().text(), QStringLiteral("second"));
    // A cleared document still holds one empty paragraph. The next message has to fill it;
    // otherwise the text would start with a blank line.
    dock.OutputBrowser()->clear();
    dock.OnOutputMessage(QStringLiteral("fresh"));
    EXPECT_EQ(dock.OutputBrowser()->toPlainText(), QStringLiteral("fresh"));
}

TEST_F(DockInformationWidgetTest, TheMessagePageKeepsItsLastParagraphsBeyondTheLimit)
{
    struct Case {
        int paragraphs;
        int kept;
    };
    for (const Case& c : {Case{5000, 5000}, Case{5001, 4900}}) {
        dock.MessageBrowser()->clear();
        QString text;
        // No line end after the last line, as it would add an empty paragraph and turn 5000 into
        // 5001.
        for (int i = 0; i < c.paragraphs; ++i)
            text += QStringLiteral("line %1").arg(i) +
                    (i + 1 < c.paragraphs ? QStringLiteral("\n") : QString());
        // An empty message must not add a paragraph; if it did, the first case would already pass
        // the limit.
        dock.OnProgramMessage(QString());
        dock.OnProgramMessage(text);
        QTextDocument* messages = dock.MessageBrowser()->document();
        EXPECT_EQ(messages->blockCount(), c.kept);
        EXPECT_EQ(messages->lastBlock().text(), QStringLiteral("line %1").arg(c.paragraphs - 1));
        EXPECT_EQ(messages->firstBlock().text(),
                  QStringLiteral("line %1").arg(c.paragraphs - c.kept));
    }
}

TEST_F(DockInformationWidgetTest, DockedAtASideTheSplitterStandsUpright)
{
    QMainWindow window;
    // Starting at the bottom makes the first case a real change. The areas then alternate between
    // side and top or bottom, so each step has to turn the splitter and none can pass on the
    // orientation left by the step before.
    window.addDockWidget(Qt::BottomDockWidgetArea, &dock);
    struct Case {
        Qt::DockWidgetArea area;
        Qt::Orientation orientation;
    };
    for (const Case& c :
         {Case{Qt::RightDockWidgetArea, Qt::Vertical}, Case{Qt::TopDockWidgetArea, Qt::Horizontal},
          Case{Qt::LeftDockWidgetArea, Qt::Vertical},
          Case{Qt::BottomDockWidgetArea, Qt::Horizontal}}) {
        window.addDockWidget(c.area, &dock);
        EXPECT_EQ(dock.SplitterOrientation(), c.orientation) << c.area;
    }
    window.removeDockWidget(&dock);
    // Docking made the window the parent of the dock, and removeDockWidget does not undo that.
    // Without this line the window would delete the dock, which is a member of the fixture and not
    // on the heap.
    dock.setParent(nullptr);
}

TEST_F(DockInformationWidgetTest, TheHelpStyleComesFromTheControllersFolderOrTheCommonOne)
{
    QTemporaryDir data;
    // The ASSERT inside leaves only this lambda, not the test, and works because the lambda
    // returns nothing.
    auto writeStyle = [&](const QString& folder, const QByteArray& css) {
        QDir().mkpath(data.path() + QStringLiteral("/doc/") + folder);
        QFile file(data.path() + QStringLiteral("/doc/") + folder + QStringLiteral("/style.css"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(css);
    };
    writeStyle(QStringLiteral("comref"), "p { color: green; }");
    // The explicit length keeps the zero byte and what follows: 18 characters of style, the zero
    // and the 7 of "ignored" make 26. The sheet expected below ends before the zero.
    writeStyle(QStringLiteral("VXR4040"), QByteArray("h1 { color: red; }\0ignored", 26));
    writeStyle(QStringLiteral("EMPTY"), QByteArray());
    // The variable belongs to the whole process and decides where the other tests find their data,
    // so its value is kept and written back in the last line. Nothing in between may leave the
    // test early.
    const QByteArray savedDataDir = qgetenv("TERVO_DATA_DIR");
    qputenv("TERVO_DATA_DIR", data.path().toLocal8Bit());
    QTextDocument* help = dock.HelpBrowser()->document();

    dock.LoadHelpStyle(QStringLiteral("VXR4040"));
    EXPECT_EQ(help->defaultStyleSheet(), QStringLiteral("h1 { color: red; }"));
    EXPECT_EQ(dock.HelpBrowser()->searchPaths(),
              QStringList{QDir(data.path() + QStringLiteral("/doc/VXR4040")).absolutePath()});
    // There is no folder of this name, so both the sheet and the search path come from comref.
    dock.LoadHelpStyle(QStringLiteral("OTHER"));
    EXPECT_EQ(help->defaultStyleSheet(), QStringLiteral("p { color: green; }"));
    EXPECT_EQ(dock.HelpBrowser()->searchPaths(),
              QStringList{data.path() + QStringLiteral("/doc/comref")});
    // An empty style file keeps the sheet; a missing one too.
    dock.LoadHelpStyle(QStringLiteral("EMPTY"));
    EXPECT_EQ(help->defaultStyleSheet(), QStringLiteral("p { color: green; }"));
    // With the common file gone and no controller name there is no sheet to load, and the green
    // one must survive.
    QFile::remove(data.path() + QStringLiteral("/doc/comref/style.css"));
    dock.LoadHelpStyle(QString());
    EXPECT_EQ(help->defaultStyleSheet(), QStringLiteral("p { color: green; }"));
    qputenv("TERVO_DATA_DIR", savedDataDir);
}

// What the Editor hands over while a known command is typed: the shipped reference page of the
// entry, found in the common folder when the controller has none of its own.
TEST_F(DockInformationWidgetTest, AShippedReferencePageIsShownForAKnownCommand)
{
    CommandSetReader reader(QStringLiteral("codeset.xml"));
    reader.Load();
    const CommandEntry entry = reader.Find(QStringLiteral("AC"));
    // Stops here if the command set has no page for the entry, since the checks below would then
    // say nothing about the lookup.
    ASSERT_FALSE(entry.refPage.isEmpty());
    dock.OnLoadHelp(QStringLiteral("VXR4040"), entry.helpKey, entry.refPage);
    // The page itself, found through the browser's search path.
    EXPECT_EQ(dock.HelpBrowser()->source(), QUrl(QStringLiteral("AC.html")));
    EXPECT_EQ(dock.HelpBrowser()->searchPaths(),
              QStringList{TervoDataDir() + QStringLiteral("/doc/comref")});
    EXPECT_TRUE(dock.HelpBrowser()->toPlainText().contains(QStringLiteral("AC: Acceleration")));
    // LoadHelpStyle is not called by this test, so the sheet has to come in with OnLoadHelp.
    EXPECT_FALSE(dock.HelpBrowser()->document()->defaultStyleSheet().isEmpty());

    // An entry without a page leaves the page shown before.
    dock.OnLoadHelp(QStringLiteral("VXR4040"), QString(), QString());
    EXPECT_TRUE(dock.HelpBrowser()->toPlainText().contains(QStringLiteral("AC: Acceleration")));
}

}  // namespace

// The document manager's traffic with the real highlighter thread and our language files.

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/FrameEditor.h"

#include "language/highlight/ThreadHighlighter.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kProgram = QStringLiteral("#LOOP\nSP 5\n' a note\nJP #LOOP\nEN");

ControllerInfo MotionController()
{
    ControllerInfo controller;
    controller.codeSet = QStringLiteral("CS_MOTION");
    return controller;
}

class EditorHighlightWidgetTest : public ::testing::Test
{
protected:
    EditorHighlightWidgetTest()
    {
        names.Reload(MotionController().codeSet);
        manager->SetDeviceInfo(MotionController(), names);
    }

    // The colours of a line: (start, length) per range.
    static QList<QPair<int, int>> Ranges(FrameEditor* document, int line)
    {
        QList<QPair<int, int>> ranges;
        const QTextBlock block = document->TextEdit()->document()->findBlockByNumber(line);
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            ranges.append({range.start, range.length});
        return ranges;
    }

    QApplication* app = EnsureWidgetApplication();
    ProfileSandbox sandbox;  // the data files of the source tree
    CommandNameSet names;
    CEditorTabWidget tabs;
    std::unique_ptr<CEditorManager> manager = std::make_unique<CEditorManager>(&tabs);
};

TEST_F(EditorHighlightWidgetTest, ADocumentIsColouredWhenThePassEnds)
{
    const CVxrInfo info = CVxrInfo::NewDocument(manager->NewDocumentName());
    ASSERT_TRUE(manager->OpenDocumentWithText(info, kProgram));
    FrameEditor* document = manager->CurrentDocument();
    ASSERT_TRUE(WaitWithEvents(
        [&] { return document->RepaintsPerLine() && !Ranges(document, 4).isEmpty(); }));
    WaitWithEvents([&] { return manager->Highlighter()->QueuedCount() == 0; });
    RunEventsFor(100);
    EXPECT_EQ(Ranges(document, 0), (QList<QPair<int, int>>{{0, 5}}));  // the label
    EXPECT_FALSE(Ranges(document, 1).isEmpty());                       // a command
    EXPECT_EQ(Ranges(document, 2).value(0).first, 0);                  // the comment
    EXPECT_GE(Ranges(document, 3).size(), 2);                          // command and label
    EXPECT_FALSE(document->IsModified() && tabs.tabText(0) != QStringLiteral("Edit0*"));
}

TEST_F(EditorHighlightWidgetTest, ClosingADocumentWhileItIsColouredCostsNothing)
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("#L%1;SP %1;' line").arg(i);
    for (int round = 0; round < 3; ++round) {
        const CVxrInfo info = CVxrInfo::NewDocument(manager->NewDocumentName());
        manager->OpenDocumentWithText(info, lines.join(QLatin1Char('\n')));
        manager->CurrentDocument()->OnRehighlight();
        RunEventsFor(30);
        manager->CloseDocument(info, true);
    }
    RunEventsFor(50);
    EXPECT_EQ(tabs.count(), 0);
    // Destruction stops and waits for the thread; formats still on their way are freed (the
    // leak checker of the sanitizer build would see them).
    manager.reset();
}

}  // namespace

// The program documents as a user sees them under a virtual display: a coloured program with its
// line bar, label list and the find bar; the completion pop-up; the first printed page.

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/FrameSearch.h"
#include "tools/program/editor/ProgramPrint.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Fifteen lines, counted from 0 as text blocks: block 6 is the first PR line and block 14 the last
// EN. The final line end adds an empty block 15, where the completion test types.
const QString kProgram = QStringLiteral("' Homing and a square move\n"
                                        "#AUTO\n"
                                        "  SP 20000,20000\n"
                                        "  AC 100000,100000\n"
                                        "  JS #HOME\n"
                                        "#LOOP\n"
                                        "  PR 5000,0;BGX;AMX\n"
                                        "  PR 0,5000;BGY;AMY\n"
                                        "  count=count+1\n"
                                        "  JP #LOOP,count<4\n"
                                        "  EN\n"
                                        "#HOME\n"
                                        "  HM;BG;AM\n"
                                        "  MG \"Homed\"\n"
                                        "  EN\n");

// The Editor's documents without the Editor window: the find bar above the tabs.
class DocumentWindow : public QWidget
{
public:
    DocumentWindow()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        search = new FrameSearch(this);
        tabs = new CEditorTabWidget(this);
        layout->addWidget(search);
        layout->addWidget(tabs);
        search->hide();
        setWindowTitle(QStringLiteral("Editor documents"));
    }
    FrameSearch* search;
    CEditorTabWidget* tabs;
};

// Every test builds the window, opens the same program through the manager, waits until it is
// coloured and then saves a picture. The pictures are not compared with a stored one; the tests
// check only that they are not flat, next to a few facts about the widgets.
class EditorDocumentScreenshotTest : public ::testing::Test
{
protected:
    // The platform is fixed when the application is created, so this has to run before the
    // constructor below calls EnsureWidgetApplication.
    static void SetUpTestSuite() { UseXcbPlatform(); }

    EditorDocumentScreenshotTest()
    {
        EnsureWidgetApplication();
        // Held by pointers, the sandbox and the window can be created in the body, after the
        // application exists.
        sandbox = std::make_unique<ProfileSandbox>();
        ControllerInfo controller;
        controller.name = QStringLiteral("VXR4040");
        controller.codeSet = QStringLiteral("CS_MOTION");
        controller.maxAxis = 4;
        // The names are loaded for the controller's code set before the manager gets them;
        // documents opened later are coloured and completed from these.
        names.Reload(controller.codeSet);
        window = std::make_unique<DocumentWindow>();
        manager = std::make_unique<CEditorManager>(window->tabs);
        manager->SetDeviceInfo(controller, names);
        window->resize(760, 480);
        window->move(30, 30);
    }
    ~EditorDocumentScreenshotTest() override
    {
        // The manager works on the window's tab widget, so it has to go while the window still
        // exists.
        manager.reset();
        window.reset();
    }

    FrameEditor* OpenProgram()
    {
        const QString path = sandbox->Root() + QStringLiteral("/square.vxr");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kProgram.toLatin1());
        // Closed explicitly, so that the text is on disk when the manager opens the file in the
        // next step.
        file.close();
        manager->OpenDocument(CVxrInfo(path, QString()));
        FrameEditor* document = manager->CurrentDocument();
        window->show();
        // Colouring runs from the event loop, not within OpenDocument. Block 14 is the last line
        // with text, so formats on it show that the colouring has reached the end. Without this
        // wait the picture could show a half coloured program.
        EXPECT_TRUE(WaitWithEvents([&] {
            const QTextBlock block = document->TextEdit()->document()->findBlockByNumber(14);
            return document->RepaintsPerLine() && !block.layout()->formats().isEmpty();
        }));
        RunEventsFor(100);
        return document;
    }

    std::unique_ptr<ProfileSandbox> sandbox;
    CommandNameSet names;
    std::unique_ptr<DocumentWindow> window;
    std::unique_ptr<CEditorManager> manager;
};

TEST_F(EditorDocumentScreenshotTest, AColouredProgramWithTheFindBar)
{
    FrameEditor* document = OpenProgram();
    document->TextEdit()->insertPlainText(QString());
    QTextCursor cursor(document->TextEdit()->document()->findBlockByNumber(6));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // Puts the cursor behind "AMX" in the first PR line, so that the picture shows an edited line
    // inside the loop.
    document->TextEdit()->setTextCursor(cursor);
    document->TextEdit()->insertPlainText(QStringLiteral(";WT 10"));
    window->search->OnShowSearch(QStringLiteral("LOOP"));
    RunEventsFor(200);
    EXPECT_GT(document->LabelCombo()->count(), 0);
    const QImage image = SaveScreenshot(window.get(), QStringLiteral("editor-document"));
    EXPECT_FALSE(IsFlatImage(image));
}

TEST_F(EditorDocumentScreenshotTest, TheCompletionPopup)
{
    FrameEditor* document = OpenProgram();
    // The cursor goes to the empty block behind the last line, so the typed text forms a line of
    // its own and "#LO" can be completed from the program's labels.
    document->TextEdit()->moveCursor(QTextCursor::End);
    for (const QChar c : QStringLiteral("  JP #LO")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(document->TextEdit(), &key);
        QApplication::processEvents();
    }
    // The pop-up is an asynchronous result of the typing, so the test waits for it; the ASSERT
    // avoids a picture without it.
    ASSERT_TRUE(WaitWithEvents([&] { return document->PopupMenu()->isVisible(); }));
    RunEventsFor(100);
    const QImage image =
        SaveScreenshot(window.get(), QStringLiteral("editor-completion"), {document->PopupMenu()});
    EXPECT_FALSE(IsFlatImage(image));
    document->PopupMenu()->hide();
}

TEST_F(EditorDocumentScreenshotTest, TheFirstPrintedPage)
{
    FrameEditor* document = OpenProgram();
    QPrinter printer(QPrinter::ScreenResolution);
    // The printer only supplies the page's size and resolution. With the PDF format no real device
    // is needed, and the painting itself goes to the image.
    printer.setOutputFormat(QPrinter::PdfFormat);
    SetUpProgramPrinter(printer, QStringLiteral("square.vxr"));
    const QSize page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    // Half an inch of white on each side, as the resolution is in dots per inch: at 96 it is 48
    // pixels, so the image is 96 pixels wider and higher than the printable area.
    const int margin = printer.resolution() / 2;
    QImage image(page + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(margin, margin);
        ProgramPrintJob job = document->PrintJob(false);
        const QList<PrintedPage> pages = PaintProgramPages(
            painter, page, [] {}, job);
        // The whole program fits on one page, so the image holds all of the printout.
        EXPECT_EQ(pages.size(), 1);
    }
    // Saving an image does not create missing folders.
    QDir().mkpath(ScreenshotFolder());
    ASSERT_TRUE(image.save(ScreenshotFolder() + QStringLiteral("/print-page1.png")));
    EXPECT_FALSE(IsFlatImage(image));
}

}  // namespace

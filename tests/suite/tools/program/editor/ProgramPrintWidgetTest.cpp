// Printing a program: paging, footers, the dialogs and a selection.

#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/ProgramPrint.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// A Letter page at screen resolution, as the printer gets it.
QSize LetterPage()
{
    QPrinter printer(QPrinter::ScreenResolution);
    // PDF output keeps the page size independent of whether a system printer is installed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    SetUpProgramPrinter(printer, QStringLiteral("x"));
    // The paintable area in pixels depends on the page layout, so it is read after the printer has
    // been set up.
    return printer.pageLayout().paintRectPixels(printer.resolution()).size();
}

// Paints the job onto a single image the size of a page and returns the footers of the pages.
// Pages are drawn on top of one another, as the image is not cleared between them.
QList<PrintedPage> PaintToImage(const ProgramPrintJob& job, QImage* firstPage = nullptr)
{
    QImage image(LetterPage(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QList<PrintedPage> pages;
    {
        // The inner scope ends the painter before the image it draws on goes away.
        QPainter painter(&image);
        bool first = true;
        pages = PaintProgramPages(
            painter, image.size(),
            [&] {
                // At the first page break the image holds page one alone, so this is the moment to
                // copy it. A job of one page has no break and is copied after the call instead.
                if (first && firstPage) *firstPage = image.copy();
                first = false;
            },
            job);
        if (first && firstPage) *firstPage = image.copy();
    }
    return pages;
}

class ProgramPrintWidgetTest : public ::testing::Test
{
protected:
    QString Pdf() const { return sandbox.Root() + QStringLiteral("/out.pdf"); }

    QApplication* app = EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ModalAnswerer answerer;
    FrameEditor editor{CVxrInfo(QString(), QStringLiteral("axis.vxr"), QStringLiteral("/p"))};
};

TEST_F(ProgramPrintWidgetTest, AnEmptyDocumentIsOnePageWithRowZero)
{
    editor.SetText(QString());
    const ProgramPrintJob job = editor.PrintJob(false);
    // An empty document still yields one empty line, numbered 0, and so one page rather than none.
    EXPECT_EQ(job.lines, QStringList{QString()});
    EXPECT_EQ(job.firstNumber, 0);
    const QList<PrintedPage> pages = PaintToImage(job);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].right, QStringLiteral("Page 1"));
    EXPECT_EQ(pages[0].centre, QStringLiteral("axis.vxr"));

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Pdf());
    SetUpProgramPrinter(printer, QStringLiteral("axis.vxr"));
    // The return value is the number of pages printed.
    EXPECT_EQ(editor.PrintTo(printer, false), 1);
    EXPECT_GT(QFile(Pdf()).size(), 0);
}

TEST_F(ProgramPrintWidgetTest, OneLineMoreThanABodyStartsASecondPageWithTheSameTime)
{
    ProgramPrintJob job;
    job.printed = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    job.fileName = QStringLiteral("a.vxr");
    int fitting = 0;
    // Adds one line at a time until a second page appears. The break comes before the assignment,
    // so fitting keeps the last count that still fitted and the job holds one line more. The limit
    // of 400 ends the loop if no second page ever starts, and the page count below then fails.
    for (int lines = 1; lines < 400; ++lines) {
        job.lines.append(QStringLiteral("SP %1").arg(lines));
        if (PaintToImage(job).size() > 1) break;
        fitting = lines;
    }
    const QList<PrintedPage> pages = PaintToImage(job);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(job.lines.size(), fitting + 1);
    // Guards against a page body so small that the test would pass with hardly a line on a page.
    EXPECT_GT(fitting, 10);
    EXPECT_EQ(pages[0].left, QStringLiteral("2026.03.04 05:06:07"));
    EXPECT_EQ(pages[1].left, pages[0].left);
    EXPECT_EQ(pages[1].right, QStringLiteral("Page 2"));
}

TEST_F(ProgramPrintWidgetTest, ASelectionPrintsItsLinesWithTheirOwnNumbers)
{
    editor.SetText(QStringLiteral("l0\nl1\nl2\nl3\nl4"));
    QTextCursor cursor(editor.TextEdit()->document());
    // Each line takes three characters with its line break, so l1 starts at 3 and l3 at 9.
    // Positions 4 and 10 lie in the middle of those lines, yet both are printed whole.
    cursor.setPosition(4);                            // inside l1
    cursor.setPosition(10, QTextCursor::KeepAnchor);  // inside l3
    editor.TextEdit()->setTextCursor(cursor);
    const ProgramPrintJob selected = editor.PrintJob(true);
    EXPECT_EQ(selected.lines,
              (QStringList{QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3")}));
    // Rows count from 0, so the first selected line, l1, keeps its number 1 from the full
    // document.
    EXPECT_EQ(selected.firstNumber, 1);
    // The selection is still set, but passing false prints the whole document.
    EXPECT_EQ(editor.PrintJob(false).lines.size(), 5);
}

// The page-setup dialog exists for system printers only; without one, printing goes to PDF and
// only the print dialog is shown.
TEST_F(ProgramPrintWidgetTest, ACancelledPrintDialogPrintsNothingACancelledPageSetupStillPrints)
{
    editor.SetText(QStringLiteral("SP 5"));
    // A default printer reports the native format when the system has a printer and falls back to
    // PDF otherwise; this decides how many dialogs each OnPrint call has to be given answers for.
    const bool systemPrinter = QPrinter().outputFormat() == QPrinter::NativeFormat;
    const QString pdf = Pdf();
    const auto printToPdf = [pdf](QDialog* dialog) {
        ASSERT_NE(qobject_cast<QPrintDialog*>(dialog), nullptr);
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(file, nullptr);
        file->setText(pdf);
        dialog->accept();
    };
    // Answers are used in the order they are queued, so the one for the page setup has to come
    // before the one for the print dialog.
    if (systemPrinter) answerer.AnswerWith([](QDialog* setup) { setup->reject(); });
    answerer.AnswerWith([](QDialog* print) { print->reject(); });
    editor.OnPrint();
    EXPECT_FALSE(QFile::exists(pdf));

    // The page setup is rejected again, but this time the print dialog is accepted, and a file
    // must appear.
    if (systemPrinter) answerer.AnswerWith([](QDialog* setup) { setup->reject(); });
    answerer.AnswerWith(printToPdf);
    editor.OnPrint();
    EXPECT_GT(QFile(pdf).size(), 0);
    // No answer is left over, so the dialogs that were expected did come up.
    EXPECT_EQ(answerer.PendingAnswers(), 0);
    ASSERT_FALSE(answerer.Records().isEmpty());
    EXPECT_EQ(answerer.Records().last().title, QStringLiteral("Print Document"));
}

}  // namespace

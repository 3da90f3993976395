/*
 * Prints program lines as a coloured two-column table with a footer on each page. BuildDocument
 * lays the whole job out as one text document, and PaintProgramPages then moves a window down it,
 * one body height per sheet. PrintProgram supplies a real printer as the painter's device; its
 * page layout has to be set beforehand, because the printable area is read from it.
 */
#include "tools/program/editor/ProgramPrint.h"

#include "language/highlight/ThreadHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableFormat>

namespace {

constexpr int kFooterSpace = 30;   // the body ends this far above the page bottom
constexpr int kFooterHeight = 20;  // the footer's band at the page bottom
constexpr qreal kMarginInch = 0.5;
const QString kDateFormat = QStringLiteral("yyyy.MM.dd HH:mm:ss");

// The print document: one table row per line, its number and its coloured text.
void BuildDocument(QTextDocument& document, const ProgramPrintJob& job)
{
    ThreadHighlighter colours;  // never started: colours one line at a time in this thread
    colours.SetDeviceLists(job.controller, job.commandNames);
    colours.SetFormats(job.preferences);
    document.setDefaultFont(job.preferences.DocFont);
    QTextCursor cursor(&document);
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    QTextTable* table = cursor.insertTable(job.lines.size(), 2, format);
    for (int i = 0; i < job.lines.size(); ++i) {
        // With firstNumber 10 the third row shows 12.
        table->cellAt(i, 0).firstCursorPosition().insertText(QString::number(job.firstNumber + i) +
                                                             QLatin1Char(' '));
        QTextCursor text = table->cellAt(i, 1).firstCursorPosition();
        const int start = text.position();
        text.insertText(job.lines[i]);
        // Inserting the text moved the cursor to its end, so it goes back to the start of the line
        // before the colouring.
        text.setPosition(start);
        colours.HighlightDocument(text, job.lines[i]);
    }
}

}  // namespace

void SetUpProgramPrinter(QPrinter& printer, const QString& documentName)
{
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(kMarginInch, kMarginInch, kMarginInch, kMarginInch),
                           QPageLayout::Inch);
    printer.setDocName(documentName);
}

QList<PrintedPage> PaintProgramPages(QPainter& painter, const QSize& page,
                                     const std::function<void()>& newPage,
                                     const ProgramPrintJob& job)
{
    QTextDocument document;
    BuildDocument(document, job);

    // On a page 1000 high the body takes rows 0 to 969 and the footer 980 to 999, which leaves a
    // gap of ten between them.
    const QRect body(0, 0, page.width(), page.height() - kFooterSpace);
    const QRect footer(0, page.height() - kFooterHeight, page.width(), kFooterHeight);
    document.setPageSize(body.size());
    // One unit is taken off so that a document running one unit past a window does not cost
    // another sheet: with a body of 970, a height of 971 still gives one page.
    const QRect content(QPoint(0, 0), document.size().toSize() - QSize(1, 1));
    const QString printed = job.printed.toString(kDateFormat);

    QList<PrintedPage> pages;
    painter.save();
    QRect window = body;
    while (window.intersects(content)) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = window;
        context.palette.setColor(QPalette::Text, job.preferences.DocForeground);
        painter.setClipRect(window);
        document.documentLayout()->draw(&painter, context);
        pages.append(
            {printed, job.fileName, QStringLiteral("Page ") + QString::number(pages.size() + 1)});
        window.translate(0, window.height());
        // Drops the clip and the shift of the body, as the footer lies outside both. The save
        // below pairs with the next restore, or with the one after the loop.
        painter.restore();
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, pages.last().left);
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter, pages.last().centre);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, pages.last().right);
        painter.save();
        // The next window's part of the document lands at the top of the sheet.
        painter.translate(0, -pages.size() * window.height());
        // The window has moved on already, so a new sheet starts just when some content is left
        // for it and no blank page ends the print.
        if (window.intersects(content)) newPage();
    }
    painter.restore();
    return pages;
}

QList<PrintedPage> PrintProgram(QPrinter& printer, const ProgramPrintJob& job)
{
    // The size of the printable area is enough, because the painter's origin lies at that area's
    // top left corner.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    QPainter painter(&printer);
    return PaintProgramPages(
        painter, page.size(), [&printer] { printer.newPage(); }, job);
}

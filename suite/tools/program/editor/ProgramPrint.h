#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "settings/ToolSettings.h"

class QPainter;
class QPrinter;

// What one print-out shows: the lines with their numbers, coloured as in the editor, and the
// footer's texts.
struct ProgramPrintJob {
    QStringList lines;
    int firstNumber = 0;  // the number printed beside the first line
    QString fileName;     // the footer's centre
    QDateTime printed;    // the footer's left, taken once for every page
    ToolSettings preferences;
    ControllerInfo controller;
    CommandNameSet commandNames;
};

// The footer of one printed page.
struct PrintedPage {
    QString left;  // date and time
    QString centre;
    QString right;  // "Page n"
};

// Pages the job onto a painter whose pages are `page` big (device units at screen resolution):
// a body-high window moved down the coloured two-column document, a footer on each page;
// newPage starts the next sheet. Returns the footers, one per page.
QList<PrintedPage> PaintProgramPages(QPainter& painter, const QSize& page,
                                     const std::function<void()>& newPage,
                                     const ProgramPrintJob& job);

// The same onto a printer that is set up already.
QList<PrintedPage> PrintProgram(QPrinter& printer, const ProgramPrintJob& job);

// Page margins, orientation and paper of every program print-out.
void SetUpProgramPrinter(QPrinter& printer, const QString& documentName);

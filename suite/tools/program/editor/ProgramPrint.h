#pragma once

#include <QDateTime>
#include <QStringList>

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "settings/ToolSettings.h"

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

// Pages the job onto the printer (already set up): a body-high window moved down the coloured
// two-column document, a footer on each page. Returns the number of pages.
int PrintProgram(QPrinter& printer, const ProgramPrintJob& job);

// Page margins, orientation and paper of every program print-out.
void SetUpProgramPrinter(QPrinter& printer, const QString& documentName);

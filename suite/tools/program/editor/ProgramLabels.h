#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTextDocument;

// A routine label found in a program: the matched text (with the ';' in front when it follows
// one, blanks after '#', at most seven name characters) and its line, from 0.
struct ProgramLabel {
    QString text;
    int line = 0;
};

// Every label of the document, sorted by text (UTF-16 code units); a label begins a line or
// follows a ';' directly.
QList<ProgramLabel> FindProgramLabels(const QTextDocument& document);
// The same over lines of text (line i is lines[i]).
QList<ProgramLabel> FindProgramLabels(const QStringList& lines);

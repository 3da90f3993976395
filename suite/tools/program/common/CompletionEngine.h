#pragma once

#include "tools/program/common/CompletionItem.h"
#include "tools/program/common/CompletionSide.h"

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandEntry.h"
#include "data/commands/CommandNameSet.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the completion found for the statement under the cursor.
struct CompletionResult {
    QList<CompletionItem> items;  // the pop-up's entries, in order; empty: offer nothing
    // A command whose argument is a bracketed expression gets its brackets at once, pop-up or
    // not (the tool inserts it as it would a chosen item).
    bool hasImmediate = false;
    CompletionItem immediate;
    // A command was recognised: the tool shows the help of this entry (its type is not
    // CommandTypeNone when set).
    bool hasHelp = false;
    CommandEntry helpEntry;
};

// The command completion of both program tools: a pure function of the text being typed and
// of the tool's name lists, limits, labels and side. It reads no files and touches no widget;
// each tool shows and inserts its offers in its own way.
class CompletionEngine
{
public:
    // Seen by the completion: the line that holds the cursor and the cursor's column in it,
    // the tool's name lists (Terminal: command entries, Editor: embedded ones), the controller
    // whose limits bound the axis, thread and handle choices, the document's labels ("#LOOP";
    // empty for the Terminal) and the tool's side.
    struct Input {
        QString line;
        int column = 0;
        const CommandNameSet* names = nullptr;
        ControllerInfo controller;
        QStringList labels;
        CompletionSide side;
    };

    // Thread and Ethernet handle counts offered at most (digits 0..7, letters A..H).
    static constexpr int kMaxThreadChoices = 8;
    static constexpr int kMaxEthernetChoices = 8;
    // Back counts of the templates: the cursor ends where the user writes next.
    static constexpr int kEndOfFunctionBack = 25;
    static constexpr int kIfElseBack = 55;
    static constexpr int kEndIfBack = 29;

    static CompletionResult Complete(const Input& input);

    // The choices for the argument of a recognised command (also used after a two-letter
    // command or an exact operand), and the help and immediate insertion it brings.
    static void AddArgumentChoices(const CommandEntry& entry, const Input& input,
                                   CompletionResult& result);

    // The statement being typed: the text of the line's last statement up to the cursor,
    // trimmed; empty when nothing is to be offered (a blank before the cursor, an empty
    // statement after ';', nothing typed).
    static QString StatementAtCursor(const Input& input);
};

#pragma once
// The language of one connection's controller model: the entries its code set names, by
// type. The dashboard owns one per connection and hands copies to its tools.

#include "data/commands/CommandEntry.h"

#include <QList>
#include <QMetaType>
#include <QString>

class CommandNameSet
{
public:
    // Reads "codeset.xml" from the data folder and fills the lists for codeSet.
    void Reload(const QString& codeSet);

    QString codeSet;
    QList<CommandEntry> operators;
    QList<CommandEntry> operands;
    QList<CommandEntry> functions;
    QList<CommandEntry> keywords;
    QList<CommandEntry> subroutines;
};

Q_DECLARE_METATYPE(CommandNameSet)

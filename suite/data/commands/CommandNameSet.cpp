/*
 * Fills the per-type entry lists of one code set through a temporary CommandSetReader.
 */
#include "data/commands/CommandNameSet.h"

#include "data/commands/CommandSetReader.h"

namespace {
const QString kCommandSetFile = QStringLiteral("codeset.xml");
}

void CommandNameSet::Reload(const QString& codeSetName)
{
    CommandSetReader reader(kCommandSetFile);
    // Load must come first: EntriesOf looks names up in the hash it fills, so without it each list
    // would stay empty.
    reader.Load();
    codeSet = codeSetName;
    functions = reader.EntriesOf(codeSetName, CommandTypeFunction);
    keywords = reader.EntriesOf(codeSetName, CommandTypeKeyword);
    operators = reader.EntriesOf(codeSetName, CommandTypeOperator);
    operands = reader.EntriesOf(codeSetName, CommandTypeOperand);
    subroutines = reader.EntriesOf(codeSetName, CommandTypeSubroutine);
}

#pragma once
// Reads the command set "codeset.xml": every entry of the language, the groups, and per code
// set (a model's codeSet) the names that make up that model's language. Reports nothing: a
// missing or malformed file gives empty lists and empty entries.

#include "data/commands/CommandEntry.h"
#include "data/commands/CommandGroupEntry.h"

#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CommandSetReader
{
public:
    // fileName: relative names lie in the data folder.
    explicit CommandSetReader(const QString& fileName);

    // Reads every entry of "vxrRef" into the lists and the hash (a later entry with the same
    // key replaces the earlier one in the hash; the list then holds the key twice).
    void Load();
    // One entry element of the given type; the empty entry for a null element.
    CommandEntry ReadEntry(int type, const QDomElement& element) const;
    // The entries a code set names for a type, in its list's order; needs Load first.
    QList<CommandEntry> EntriesOf(const QString& codeSet, int type) const;
    // The entry of a name (trimmed); the empty entry when there is none.
    CommandEntry Find(const QString& name) const;
    // The groups of "vxrGroup", in document order.
    QList<CommandGroupEntry> ReadGroups() const;

    const QStringList& Functions() const { return m_functions; }
    const QStringList& Keywords() const { return m_keywords; }
    const QStringList& Operators() const { return m_operators; }
    const QStringList& Operands() const { return m_operands; }
    const QStringList& Subroutines() const { return m_subroutines; }

private:
    QStringList* KeyListOf(int type);

    QString m_fileName;
    QStringList m_functions;
    QStringList m_keywords;
    QStringList m_operators;
    QStringList m_operands;
    QStringList m_subroutines;
    QHash<QString, CommandEntry> m_entries;
};

// The element tag of an entry type ("keyword" for 1 ... "subroutine" for 5); empty otherwise.
QString CommandTypeTag(int type);

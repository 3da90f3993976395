/*
 * Turns the XML command set into CommandEntry records and picks out those that belong to one code
 * set. Load walks the entry elements type by type, has ReadEntry convert each one, and stores the
 * result in a hash by key, with the keys also listed per type. EntriesOf then reads the file again
 * for the code set's comma-separated names and resolves them against that hash, while Find uses
 * the hash alone. ReadGroups works without Load.
 */
#include "data/commands/CommandSetReader.h"

#include "data/DataFileDocument.h"

#include <optional>

namespace {

const QString kEntriesTag = QStringLiteral("vxrRef");
const QString kGroupsTag = QStringLiteral("vxrGroup");
const QString kGroupTag = QStringLiteral("type");
const QString kTrue = QStringLiteral("true");
// Entry types in the order Load visits them.
constexpr int kLoadOrder[] = {CommandTypeKeyword, CommandTypeFunction, CommandTypeOperator,
                              CommandTypeOperand, CommandTypeSubroutine};
// A subroutine shows as it is called in a program.
const QString kSubroutinePrefix = QStringLiteral("#");

// The default applies only to an absent attribute; one that is present but blank gives an empty
// string.
QString TrimmedAttribute(const QDomElement& element, const QString& name,
                         const QString& defaultValue = QString())
{
    return element.attribute(name, defaultValue).trimmed();
}

bool IsTrueIgnoringCase(const QString& text)
{
    return text.compare(kTrue, Qt::CaseInsensitive) == 0;
}

std::optional<QDomElement> RootOf(const QString& fileName)
{
    const std::optional<QDomDocument> document = ReadDataFileDocument(fileName);
    if (!document) return std::nullopt;
    return document->documentElement();
}

}  // namespace

// The same tags name the entry elements under "vxrRef" and the name lists inside a code set, so
// Load and EntriesOf both depend on them.
QString CommandTypeTag(int type)
{
    switch (type) {
    case CommandTypeKeyword:
        return QStringLiteral("keyword");
    case CommandTypeFunction:
        return QStringLiteral("function");
    case CommandTypeOperator:
        return QStringLiteral("operator");
    case CommandTypeOperand:
        return QStringLiteral("operand");
    case CommandTypeSubroutine:
        return QStringLiteral("subroutine");
    default:
        return QString();
    }
}

CommandSetReader::CommandSetReader(const QString& fileName) : m_fileName(fileName) {}

// Gives null for an unknown type; Load can use the result unchecked because it passes only the
// types in kLoadOrder.
QStringList* CommandSetReader::KeyListOf(int type)
{
    switch (type) {
    case CommandTypeKeyword:
        return &m_keywords;
    case CommandTypeFunction:
        return &m_functions;
    case CommandTypeOperator:
        return &m_operators;
    case CommandTypeOperand:
        return &m_operands;
    case CommandTypeSubroutine:
        return &m_subroutines;
    default:
        return nullptr;
    }
}

void CommandSetReader::Load()
{
    // Clearing before the read means a failed reload leaves the reader empty instead of holding
    // entries from an earlier load.
    m_functions.clear();
    m_keywords.clear();
    m_operators.clear();
    m_operands.clear();
    m_subroutines.clear();
    m_entries.clear();
    const std::optional<QDomElement> root = RootOf(m_fileName);
    if (!root) return;
    const QDomElement entries = root->firstChildElement(kEntriesTag);
    if (entries.isNull()) return;
    // The types share one hash, so this order also settles clashes between them: a key used by a
    // keyword and an operand resolves to the operand, which is visited later.
    for (const int type : kLoadOrder) {
        const QString tag = CommandTypeTag(type);
        QStringList* keys = KeyListOf(type);
        for (QDomElement element = entries.firstChildElement(tag); !element.isNull();
             element = element.nextSiblingElement(tag)) {
            const CommandEntry entry = ReadEntry(type, element);
            keys->append(entry.key);
            m_entries.insert(entry.key, entry);
        }
    }
}

CommandEntry CommandSetReader::ReadEntry(int type, const QDomElement& element) const
{
    if (element.isNull()) return CommandEntry();
    const QString key = TrimmedAttribute(element, QStringLiteral("key"));
    // The fallbacks chain: pattern falls back to key, and display to pattern. A subroutine with
    // only the key "AB" gets pattern "AB" and display "#AB"; the prefix is added last so that key
    // and pattern stay without it.
    const QString pattern = TrimmedAttribute(element, QStringLiteral("pattern"), key);
    QString display = TrimmedAttribute(element, QStringLiteral("display"), pattern);
    if (type == CommandTypeSubroutine) display.prepend(kSubroutinePrefix);
    // Keywords are statements of a program, not commands, unless they say so.
    const QString commandDefault = type == CommandTypeKeyword ? QStringLiteral("false") : kTrue;
    // A missing "min" and min="0" both give minimum 0; only noMinimum tells them apart. Text that
    // is not a number also converts to 0.
    const QString minimumAttribute = QStringLiteral("min");
    return CommandEntry(
        type, key, display, element.text().trimmed(), pattern,
        TrimmedAttribute(element, QStringLiteral("append")),
        TrimmedAttribute(element, QStringLiteral("group")),
        TrimmedAttribute(element, QStringLiteral("operand")),
        TrimmedAttribute(element, QStringLiteral("helpKey")),
        TrimmedAttribute(element, QStringLiteral("refPage")),
        TrimmedAttribute(element, QStringLiteral("appendPattern")),
        IsTrueIgnoringCase(element.attribute(QStringLiteral("embedded"), kTrue)),
        IsTrueIgnoringCase(element.attribute(QStringLiteral("command"), commandDefault)),
        !element.hasAttribute(minimumAttribute),
        element.attribute(minimumAttribute, QStringLiteral("0")).toInt(),
        element.attribute(QStringLiteral("max"), QStringLiteral("0")).toInt(),
        element.attribute(QStringLiteral("rule")));
}

QList<CommandEntry> CommandSetReader::EntriesOf(const QString& codeSet, int type) const
{
    QList<CommandEntry> result;
    const QString setName = codeSet.trimmed();
    const QString tag = CommandTypeTag(type);
    if (setName.isEmpty() || tag.isEmpty()) return result;
    const std::optional<QDomElement> root = RootOf(m_fileName);
    if (!root) return result;
    // Calling firstChildElement on a null element gives another null element, so the one check
    // below covers both an unknown code set and a missing type list.
    const QDomElement list = root->firstChildElement(setName).firstChildElement(tag);
    if (list.isNull()) return result;
    const QStringList pieces = list.text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Blank pieces and names without a loaded entry are dropped silently, while repeated names are
    // kept: "AB, ,CD,AB" gives AB, CD, AB if both are loaded. SkipEmptyParts does not catch the
    // piece that holds just a space, hence the test after trimming.
    for (const QString& piece : pieces) {
        const QString name = piece.trimmed();
        const auto found = m_entries.constFind(name);
        if (!name.isEmpty() && found != m_entries.constEnd()) result.append(found.value());
    }
    return result;
}

CommandEntry CommandSetReader::Find(const QString& name) const
{
    const QString key = name.trimmed();
    // An element without a key is stored under the empty string, so the empty name is refused here
    // instead of returning that element.
    if (key.isEmpty()) return CommandEntry();
    return m_entries.value(key, CommandEntry());
}

QList<CommandGroupEntry> CommandSetReader::ReadGroups() const
{
    QList<CommandGroupEntry> groups;
    const std::optional<QDomElement> root = RootOf(m_fileName);
    if (!root) return groups;
    const QDomElement groupList = root->firstChildElement(kGroupsTag);
    for (QDomElement element = groupList.firstChildElement(kGroupTag); !element.isNull();
         element = element.nextSiblingElement(kGroupTag)) {
        CommandGroupEntry group;
        group.key = element.attribute(QStringLiteral("key"));
        group.display = element.attribute(QStringLiteral("display"));
        // Unlike the flags in ReadEntry, this comparison is exact: only lower-case "true" without
        // surrounding spaces marks a default group.
        group.isDefault =
            element.attribute(QStringLiteral("default"), QStringLiteral("false")) == kTrue;
        groups.append(group);
    }
    return groups;
}

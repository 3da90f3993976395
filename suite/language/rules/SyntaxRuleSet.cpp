#include "language/rules/SyntaxRuleSet.h"

#include <QDomDocument>

#include "data/DataFileDocument.h"
#include "data/TervoDataDir.h"
#include "language/syntax/AxisLimits.h"
#include "language/rules/LeftRecursion.h"
#include "language/rules/SyntaxRuleReader.h"

namespace {

const QString kRuleFileName = QStringLiteral("syntax.xml");

QString ParseFault(const QString& where, const QString& error, int line, int column)
{
    return QStringLiteral("%1: not well-formed XML at line %2, column %3: %4")
        .arg(where)
        .arg(line)
        .arg(column)
        .arg(error);
}

}  // namespace

const QString SyntaxRuleSet::kTooDeeplyNested = QStringLiteral("too deeply nested");

SyntaxRuleSet::SyntaxRuleSet() : SyntaxRuleSet(TervoDataFilePath(kRuleFileName)) {}

SyntaxRuleSet::SyntaxRuleSet(const QString& path)
{
    LoadFile(path);
}

SyntaxRuleSet SyntaxRuleSet::FromText(const QString& xml)
{
    SyntaxRuleSet rules{EmptyTag{}};
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (document.setContent(xml, false, &error, &line, &column)) {
        rules.LoadDocument(document);
    } else {
        rules.loadFaults.append(ParseFault(QStringLiteral("rule text"), error, line, column));
    }
    return rules;
}

// A file that cannot be read, is too large or does not parse leaves the rule set empty; what
// was wrong goes to loadFaults. The parser reads the file's own encoding declaration.
void SyntaxRuleSet::LoadFile(const QString& path)
{
    QString problem;
    const std::optional<QByteArray> bytes = ReadDataFileBytes(path, &problem);
    if (!bytes) {
        loadFaults.append(problem);
        return;
    }
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(*bytes, false, &error, &line, &column)) {
        loadFaults.append(ParseFault(path, error, line, column));
        return;
    }
    LoadDocument(document);
}

void SyntaxRuleSet::SetController(const ControllerInfo& newController)
{
    controller = ClampAxisCounts(newController);
}

// A file that does not parse leaves the rule set empty; nothing is reported.
void SyntaxRuleSet::LoadDocument(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    for (QDomElement element = root.firstChildElement(QStringLiteral("define")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("define"))) {
        const SyntaxDefine define = ParseSyntaxDefine(element);
        if (define.type != DefineType::None) {
            defines.append(define);
        }
    }
    for (int position = defines.size() - 1; position >= 0; --position) {
        defineByKey_.insert(defines.at(position).key, position);  // the first one stays
    }
    for (QDomElement element = root.firstChildElement(QStringLiteral("instruction"));
         !element.isNull(); element = element.nextSiblingElement(QStringLiteral("instruction"))) {
        instructions.append(ParseSyntaxInstruction(element));
    }
    for (const SyntaxInstruction& instruction : instructions) {
        firstTokenTypes_.append(FirstTokenTypeOf(instruction));
    }
    FindLeftRecursion();
}

// A define that can reach itself again before any token is taken would make the check recurse
// for ever: it is a fault of the rule file, reported here and refused when checked.
void SyntaxRuleSet::FindLeftRecursion()
{
    leftRecursive_ = QVector<bool>(defines.size(), false);
    for (const QList<int>& group : FindLeftRecursiveDefines(defines)) {
        QStringList keys;
        for (int position : group) {
            leftRecursive_[position] = true;
            keys.append(defines.at(position).key);
        }
        loadFaults.append(
            keys.size() == 1
                ? QStringLiteral("Left-recursive rule %1: it names itself before taking a token")
                      .arg(keys.first())
                : QStringLiteral(
                      "Left-recursive rules %1: they name each other before taking a token")
                      .arg(keys.join(QStringLiteral(", "))));
    }
}

// An instruction without invoke applies only when its first element, a required set, finds its
// define matched. For a pattern define that begins with a required token element, that needs
// the statement's first token to have the element's type; other shapes give no such type.
int SyntaxRuleSet::FirstTokenTypeOf(const SyntaxInstruction& instruction) const
{
    constexpr int kNoFilter = -1;
    if (instruction.logic.isEmpty()) {
        return kNoFilter;
    }
    const SyntaxLogic& first = instruction.logic.first();
    if (first.kind != LogicKind::Set || first.optional) {
        return kNoFilter;
    }
    const SyntaxDefine* head = FindDefine(first.key);
    if (head == nullptr || head->type != DefineType::Pattern || head->logic.isEmpty()) {
        return kNoFilter;
    }
    const SyntaxLogic& headFirst = head->logic.first();
    if (headFirst.kind != LogicKind::Token || headFirst.optional) {
        return kNoFilter;
    }
    return headFirst.tokenType;
}

const SyntaxDefine* SyntaxRuleSet::FindDefine(const QString& key) const
{
    const auto found = defineByKey_.constFind(key);
    return found == defineByKey_.constEnd() ? nullptr : &defines.at(found.value());
}

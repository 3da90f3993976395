#include "language/rules/SyntaxRuleSet.h"

#include <QDomDocument>
#include <QFile>

#include "client/data/TervoDataDir.h"
#include "language/checker/AxisLimits.h"
#include "language/rules/SyntaxRuleReader.h"

namespace {

const QString kRuleFileName = QStringLiteral("syntax.xml");

// The parser reads the file's own encoding declaration.
QDomDocument ReadRuleDocument(const QString& path) {
  QDomDocument document;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text) && !document.setContent(&file, false)) {
    document.clear();
  }
  return document;
}

}  // namespace

SyntaxRuleSet::SyntaxRuleSet() : SyntaxRuleSet(TervoDataFilePath(kRuleFileName)) {}

SyntaxRuleSet::SyntaxRuleSet(const QString& path) { LoadDocument(ReadRuleDocument(path)); }

SyntaxRuleSet SyntaxRuleSet::FromText(const QString& xml) {
  SyntaxRuleSet rules{EmptyTag{}};
  QDomDocument document;
  if (document.setContent(xml, false)) {
    rules.LoadDocument(document);
  }
  return rules;
}

void SyntaxRuleSet::SetController(const ControllerInfo& newController) {
  controller = ClampAxisCounts(newController);
}

// A file that does not parse leaves the rule set empty; nothing is reported.
void SyntaxRuleSet::LoadDocument(const QDomDocument& document) {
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
  for (QDomElement element = root.firstChildElement(QStringLiteral("instruction")); !element.isNull();
       element = element.nextSiblingElement(QStringLiteral("instruction"))) {
    instructions.append(ParseSyntaxInstruction(element));
  }
  for (const SyntaxInstruction& instruction : instructions) {
    firstTokenTypes_.append(FirstTokenTypeOf(instruction));
  }
}

// An instruction without invoke applies only when its first element, a required set, finds its
// define matched. For a pattern define that begins with a required token element, that needs
// the statement's first token to have the element's type; other shapes give no such type.
int SyntaxRuleSet::FirstTokenTypeOf(const SyntaxInstruction& instruction) const {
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

const SyntaxDefine* SyntaxRuleSet::FindDefine(const QString& key) const {
  const auto found = defineByKey_.constFind(key);
  return found == defineByKey_.constEnd() ? nullptr : &defines.at(found.value());
}

#include "language/rules/SyntaxRuleReader.h"

#include "language/syntax/SyntaxVocabulary.h"

namespace {

const QString kTrue = QStringLiteral("true");

// Only the exact text "true" is true, whatever the default.
bool ReadFlag(const QDomElement& element, const QString& name, const QString& fallback)
{
    return element.attribute(name, fallback) == kTrue;
}

int ReadSize(const QDomElement& element, const QString& name)
{
    return element.attribute(name, QStringLiteral("1")).toInt();  // 0 when not a number
}

QList<SyntaxLogic> ReadLogicChildren(const QDomElement& parent)
{
    QList<SyntaxLogic> logic;
    for (QDomElement child = parent.firstChildElement(QStringLiteral("logic")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("logic"))) {
        SyntaxLogic element = ParseSyntaxLogic(child);
        if (element.kind != LogicKind::NoLogic) {
            logic.append(element);
        }
    }
    return logic;
}

}  // namespace

int LogicKindByName(const QString& word)
{
    static const char* const kWords[] = {"NoLogic",      "token",      "set",   "arithmetic",
                                         "motionTarget", "motionMask", "values"};
    for (int kind = LogicKind::Token; kind <= LogicKind::Values; ++kind) {
        if (word == QLatin1String(kWords[kind])) {
            return kind;
        }
    }
    return LogicKind::NoLogic;
}

int DefineTypeByName(const QString& word)
{
    if (word == QLatin1String("pattern")) {
        return DefineType::Pattern;
    }
    if (word == QLatin1String("set")) {
        return DefineType::Set;
    }
    return DefineType::None;
}

SyntaxLogic ParseSyntaxLogic(const QDomElement& element)
{
    const QString no = QStringLiteral("false");
    SyntaxLogic logic;
    logic.kind =
        LogicKindByName(element.attribute(QStringLiteral("type"), QStringLiteral("NoLogic")));
    logic.key = element.attribute(QStringLiteral("key"));
    logic.tokenType = TokenTypeByName(logic.key);
    logic.optional = ReadFlag(element, QStringLiteral("optional"), no);
    logic.spPreReq = ReadFlag(element, QStringLiteral("spPreReq"), no);
    logic.spPostReq = ReadFlag(element, QStringLiteral("spPostReq"), no);
    logic.spPreAllow = ReadFlag(element, QStringLiteral("spPreAllow"), kTrue);
    logic.spPostAllow = ReadFlag(element, QStringLiteral("spPostAllow"), kTrue);
    logic.devSpPreReq = ReadFlag(element, QStringLiteral("devSpPreReq"), no);
    logic.devSpPostReq = ReadFlag(element, QStringLiteral("devSpPostReq"), no);
    logic.spPreSize = ReadSize(element, QStringLiteral("spPreSize"));
    logic.spPostSize = ReadSize(element, QStringLiteral("spPostSize"));
    return logic;
}

SyntaxDefine ParseSyntaxDefine(const QDomElement& element)
{
    SyntaxDefine define;
    define.key = element.attribute(QStringLiteral("key"));
    define.type = DefineTypeByName(element.attribute(QStringLiteral("type")));
    define.info = element.attribute(QStringLiteral("info"), define.key);
    define.logic = ReadLogicChildren(element);
    return define;
}

SyntaxInstruction ParseSyntaxInstruction(const QDomElement& element)
{
    SyntaxInstruction instruction;
    instruction.key = element.attribute(QStringLiteral("key"));
    instruction.info = element.attribute(QStringLiteral("info"), instruction.key);
    instruction.invoke = ReadFlag(element, QStringLiteral("invoke"), QStringLiteral("false"));
    instruction.logic = ReadLogicChildren(element);
    return instruction;
}

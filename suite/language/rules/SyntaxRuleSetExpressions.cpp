#include <QVector>

#include "language/syntax/AxisDesignators.h"
#include "language/syntax/AxisLimits.h"
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

const QString kExpectOperator = QStringLiteral("Expect arithmetic operator");
const QString kMissingData = QStringLiteral("Missing data for arithmetic operation");
const QString kInvalidOperation = QStringLiteral("Invalid arithmetic operation");
const QString kInvalidMotionDesignator = QStringLiteral("Invalid motion designator");
const QString kEndInsteadOfTarget =
    QStringLiteral("Found end of instruction while expecting motion designator or value");
const QString kUnexpectedError = QStringLiteral("Unexpected erorr detected while parsing ");
const QString kUnexpectedValueError =
    QStringLiteral("Unexpected erorr detected while parsing data value for ");
const QString kCannotMix = QStringLiteral("Can not mix ? and data value in command");
const QString kNoDataValue = QStringLiteral("No data value given");
const QString kMaskNeedsSpace = QStringLiteral("Missing space between command and motion mask");
const QString kExpectingMask = QStringLiteral("Expecting motion mask but found");
const QString kMaskOutOfRange = QStringLiteral("Motion mask out of range");
const QString kMaskCharacter = QStringLiteral("Axis mask character not supported");
const QString kMultipleAxisTypes = QStringLiteral("Multiple axis type not supported");

namespace AxisClass {
constexpr int None = 0;
constexpr int Axes = 1;
constexpr int Planes = 2;
constexpr int Imaginary = 4;
}  // namespace AxisClass

bool IsSeparatorOf(const SyntaxToken& token, int type)
{
    return token.Is(TokenKind::Separator, type);
}

bool InRange(QChar c, char first, char last)
{
    return c >= QLatin1Char(first) && c <= QLatin1Char(last);
}

SyntaxLogic TokenElement(int type, const QString& key)
{
    SyntaxLogic element;
    element.kind = LogicKind::Token;
    element.key = key;
    element.tokenType = type;
    return element;
}

// Copies the spacing of the element being checked.
SyntaxLogic WithSpacingOf(SyntaxLogic made, const SyntaxLogic& source)
{
    made.spPreReq = source.spPreReq;
    made.spPostReq = source.spPostReq;
    made.spPreAllow = source.spPreAllow;
    made.spPostAllow = source.spPostAllow;
    made.spPreSize = source.spPreSize;
    made.spPostSize = source.spPostSize;
    return made;
}

// "*" or a designator: glued to the command; after it, the element's rule for the space before.
SyntaxLogic GluedTargetElement(int type, const QString& key, const SyntaxLogic& source)
{
    SyntaxLogic made = TokenElement(type, key);
    made.spPreAllow = false;
    made.spPreReq = false;
    made.spPreSize = 0;
    made.spPostReq = source.spPreReq;
    made.spPostAllow = source.spPreAllow;
    made.spPostSize = source.spPreSize;
    return made;
}

SyntaxLogic EqualElement(const SyntaxLogic& source)
{
    return WithSpacingOf(TokenElement(TokenType::Equal, QStringLiteral("Equal")), source);
}

SyntaxLogic ValueElement(const SyntaxLogic& source)
{
    SyntaxLogic made = WithSpacingOf(SyntaxLogic(), source);
    made.kind = LogicKind::Arithmetic;
    return made;
}

SyntaxLogic CommaElement(const SyntaxLogic& source)
{
    return WithSpacingOf(TokenElement(TokenType::Comma, QStringLiteral("Comma")), source);
}

SyntaxLogic QuestionElement()
{
    SyntaxLogic made = TokenElement(TokenType::Question, QStringLiteral("Question"));
    made.spPreSize = 0;
    return made;
}

SyntaxCursor FromNextNonSpace(const SyntaxCursor& cursor)
{
    SyntaxCursor sub = cursor;
    sub.index = NextNonSpaceIndex(cursor);
    sub.passed = false;
    return sub;
}

// Slots of an axis class, bounded by the controller's count for it.
int SlotCount(int axisClass, const ControllerInfo& controller)
{
    switch (axisClass) {
    case AxisClass::Axes:
        return qMin(kMaxAxisSlots, controller.maxAxis);
    case AxisClass::Planes:
        return qMin(kMaxPlaneSlots, controller.maxPlane);
    case AxisClass::Imaginary:
        return qMin(kMaxImaginarySlots, controller.maxImagine);
    default:
        return -1;  // no bound
    }
}

// What the arithmetic check keeps of a token on its stacks.
struct ExpressionItem {
    int type = 0;
    QString text;
    int line = -1;
    int start = 0;
    int end = -1;

    static ExpressionItem Of(const SyntaxToken& token)
    {
        return ExpressionItem{token.type, token.text, token.line, token.start, token.end};
    }
    SyntaxToken Anchor() const
    {
        return SyntaxToken(TokenKind::Word, type, text, line, start, end);
    }
};

// The operand and operator stacks of one arithmetic check.
struct ExpressionStacks {
    QVector<ExpressionItem> operands;
    QVector<ExpressionItem> operators;

    // Replaces the top operator and its two operands by one operand. The operand spans both;
    // its text stays empty: nothing reads it (messages point at operators and at the token last
    // looked at), and joining the texts made a long expression cost time by its square.
    bool Reduce()
    {
        if (operands.size() < 2) {
            return false;
        }
        const ExpressionItem right = operands.takeLast();
        const ExpressionItem left = operands.takeLast();
        operators.removeLast();
        operands.append(
            ExpressionItem{TokenType::Variable, QString(), left.line, left.start, right.end});
        return true;
    }
};

}  // namespace

void SyntaxRuleSet::CheckArithmetic(SyntaxCursor& cursor) const
{
    static const SyntaxToken kNoToken;
    ExpressionStacks stacks;
    const SyntaxToken* current = &kNoToken;
    const SyntaxToken* previous = &kNoToken;
    cursor.passed = false;
    while (cursor.InsideStatement(cursor.index)) {
        if (!current->IsSpace()) {
            previous = current;
        }
        current = &cursor.Current();
        ++cursor.index;
        if (current->kind == TokenKind::Separator) {
            if (current->type == TokenType::Space) {
                continue;
            }
            const int precedence = ArithmeticPrecedence(current->type);
            if (precedence <= 0) {
                --cursor.index;  // left for the next element
                break;
            }
            if (stacks.operators.isEmpty() || current->type == TokenType::LPar) {
                stacks.operators.append(ExpressionItem::Of(*current));
                continue;
            }
            while (true) {
                const int topType = stacks.operators.last().type;
                if (current->type == TokenType::RPar && topType == TokenType::LPar) {
                    stacks.operators.removeLast();
                    break;
                }
                if (precedence > ArithmeticPrecedence(topType)) {
                    stacks.operators.append(ExpressionItem::Of(*current));
                    break;
                }
                if (!stacks.Reduce()) {
                    cursor.AddError(*current, kMissingData);
                    return;
                }
                if (stacks.operators.isEmpty()) {
                    stacks.operators.append(ExpressionItem::Of(*current));
                    break;
                }
            }
            continue;
        }
        if (current->kind == TokenKind::EndOfLine) {
            break;
        }
        const bool isOperand =
            current->kind == TokenKind::Word &&
            (current->type == TokenType::Variable || current->type == TokenType::Operand ||
             current->type == TokenType::Function || current->type == TokenType::DataNumber);
        if (!isOperand) {
            continue;  // passed over
        }
        if (previous->Is(TokenKind::Word, TokenType::Variable)) {
            cursor.AddError(*current, kExpectOperator);
            return;
        }
        if (!CheckArithmeticOperand(*current, cursor)) {
            return;
        }
        stacks.operands.append(ExpressionItem::Of(*current));
    }
    while (!stacks.operators.isEmpty()) {
        const SyntaxToken op = stacks.operators.last().Anchor();
        if (!stacks.Reduce()) {
            cursor.AddError(op, kMissingData);
            return;
        }
    }
    if (stacks.operands.size() != 1) {
        cursor.AddError(*current, kInvalidOperation);
        return;
    }
    cursor.passed = true;
}

// A name in an expression must pass its define, which may take an index or arguments.
bool SyntaxRuleSet::CheckArithmeticOperand(const SyntaxToken& operand, SyntaxCursor& cursor) const
{
    QString defineKey;
    QString failure;
    switch (operand.type) {
    case TokenType::Variable:
        defineKey = QStringLiteral("variable");
        failure = QStringLiteral("Invalid data for arithmetic operation");
        break;
    case TokenType::Function:
        defineKey = QStringLiteral("function");
        failure = QStringLiteral("Invalid function expression for arithmetic operation");
        break;
    case TokenType::Operand:
        defineKey = QStringLiteral("operand");
        failure = QStringLiteral("Invalid operand data for arithmetic operation");
        break;
    default:
        return true;  // a number needs no define
    }
    SyntaxCursor sub(cursor.statement, QString(), QString(), cursor.index - 1, true);
    CheckDefine(defineKey, sub);
    if (!sub.passed) {
        cursor.messages += sub.messages;
        cursor.AddError(operand, failure);
        return false;
    }
    cursor.index = sub.index;
    return true;
}

void SyntaxRuleSet::CheckMotionTarget(const SyntaxToken& command, const SyntaxLogic& element,
                                      const QString& info, SyntaxCursor& cursor,
                                      MotionState& state) const
{
    state = MotionState();
    cursor.passed = false;
    SyntaxCursor sub = FromNextNonSpace(cursor);
    const SyntaxToken& current = sub.Current();
    const int axisBits = command.entry->axisBits;

    if (current.type == TokenType::Multi || current.type == TokenType::Designator) {
        int tokenType = TokenType::Multi;
        QString tokenKey = QStringLiteral("Multi");
        if (current.type == TokenType::Designator) {
            tokenType = TokenType::Designator;
            tokenKey = QStringLiteral("Designator");
            state.axisIndex = -1;
            if (current.text.startsWith(QLatin1Char('~'))) {
                state.variableDesignator = true;
            } else if (current.kind == TokenKind::Word && current.text.size() == 1) {
                const QChar letter = current.text.at(0);
                if ((axisBits & CommandAxisX) && InRange(letter, 'A', 'H')) {
                    state.axisClass = AxisClass::Axes;
                    state.axisIndex = letter.unicode() - 'A';
                } else if ((axisBits & CommandAxisY) && InRange(letter, 'S', 'T')) {
                    state.axisClass = AxisClass::Planes;
                    state.axisIndex = letter.unicode() - 'S';
                } else if ((axisBits & CommandAxisW) && InRange(letter, 'M', 'N')) {
                    state.axisClass = AxisClass::Imaginary;
                    state.axisIndex = letter.unicode() - 'M';
                }
            }
            if (!state.variableDesignator && state.axisClass == AxisClass::None) {
                cursor.AddError(current, kInvalidMotionDesignator);
                cursor.index = sub.index;
                return;
            }
        }
        CheckLogic(GluedTargetElement(tokenType, tokenKey, element), sub);
        if (sub.passed) {
            CheckLogic(EqualElement(element), sub);
        }
        cursor.index = sub.index;
        if (!sub.passed) {
            cursor.messages += sub.messages;
            if (sub.messages.isEmpty()) {
                cursor.AddError(current, kUnexpectedError + info);
            }
            return;
        }
        if (current.type == TokenType::Multi) {
            state.allAxes = true;
            state.axisIndex = 0;
        }
        cursor.passed = true;
        return;
    }
    cursor.index = sub.index;
    if (current.kind == TokenKind::None || current.kind == TokenKind::EndOfLine) {
        cursor.AddError(command, kEndInsteadOfTarget);
        return;
    }
    // No designator: the values start here.
    state.axisIndex = 0;
    if (axisBits & CommandAxisX) {
        state.axisClass = AxisClass::Axes;
    } else if (axisBits & CommandAxisY) {
        state.axisClass = AxisClass::Planes;
    } else if (axisBits & CommandAxisW) {
        state.axisClass = AxisClass::Imaginary;
    } else {
        return;  // reported by the instruction walk
    }
    cursor.passed = true;
}

void SyntaxRuleSet::CheckDataValues(const SyntaxToken& command, const SyntaxLogic& element,
                                    const QString& info, SyntaxCursor& cursor,
                                    MotionState state) const
{
    cursor.passed = false;
    if (state.allAxes || state.variableDesignator) {
        SyntaxCursor sub = FromNextNonSpace(cursor);
        CheckLogic(IsSeparatorOf(sub.Current(), TokenType::Question) ? QuestionElement()
                                                                     : ValueElement(element),
                   sub);
        cursor.passed = sub.passed;
        cursor.index = sub.index;
        if (!sub.passed) {
            cursor.messages += sub.messages;
            if (sub.messages.isEmpty()) {
                cursor.AddError(command, kUnexpectedValueError + info);
            }
        }
        return;
    }
    CheckValueList(command, element, info, cursor, state);
}

bool SyntaxRuleSet::CheckValueList(const SyntaxToken& command, const SyntaxLogic& element,
                                   const QString& info, SyntaxCursor& cursor,
                                   const MotionState& state) const
{
    const int slotCount = SlotCount(state.axisClass, controller);
    bool questionSeen = false;
    bool valueSeen = false;
    int slot = state.axisIndex;
    const auto fail = [&](const SyntaxCursor& sub) {
        cursor.passed = false;
        cursor.index = sub.index;
        cursor.messages += sub.messages;
        if (sub.messages.isEmpty()) {
            cursor.AddError(command, kUnexpectedValueError + info);
        }
        return false;
    };
    while (true) {
        SyntaxCursor sub = FromNextNonSpace(cursor);
        const SyntaxToken& current = sub.Current();
        if (IsSeparatorOf(current, TokenType::Question)) {
            CheckLogic(QuestionElement(), sub);
            if (!sub.passed) {
                return fail(sub);
            }
            if (valueSeen) {
                cursor.AddError(command, kCannotMix);
                return false;
            }
            questionSeen = true;
        } else if (!IsSeparatorOf(current, TokenType::Comma)) {
            CheckLogic(ValueElement(element), sub);
            if (!sub.passed) {
                return fail(sub);
            }
            if (questionSeen) {
                cursor.AddError(command, kCannotMix);
                return false;
            }
            valueSeen = true;
        }
        cursor.index = sub.index;
        const int nextSlot = slot + 1;
        if (slotCount >= 0 && nextSlot >= slotCount) {
            break;
        }
        CheckLogic(CommaElement(element), sub);
        if (!sub.passed) {
            break;
        }
        cursor.index = sub.index;
        slot = nextSlot;
    }
    if (!valueSeen && !questionSeen) {
        cursor.AddError(command, kNoDataValue);
        return false;
    }
    cursor.passed = true;
    return true;
}

void SyntaxRuleSet::CheckMotionMask(const SyntaxToken& command, SyntaxCursor& cursor) const
{
    cursor.passed = false;
    cursor.index = NextNonSpaceIndex(cursor);
    const SyntaxToken& mask = cursor.Current();
    if (mask.kind == TokenKind::None || mask.kind == TokenKind::EndOfLine) {
        cursor.passed = true;  // no mask given
        return;
    }
    if (cursor.index == 0 || !cursor.At(cursor.index - 1).IsSpace()) {
        cursor.AddError(command, kMaskNeedsSpace);
        return;
    }
    if (!mask.Is(TokenKind::Word, TokenType::Variable)) {
        cursor.AddError(mask, kExpectingMask + QLatin1Char(' ') + mask.text);
        return;
    }
    const int axisBits = command.entry->axisBits;
    const ControllerInfo limits = ClampAxisCounts(controller);
    bool axisSeen = false;
    bool planeSeen = false;
    bool imaginarySeen = false;
    for (int position = 0; position < mask.text.size(); ++position) {
        const QChar letter = mask.text.at(position);
        SyntaxToken at = mask;
        at.start = mask.start + position;
        int number = 0;
        int limit = 0;
        if ((axisBits & CommandAxisX) && InRange(letter, 'A', 'H')) {
            number = letter.unicode() - 'A';
            limit = limits.maxAxis;
            axisSeen = true;
        } else if ((axisBits & CommandAxisY) && InRange(letter, 'S', 'T')) {
            number = letter.unicode() - 'S';
            limit = limits.maxPlane;
            planeSeen = true;
        } else if ((axisBits & CommandAxisW) && InRange(letter, 'M', 'N')) {
            number = 'N' - letter.unicode();  // N counts as the first
            limit = limits.maxImagine;
            imaginarySeen = true;
        } else {
            cursor.AddError(at, kMaskCharacter);
            return;
        }
        if (number >= limit) {
            cursor.AddError(at, kMaskOutOfRange);
            return;
        }
    }
    if ((axisSeen && planeSeen) || (imaginarySeen && (axisSeen || planeSeen))) {
        cursor.AddError(mask, kMultipleAxisTypes);
        return;
    }
    cursor.passed = true;
    ++cursor.index;
}

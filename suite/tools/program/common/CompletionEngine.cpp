/*
 * Turns the text before the cursor into completion offers and keeps no state between calls.
 * Complete first cuts out the statement being typed, then chooses by its length: one character
 * offers command names, two characters look up a command and offer its argument, three or more
 * look for a marked function, label or operand inside the statement. A statement that begins with
 * '#' is handled before that choice. The helpers append to one CompletionResult, so the order of
 * the calls is the order in the pop-up, except where a helper puts an exact match in front.
 */
#include "tools/program/common/CompletionEngine.h"

#include "language/syntax/AxisLimits.h"

#include <QtGlobal>

namespace {

const QChar kPrompt = QLatin1Char(':');
const QChar kStatementSeparator = QLatin1Char(';');
const QChar kLabelMark = QLatin1Char('#');
const QChar kFunctionMark = QLatin1Char('@');
const QChar kOperandMark = QLatin1Char('_');

// Argument kinds (CommandEntry::argumentClass) that the completion knows.
constexpr int kKindNone = 0;
constexpr int kKindThread = 6;
constexpr int kKindEthernet = 7;
constexpr int kKindAxis = 8;
constexpr int kKindExpression = 9;
constexpr int kKindLabel = 10;
// Data and output kinds have no argument choices: AddStarts leaves out operators of these kinds,
// and AddArgumentChoices lets them fall to its default case.
constexpr int kKindData = 11;
constexpr int kKindOutput = 12;

// The "~a" .. "~h" axis variables every axis argument accepts.
constexpr int kAxisVariableCount = 8;

QString Described(const CommandEntry& entry)
{
    return entry.pattern + QStringLiteral(" - ") + entry.description;
}

CompletionItem Item(const QString& display, const QString& insert, int replace = 0, int back = 0)
{
    CompletionItem item;
    item.display = display;
    item.insertText = insert;
    item.replaceCount = replace;
    item.backCount = back;
    return item;
}

// The first match wins if patterns repeat. The pointer leads into the caller's list and holds as
// long as that list is unchanged.
const CommandEntry* FirstWithPattern(const QList<CommandEntry>& entries, const QString& pattern)
{
    for (const CommandEntry& entry : entries) {
        if (entry.pattern == pattern) return &entry;
    }
    return nullptr;
}

// One character typed: the operators and keywords it may start, replacing it.
void AddStarts(const QString& statement, const CommandNameSet& names, CompletionResult& result)
{
    const int replace = statement.size();
    for (const CommandEntry& entry : names.operators) {
        if (!entry.pattern.startsWith(statement)) continue;
        if (entry.argumentClass == kKindData || entry.argumentClass == kKindOutput) continue;
        // A command without argument is finished, so a blank follows it. The others get none,
        // because StatementAtCursor returns nothing after a blank and the argument choices of the
        // two-letter statement would not appear.
        const QString insert =
            entry.argumentClass == kKindNone ? entry.pattern + QLatin1Char(' ') : entry.pattern;
        result.items.append(Item(Described(entry), insert, replace));
    }
    for (const CommandEntry& entry : names.keywords) {
        if (entry.pattern.startsWith(statement))
            result.items.append(Item(Described(entry), entry.pattern, replace));
    }
}

void AddIfTemplates(CompletionResult& result)
{
    // Both templates begin with " ()", and their back counts leave the cursor between the
    // brackets: 57 characters less 55 is 2, right behind " ("; for the shorter text below it is 31
    // less 29.
    result.items.append(Item(QStringLiteral("else statement"),
                             QStringLiteral(" ()\n  'Insert Code Here\n\nELSE\n  'Insert Code "
                                            "Here\n\nENDIF\n"),
                             0, CompletionEngine::kIfElseBack));
    result.items.append(Item(QStringLiteral("end if statement"),
                             QStringLiteral(" ()\n  'Insert Code Here\n\nENDIF\n"), 0,
                             CompletionEngine::kEndIfBack));
}

// Three or more characters: functions after '@', labels after '#', operands after '_'.
void AddFunctions(const QString& statement, const CommandNameSet& names, CompletionResult& result)
{
    const int mark = statement.indexOf(kFunctionMark);
    // A mark at position 0 is refused as well, since a function stands inside a statement. In
    // "MG@S" the mark is at 2, typed is "@S", and choosing an offer replaces 2 characters.
    if (mark < 1) return;
    const QString typed = statement.mid(mark);
    for (const CommandEntry& entry : names.functions) {
        if (entry.pattern == typed) {
            // The name is complete, so its brackets come first in the list, and the back count of
            // 1 puts the cursor between them.
            result.items.prepend(Item(QStringLiteral("[]"), QStringLiteral("[]"), 0, 1));
        } else if (entry.pattern.startsWith(typed)) {
            result.items.append(Item(Described(entry), entry.pattern, typed.size()));
        }
    }
}

void AddLabels(const QString& statement, const QStringList& labels, CompletionResult& result)
{
    const int mark = statement.indexOf(kLabelMark);
    if (mark < 1) return;
    // The offers replace the text from '#' on: "JP#LO" gives typed "#LO", so 3 characters make way
    // for a label such as "#LOOP".
    const QString typed = statement.mid(mark);
    for (const QString& label : labels) {
        if (label.startsWith(typed)) result.items.append(Item(label, label, typed.size()));
    }
    // The only label that matches is already written out.
    if (result.items.size() == 1 && result.items.first().insertText == typed) result.items.clear();
}

void AddOperands(const QString& statement, const CompletionEngine::Input& input,
                 CompletionResult& result)
{
    const int mark = statement.indexOf(kOperandMark);
    // At least one character must follow '_': "MG_" ends here (3 - 2 = 1), "MG_T" goes on (4 - 2 =
    // 2).
    if (mark < 1 || statement.size() - mark < 2) return;
    const QString typed = statement.mid(mark);
    for (const CommandEntry& entry : input.names->operands) {
        if (entry.pattern == typed) {
            // The argument's offers are gathered apart so that they can go in front of those
            // already found. Help and immediate insertion are taken over if this operand brought
            // them; otherwise earlier values stay.
            CompletionResult choices;
            CompletionEngine::AddArgumentChoices(entry, input, choices);
            result.items = choices.items + result.items;
            if (choices.hasHelp) {
                result.hasHelp = true;
                result.helpEntry = choices.helpEntry;
            }
            if (choices.hasImmediate) {
                result.hasImmediate = true;
                result.immediate = choices.immediate;
            }
        } else if (entry.pattern.startsWith(typed)) {
            result.items.append(Item(Described(entry), entry.pattern, typed.size()));
        }
    }
}

void AddAxisValueTemplates(const CommandEntry& entry, int axes, CompletionResult& result)
{
    // One comma stands between neighbouring axes: with 4 axes the text is a blank and 3 commas,
    // and the back count of 3 leaves the cursor behind the blank, at the first value.
    const QString templ = QLatin1Char(' ') + QString(axes - 1, QLatin1Char(','));
    const struct {
        int bit;
        const char* name;
    } kinds[] = {{CommandAxisX, "Axis values ("},
                 {CommandAxisY, "Plane values ("},
                 {CommandAxisW, "Imaginary values ("}};
    for (const auto& kind : kinds) {
        if (!(entry.axisBits & kind.bit)) continue;
        result.items.append(
            Item(QLatin1String(kind.name) + templ + QLatin1Char(')'), templ, 0, templ.size() - 1));
    }
}

void AddAxisNames(const CommandEntry& entry, const ControllerInfo& limits,
                  const CompletionSide& side, CompletionResult& result)
{
    const bool setsValue = entry.modeBits & CommandModeS;
    const QString valueMark = setsValue ? QStringLiteral("= ") : QString();
    // "A= " with a back count of 1 ends right behind '=', with 0 behind the blank.
    const int axisBack = setsValue && side.axisChoiceStopsAtValue ? 1 : 0;
    auto add = [&](const char* what, QChar letter) {
        result.items.append(Item(QLatin1String(what) + letter, letter + valueMark, 0, axisBack));
    };
    if (entry.axisBits & CommandAxisX) {
        for (int i = 0; i < limits.maxAxis; ++i)
            add("Axis ", QLatin1Char(char('A' + i)));
    }
    if (entry.axisBits & CommandAxisY) {
        for (int i = 0; i < limits.maxPlane; ++i)
            add("Plane ", QLatin1Char(char('S' + i)));
    }
    if (entry.axisBits & CommandAxisW) {
        // Imaginary axes count down from N, so 2 of them are N and M, while axes and planes count
        // up from A and S.
        for (int i = 0; i < limits.maxImagine; ++i)
            add("Imaginary ", QLatin1Char(char('N' - i)));
    }
    for (int i = 0; i < kAxisVariableCount; ++i) {
        const QString name = QStringLiteral("~") + QLatin1Char(char('a' + i));
        result.items.append(Item(name, name + valueMark, 0, setsValue ? 1 : 0));
    }
}

// The controller's counts, kept inside what the choices can name.
ControllerInfo Limits(const ControllerInfo& controller)
{
    ControllerInfo limits = ClampAxisCounts(controller);
    // Bounded to 0..8, which keeps a thread number to one digit and a handle within A..H. A count
    // of 12 gives 8 choices, a negative one gives none.
    limits.maxThread = qBound(0, limits.maxThread, CompletionEngine::kMaxThreadChoices);
    limits.maxEthernet = qBound(0, limits.maxEthernet, CompletionEngine::kMaxEthernetChoices);
    return limits;
}

}  // namespace

QString CompletionEngine::StatementAtCursor(const Input& input)
{
    QString line = input.line;
    int column = qBound(0, input.column, line.size());
    // The column moves with the removed prompt: for ":PR" with the cursor at 3 the line becomes
    // "PR" and the column 2. A cursor in front of the prompt stays at 0.
    if (input.side.skipPrompt && line.startsWith(kPrompt)) {
        line.remove(0, 1);
        column = qMax(0, column - 1);
    }
    const QString before = line.left(column);
    int start = 0;
    // Walks from one ';' to the next. For "AB;CD" the separator at 2 sets start to 3, and the
    // statement is "CD".
    for (int separator = before.indexOf(kStatementSeparator); separator >= 0;
         separator = before.indexOf(kStatementSeparator, start)) {
        if (separator == start) return QString();  // an empty statement: nothing to complete
        start = separator + 1;
    }
    const QString statement = before.mid(start);
    // The blank is tested before trimming, which would hide it.
    if (statement.isEmpty() || statement.back().isSpace()) return QString();
    return statement.trimmed();
}

CompletionResult CompletionEngine::Complete(const Input& input)
{
    CompletionResult result;
    // The helpers below use names without a check of their own and rely on this return.
    if (!input.names) return result;
    const QString statement = StatementAtCursor(input);
    if (statement.isEmpty()) return result;

    // Tested before the length, so "#", "#A" and "#LOOP" alike get this template. Its back count
    // equals its 25 characters, which leaves the cursor where it was, behind the label.
    if (statement.startsWith(kLabelMark)) {
        result.items.append(Item(QStringLiteral("End of function"),
                                 QStringLiteral("\n  'Insert Code Here\n\nEN\n"), 0,
                                 kEndOfFunctionBack));
    } else if (statement.size() == 1) {
        AddStarts(statement, *input.names, result);
    } else if (statement.size() == 2) {
        // Operators go first, so a pattern found in both lists is treated as the operator. A
        // two-letter statement in neither list offers nothing.
        if (const CommandEntry* op = FirstWithPattern(input.names->operators, statement)) {
            AddArgumentChoices(*op, input, result);
        } else if (const CommandEntry* kw = FirstWithPattern(input.names->keywords, statement)) {
            if (kw->key == QLatin1String("IF"))
                AddIfTemplates(result);
            else
                AddArgumentChoices(*kw, input, result);
        }
    } else {
        AddFunctions(statement, *input.names, result);
        if (input.side.offerLabels) AddLabels(statement, input.labels, result);
        AddOperands(statement, input, result);
    }
    return result;
}

void CompletionEngine::AddArgumentChoices(const CommandEntry& entry, const Input& input,
                                          CompletionResult& result)
{
    if (entry.type != CommandTypeNone) {
        result.hasHelp = true;
        result.helpEntry = entry;
    }
    const ControllerInfo limits = Limits(input.controller);
    switch (entry.argumentClass) {
    case kKindThread:
        for (int i = 0; i < limits.maxThread; ++i) {
            const QString digit(QLatin1Char(char('0' + i)));
            result.items.append(Item(QStringLiteral("Thread Number ") + digit, digit));
        }
        break;
    case kKindEthernet:
        for (int i = 0; i < limits.maxEthernet; ++i) {
            const QString letter(QLatin1Char(char('A' + i)));
            result.items.append(Item(QStringLiteral("Ethernet Handle ") + letter, letter));
        }
        break;
    case kKindAxis:
        // An entry can have both modes; the value templates then stand before the axis names.
        if (entry.modeBits & CommandModeV) AddAxisValueTemplates(entry, limits.maxAxis, result);
        if (entry.modeBits & (CommandModeE | CommandModeS))
            AddAxisNames(entry, limits, input.side, result);
        break;
    case kKindExpression:
        result.hasImmediate = true;
        // The back count of 1 leaves the cursor between the inner blank and ')'.
        result.immediate = Item(QString(), QStringLiteral(" ( )"), 0, 1);
        break;
    case kKindLabel:
        if (input.side.offerLabels) {
            for (const QString& label : input.labels)
                result.items.append(Item(label, QLatin1Char(' ') + label));
        }
        break;
    default:
        break;
    }
    // Added last, behind the choices of the argument kind, and also for kinds that have no
    // choices.
    if (entry.bFlag) result.items.append(Item(QStringLiteral("[]"), QStringLiteral("[]"), 0, 1));
}

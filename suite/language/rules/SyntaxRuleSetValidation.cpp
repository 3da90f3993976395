/*
 * Checks a tokenized statement against a table of instructions and named rules, and returns
 * messages. CheckStatement picks the candidates, by rule key for a command word and by trial for
 * anything else. A SyntaxCursor then carries position, verdict and messages through CheckLogic,
 * which calls CheckDefine for a named rule, which in turn calls CheckLogic for the rule's
 * elements. On a cursor, matched says that the rule applies and passed that it holds; an unmatched
 * instruction is dropped without a report. That recursion is bounded by the budget in nesting_,
 * shared by the whole walk of a statement.
 */
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

const QString kEmptyWithSemicolon = QStringLiteral("Empy instruction with semi colon");
const QString kFailedValidation = QStringLiteral(" instruction failed validation");
const QString kInvalidSyntaxRule = QStringLiteral("Invalid syntax rule");
const QString kAmbiguous = QStringLiteral("Ambiguous instruction... possible instructions are ");
const QString kNoMotionTarget = QStringLiteral("Unable to determine motion related target");
const QString kNoMotionData = QStringLiteral("Unable to determine motion related data");
const QString kNoMotionMask = QStringLiteral("Unable to determine motion mask related data");
const QString kExpectingEnd = QStringLiteral("Expecting end of instruction but found ");
const QString kUnexpectedEnd = QStringLiteral("Not expecting end of instruction");
const QString kNoSpaceBefore = QStringLiteral("Space is not allowed before current token");
const QString kNoSpaceAfter = QStringLiteral("Space is not allowed after current token");
const QString kInvalidRule = QStringLiteral("Invalid rule");
const QString kUnableToFindRule = QStringLiteral("Unable to find rule ");
const QString kUnableToValidate = QStringLiteral("Unable to validate ");
const QString kLeftRecursiveRule = QStringLiteral("Left-recursive rule ");

bool IsEndOfInstruction(const SyntaxToken& token)
{
    return token.kind == TokenKind::EndOfLine ||
           token.Is(TokenKind::Separator, TokenType::SemiColon);
}

// Gives -1 both for an empty statement and for one of spaces only, so callers must test the result
// before using it as an index.
int FirstNonSpace(const SyntaxStatement& statement)
{
    for (int index = 0; index < statement.tokens.size(); ++index) {
        if (!statement.tokens.at(index).IsSpace()) {
            return index;
        }
    }
    return -1;
}

// The end of an instruction lies on the statement's last line, at its start.
SyntaxToken EndOfStatementAnchor(const SyntaxCursor& cursor)
{
    SyntaxToken anchor = cursor.At(cursor.TokenCount() - 1);
    anchor.start = 0;
    return anchor;
}

// Stops at the first token that is not a space, or with the index equal to the token count when
// only spaces remain. Callers therefore have to test InsideStatement again afterwards.
void SkipSpaces(SyntaxCursor& cursor)
{
    while (cursor.InsideStatement(cursor.index) && cursor.Current().IsSpace()) {
        ++cursor.index;
    }
}

// Makes sure that a failed candidate carries at least one message, since CheckStatement returns
// the candidate's list as it stands. The message goes to the token where the cursor stopped, or to
// the first token when the cursor ran past the end.
void AddFailedValidation(SyntaxCursor& cursor, const SyntaxToken& first)
{
    if (cursor.passed || !cursor.messages.isEmpty()) {
        return;
    }
    const SyntaxToken at = cursor.InsideStatement(cursor.index) ? cursor.Current() : first;
    cursor.AddError(at, cursor.info + kFailedValidation);
}

}  // namespace

// Opens a walk's nesting budget: CheckStatement's, or for a check called on its own the budget
// of its outermost define. The outermost scope starts the budget afresh.
class SyntaxRuleSet::NestingScope
{
public:
    // outermost_ is worked out before the body raises openScopes, so it records whether another
    // scope was already open. The reset has to come before the increment, because it replaces the
    // whole budget, openScopes included.
    explicit NestingScope(const SyntaxRuleSet& rules)
        : rules_(rules), outermost_(rules.nesting_.openScopes == 0)
    {
        if (outermost_) {
            rules_.nesting_ = NestingBudget();
        }
        ++rules_.nesting_.openScopes;
    }
    // Closing the scope leaves depth and exceeded as they are; the next outermost scope clears
    // them.
    ~NestingScope() { --rules_.nesting_.openScopes; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

    bool Outermost() const { return outermost_; }
    // A reference to the live budget, not a copy, so a caller sees what nested checks have written
    // to it since.
    NestingBudget& Budget() const { return rules_.nesting_; }

private:
    const SyntaxRuleSet& rules_;
    const bool outermost_;
};

// Returns an empty list without touching the status when there is nothing to check or the
// statement is already marked invalid. Otherwise exactly one candidate has to remain: none is an
// invalid rule, and two or more are ambiguous even if just one of them passed.
SyntaxMessageList SyntaxRuleSet::CheckStatement(SyntaxStatement& statement) const
{
    if (statement.tokens.isEmpty() || statement.status == SyntaxStatement::kInvalid) {
        return SyntaxMessageList();
    }
    const int firstIndex = FirstNonSpace(statement);
    if (firstIndex < 0) {
        return SyntaxMessageList();
    }
    const SyntaxToken first = statement.tokens.at(firstIndex);
    if (first.Is(TokenKind::Separator, TokenType::SemiColon)) {
        return {SyntaxMessage{SyntaxMessage::kError, first.line, first.start, kEmptyWithSemicolon}};
    }

    // Opened before any instruction is tried, so that all tries share one budget and no
    // CheckDefine below is the outermost scope. Reporting an exceeded budget is then left to this
    // method.
    const NestingScope nesting(*this);
    QList<SyntaxCursor> candidates;
    // The entry of a command word names its rule, so an operator token must have its entry set by
    // the time it gets here. The first instruction with that key is the only one tried, which
    // means a command can't become ambiguous.
    if (first.Is(TokenKind::Word, TokenType::Operator)) {
        for (const SyntaxInstruction& instruction : instructions) {
            if (instruction.invoke && instruction.key == first.entry->rule) {
                SyntaxCursor cursor(&statement, instruction.key, instruction.info, firstIndex,
                                    false);
                MatchInvokedInstruction(instruction, cursor);
                AddFailedValidation(cursor, first);
                candidates.append(cursor);
                break;
            }
        }
    } else {
        for (int position = 0; position < instructions.size(); ++position) {
            const SyntaxInstruction& instruction = instructions.at(position);
            // firstTokenTypes_ runs parallel to instructions by position. A negative value, also
            // the default for a position it lacks, means that the first type is not known and the
            // instruction has to be tried.
            const int firstTokenType = firstTokenTypes_.value(position, -1);
            if (instruction.invoke || (firstTokenType >= 0 && firstTokenType != first.type)) {
                continue;  // it cannot apply: its cursor would end unmatched, its messages dropped
            }
            SyntaxCursor cursor(&statement, instruction.key, instruction.info, firstIndex, false);
            MatchInstruction(instruction, cursor);
            if (cursor.matched) {
                AddFailedValidation(cursor, first);
                candidates.append(cursor);
            }
        }
    }

    // Tested before the candidates are counted, because an exceeded budget makes rules fail as
    // unmatched and the candidate list no longer says anything about the statement.
    if (nesting.Budget().exceeded) {
        // What the walk said on its way out is beside the point: it gave up.
        statement.status = SyntaxStatement::kInvalid;
        return {SyntaxMessage{SyntaxMessage::kError, first.line, first.start, kTooDeeplyNested}};
    }
    if (candidates.isEmpty()) {
        statement.status = SyntaxStatement::kInvalid;
        return {SyntaxMessage{SyntaxMessage::kError, first.line, first.start, kInvalidSyntaxRule}};
    }
    if (candidates.size() == 1) {
        statement.status =
            candidates.first().passed ? SyntaxStatement::kValid : SyntaxStatement::kInvalid;
        return candidates.first().messages;
    }
    // Joins the info texts of the candidates: two of them called A and B end the message with
    // "possible instructions are A, B".
    QStringList names;
    for (const SyntaxCursor& candidate : candidates) {
        names.append(candidate.info);
    }
    statement.status = SyntaxStatement::kInvalid;
    return {SyntaxMessage{SyntaxMessage::kError, first.line, first.start,
                          kAmbiguous + names.join(QStringLiteral(", "))}};
}

// The command word has already chosen the instruction, so matched is set before any element is
// checked. The elements run in order, each from where the one before it stopped, and the first
// failure ends the walk.
void SyntaxRuleSet::MatchInvokedInstruction(const SyntaxInstruction& instruction,
                                            SyntaxCursor& cursor) const
{
    if (instruction.logic.isEmpty() || !cursor.InsideStatement(cursor.index)) {
        return;
    }
    cursor.matched = true;
    cursor.passed = false;
    const SyntaxToken& command = cursor.Current();
    // One state object serves all elements of the instruction, so it must live outside the loop.
    MotionState state;
    for (const SyntaxLogic& element : instruction.logic) {
        // A fresh cursor per element starts with an empty message list, which is how RunMotionStep
        // can tell a silent failure from a reported one. The messages of a step are copied only
        // when it fails.
        SyntaxCursor step(cursor.statement, instruction.key, instruction.info, cursor.index, true);
        if (!RunMotionStep(element, command, step, instruction, state)) {
            cursor.index = step.index;
            cursor.passed = false;
            cursor.messages += step.messages;
            return;
        }
        cursor.index = step.index;
    }
    // Set ahead of CheckEnd, which can only take the pass away again.
    cursor.passed = true;
    CheckEnd(cursor);
}

// Runs one element of a command's instruction on its own cursor. On failure the cursor
// carries the messages to report (a generic one when the check gave none).
bool SyntaxRuleSet::RunMotionStep(const SyntaxLogic& element, const SyntaxToken& command,
                                  SyntaxCursor& step, const SyntaxInstruction& instruction,
                                  MotionState& state) const
{
    // The fallback text and its position are prepared for each kind but used only when the check
    // failed without a message. Motion checks report at the command word, while the default branch
    // reports at the token where CheckLogic stopped.
    QString silentFailure;
    SyntaxToken silentAt = command;
    switch (element.kind) {
    case LogicKind::MotionTarget:
        CheckMotionTarget(command, element, instruction.info, step, state);
        silentFailure = kNoMotionTarget;
        break;
    case LogicKind::Values:
        CheckDataValues(command, element, instruction.info, step, state);
        silentFailure = kNoMotionData;
        break;
    case LogicKind::MotionMask:
        CheckMotionMask(command, step);
        silentFailure = kNoMotionMask;
        break;
    default:
        CheckLogic(element, step);
        silentAt = step.Current();
        // With the token "Q" and an instruction whose info is "Move" this reads "Unexpected token
        // Q detected while parsing Move".
        silentFailure = QStringLiteral("Unexpected token ") + silentAt.text +
                        QStringLiteral(" detected while parsing ") + instruction.info;
        break;
    }
    if (step.passed) {
        return true;
    }
    if (step.messages.isEmpty()) {
        step.AddError(silentAt, silentFailure);
    }
    return false;
}

// All elements share one cursor, so position and messages build up from one to the next. An
// instruction marked invoke is refused here, since it belongs to MatchInvokedInstruction.
void SyntaxRuleSet::MatchInstruction(const SyntaxInstruction& instruction,
                                     SyntaxCursor& cursor) const
{
    if (instruction.logic.isEmpty() || cursor.TokenCount() == 0 || instruction.invoke) {
        return;
    }
    for (int position = 0; position < instruction.logic.size(); ++position) {
        cursor.passed = false;
        CheckLogic(instruction.logic.at(position), cursor);
        // Returning unmatched makes CheckStatement discard this cursor along with its messages, so
        // a rule that does not apply adds no noise.
        if (position == 0 && !cursor.matched) {
            return;
        }
        // Whether the instruction applies is decided by its first element; a later define
        // that does not apply is a failure of the instruction, reported with its messages.
        cursor.matched = true;
        if (!cursor.passed) {
            return;
        }
    }
    cursor.passed = true;
    CheckEnd(cursor);
}

// Trailing spaces are fine, and so is stopping at an end of line, at a semicolon or past the last
// token. Anything else turns a pass into a failure: a leftover "5" gives "Expecting end of
// instruction but found 5".
void SyntaxRuleSet::CheckEnd(SyntaxCursor& cursor) const
{
    SkipSpaces(cursor);
    if (!cursor.InsideStatement(cursor.index) || IsEndOfInstruction(cursor.Current())) {
        return;
    }
    const SyntaxToken& extra = cursor.Current();
    cursor.AddError(extra, kExpectingEnd + extra.text);
    cursor.passed = false;
}

// Checks one element at the cursor in a fixed order: spaces are skipped, the space before is
// judged, the element itself is taken, then the space after is judged. The verdict is in
// cursor.passed and the messages; the returned token is only the last one looked at, and refers
// into the statement.
const SyntaxToken& SyntaxRuleSet::CheckLogic(const SyntaxLogic& logic, SyntaxCursor& cursor) const
{
    // A negative index is turned into the end position, so it is reported as an unexpected end
    // rather than read as a token.
    if (cursor.index < 0) {
        cursor.index = cursor.TokenCount();
    }
    SkipSpaces(cursor);
    if (!cursor.InsideStatement(cursor.index)) {
        cursor.AddError(EndOfStatementAnchor(cursor), kUnexpectedEnd);
        cursor.passed = false;
        return cursor.At(cursor.TokenCount() - 1);
    }
    const SyntaxToken* current = &cursor.Current();
    cursor.passed = false;
    // Comes before the switch, so the rule about the space before also binds an optional token
    // that turns out to be absent.
    if (!CheckSpaceBefore(logic, cursor, *current)) {
        return *current;
    }
    switch (logic.kind) {
    case LogicKind::Token:
        // Only the type is compared, not the text. An absent optional token passes without moving
        // the index, which leaves the same token for the next element.
        if (current->type != logic.tokenType) {
            if (logic.optional) {
                cursor.passed = true;  // absent; the space after it is not looked at
                return *current;
            }
            cursor.AddError(*current, QStringLiteral("Expected ") + TokenTypeWord(logic.tokenType) +
                                          QStringLiteral(" but found ") + current->text);
            return *current;
        }
        // The index must stand behind the token before CheckSpaceAfter runs, because that method
        // takes the cursor's token to be the one that follows.
        ++cursor.index;
        break;
    case LogicKind::Arithmetic:
        CheckArithmetic(cursor);
        if (!cursor.passed) {
            return *current;
        }
        break;
    case LogicKind::Set:
        CheckSetElement(logic, cursor);
        if (!cursor.passed) {
            return *current;
        }
        break;
    // Motion targets, values and motion masks are handled in RunMotionStep alone. Met here, such a
    // kind is a fault of the rule table, so the message gets the rule fault level instead of the
    // error level.
    default:
        cursor.AddMessage(SyntaxMessage::kRuleFault, *current, kInvalidRule);
        return *current;
    }
    if (logic.kind != LogicKind::Token && cursor.index > 0) {
        current = &cursor.At(cursor.index - 1);  // the last token taken
    }
    if (!CheckSpaceAfter(logic, cursor, *current)) {
        cursor.passed = false;
        return *current;
    }
    cursor.passed = true;
    return *current;
}

// CheckLogic has already skipped the spaces, so this looks back at the token just before the
// cursor. A forbidden space is tested before a required one.
bool SyntaxRuleSet::CheckSpaceBefore(const SyntaxLogic& logic, SyntaxCursor& cursor,
                                     const SyntaxToken& current) const
{
    // At index 0 this asks for position -1, for which At gives the empty token; spaceBefore then
    // stays false because of the index test.
    const SyntaxToken& before = cursor.At(cursor.index - 1);
    const bool spaceBefore = cursor.index > 0 && before.IsSpace();
    if (!logic.spPreAllow && spaceBefore) {
        cursor.AddError(current, kNoSpaceBefore);
        return false;
    }
    if (!logic.spPreReq) {
        return true;
    }
    if (cursor.index == 0) {
        cursor.AddError(
            current,
            QStringLiteral("Expect space before current token but found beginning of instruction"));
        return false;
    }
    if (!spaceBefore) {
        cursor.AddError(current, QStringLiteral("Expect space before current token but found ") +
                                     before.text);
        return false;
    }
    // The text length of the one space token before is the number of spaces, and spPreSize is a
    // minimum. With spPreSize 2 and a single space the message says "Require 2 space(s) before
    // current token but found 1 spaces", while three spaces pass.
    if (before.text.size() < logic.spPreSize) {
        cursor.AddError(
            current, QStringLiteral("Require %1 space(s) before current token but found %2 spaces")
                         .arg(logic.spPreSize)
                         .arg(before.text.size()));
        return false;
    }
    return true;
}

// Expects the cursor to stand behind the element already; current is the element's last token and
// serves only to place the messages. At the end of the statement a forbidden space can't occur,
// but a required one is missing and fails.
bool SyntaxRuleSet::CheckSpaceAfter(const SyntaxLogic& logic, SyntaxCursor& cursor,
                                    const SyntaxToken& current) const
{
    const bool inside = cursor.InsideStatement(cursor.index);
    const SyntaxToken& after = cursor.Current();
    if (!logic.spPostAllow && inside && after.IsSpace()) {
        cursor.AddError(current, kNoSpaceAfter);
        return false;
    }
    if (!logic.spPostReq) {
        return true;
    }
    if (!inside) {
        cursor.AddError(
            current,
            QStringLiteral("Expect space after current token but found end of instruction"));
        return false;
    }
    if (!after.IsSpace()) {
        cursor.AddError(current,
                        QStringLiteral("Expect space after current token but found ") + after.text);
        return false;
    }
    if (after.text.size() < logic.spPostSize) {
        cursor.AddError(
            current, QStringLiteral("Require %1 space(s) after current token but found %2 spaces")
                         .arg(logic.spPostSize)
                         .arg(after.text.size()));
        return false;
    }
    // The next element still finds this space, since its CheckSpaceBefore looks at the token
    // before the cursor.
    ++cursor.index;  // the required space is taken
    return true;
}

// A set element: an optional one that does not apply counts as absent.
void SyntaxRuleSet::CheckSetElement(const SyntaxLogic& logic, SyntaxCursor& cursor) const
{
    if (!logic.optional) {
        CheckDefine(logic.key, cursor);
        return;
    }
    // The trial has its own message list, so what it says can be thrown away when the rule does
    // not apply. If the rule applies but fails, the element is not absent but wrong, and the
    // index, messages and failure are handed on.
    SyntaxCursor trial(cursor.statement, QString(), QString(), cursor.index, false);
    CheckDefine(logic.key, trial);
    if (!trial.matched) {
        cursor.passed = true;
        return;
    }
    cursor.index = trial.index;
    cursor.messages += trial.messages;
    cursor.passed = trial.passed;
}

// Wraps CheckDefineWithin with the depth count: one level is added before the call and removed
// after it, so depth is the number of defines being checked at the moment.
void SyntaxRuleSet::CheckDefine(const QString& key, SyntaxCursor& cursor) const
{
    const NestingScope nesting(*this);
    NestingBudget& budget = nesting.Budget();
    // Once exceeded is set, every further define fails here at once. The remaining alternatives on
    // the way out are thus not explored again, and no message is added for them.
    if (budget.exceeded || budget.depth >= kMaxDefineDepth) {
        budget.exceeded = true;
        cursor.matched = false;
        cursor.passed = false;
        return;
    }
    const int start = cursor.index;
    const int messagesBefore = cursor.messages.size();
    ++budget.depth;
    CheckDefineWithin(key, cursor);
    --budget.depth;
    // Only a check called on its own reports here; under CheckStatement the scope is not the
    // outermost. With two messages before the call and three added during it, the first two stay
    // and the depth message becomes the third. Setting matched keeps CheckSetElement from taking
    // an optional rule for absent and dropping that message.
    if (nesting.Outermost() && budget.exceeded) {
        // What the levels said on their way out is beside the point: the walk gave up.
        cursor.messages.erase(cursor.messages.begin() + messagesBefore, cursor.messages.end());
        cursor.matched = true;  // it applies; it is too deep to check
        cursor.passed = false;
        cursor.AddError(cursor.At(start), kTooDeeplyNested);
    }
}

// Each of the three early exits leaves the rule unmatched: no token left, an unknown key, and a
// left-recursive rule. The last two are faults of the rules and get the rule fault level.
void SyntaxRuleSet::CheckDefineWithin(const QString& key, SyntaxCursor& cursor) const
{
    if (cursor.index >= cursor.TokenCount()) {
        cursor.AddError(EndOfStatementAnchor(cursor), kUnexpectedEnd);
        cursor.matched = false;
        cursor.passed = false;
        return;
    }
    // The map gives a position in defines, and leftRecursive_ is looked up by that same position,
    // so the three have to be kept in step.
    const auto found = defineByKey_.constFind(key);
    if (found == defineByKey_.constEnd()) {
        cursor.AddMessage(SyntaxMessage::kRuleFault, cursor.Current(), kUnableToFindRule + key);
        cursor.matched = false;
        cursor.passed = false;
        return;
    }
    if (leftRecursive_.value(found.value())) {
        // Reported when the file was read; checking it would never end.
        cursor.AddMessage(SyntaxMessage::kRuleFault, cursor.Current(), kLeftRecursiveRule + key);
        cursor.matched = false;
        cursor.passed = false;
        return;
    }
    const SyntaxDefine* define = &defines.at(found.value());
    if (define->type == DefineType::Pattern) {
        CheckPatternDefine(*define, cursor);
    } else {
        CheckSetDefine(*define, cursor);
    }
}

// A sequence: the elements must pass in order on a separate cursor, whose result is copied back at
// the end. A pattern without elements passes and takes no token.
void SyntaxRuleSet::CheckPatternDefine(const SyntaxDefine& define, SyntaxCursor& cursor) const
{
    const SyntaxToken& begin = cursor.Current();
    SyntaxCursor walk(cursor.statement, define.key, define.info, cursor.index, false);
    for (int position = 0; position < define.logic.size(); ++position) {
        walk.passed = false;
        CheckLogic(define.logic.at(position), walk);
        if (!walk.passed) {
            // The index moves to the point of failure as well, so a caller that wants to try
            // something else must work on a copy, as CheckSetDefine and the optional branch of
            // CheckSetElement do.
            cursor.index = walk.index;
            cursor.matched = walk.matched;
            cursor.passed = false;
            if (walk.messages.isEmpty()) {
                cursor.AddError(begin, kUnableToValidate + define.info);
            } else {
                cursor.messages += walk.messages;
            }
            return;
        }
        if (position == 0) {
            walk.matched = true;
        }
    }
    cursor.matched = true;
    cursor.passed = true;
    cursor.index = walk.index;
    cursor.messages += walk.messages;
}

// Alternatives: the first that passes decides. When none passes the set does not apply,
// as a pattern whose first element fails does not.
void SyntaxRuleSet::CheckSetDefine(const SyntaxDefine& define, SyntaxCursor& cursor) const
{
    for (const SyntaxLogic& alternative : define.logic) {
        // A new copy for each alternative makes them all start at the same token and keeps the
        // messages of failed ones out of the caller's list. Since the first pass ends the search,
        // the order of the alternatives matters.
        SyntaxCursor trial = cursor;
        trial.key = define.key;
        trial.info = define.info;
        trial.passed = false;
        CheckLogic(alternative, trial);
        if (trial.passed) {
            cursor.matched = true;
            cursor.passed = true;
            cursor.index += 1;
            return;
        }
    }
    // One message naming the set stands in for those of its alternatives. Leaving matched false
    // lets an optional set count as absent.
    cursor.matched = false;
    cursor.passed = false;
    cursor.AddError(cursor.Current(), kUnableToValidate + define.info);
}

/*
 * Turns a word of a program line into typed tokens of a SyntaxStatement and adds a message where
 * the word breaks a rule. TakeCommandWord deals with a word that begins a statement,
 * TakeOperandWord with one further in. Both look the word up in the shared vocabulary, accept a
 * bare name as it is, and otherwise split it into a name and a rest that is tested against the
 * entry's argument class. Pattern lists go through the mutually recursive Match methods. The
 * handle, axis and input/output limits are read from controller_, so the same word can give other
 * results for another controller.
 */
#include "language/syntax/AxisDesignators.h"
#include "language/checker/SyntaxChecker.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

constexpr int kCommandLength = 2;  // a command is two upper-case letters
constexpr int kMinOperandLength = 3;
constexpr int kHandleCount = 8;  // thread digits 0-7, Ethernet handles A-H
constexpr int kAxisLetterCount = 8;
constexpr int kPlaneLetterCount = 2;
constexpr int kImaginaryLetterCount = 2;

const QString kThreadOutOfRange = QStringLiteral("Thread handle out of range");
const QString kEthernetOutOfRange = QStringLiteral("Ethernet handle out of range");
const QString kAxisOutOfRange = QStringLiteral("Axis out of range");
const QString kReadOnlyLocation = QStringLiteral("Invalid location for read-only system operand");
const QString kNotADestinator = QStringLiteral("Not a valid operator destinator");
const QString kInvalidOperandDesignator = QStringLiteral("Invalid operand designator");

bool IsUpperLetter(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

// A lone space token, such as an indent, still counts as the start. TakeCommandWord requires this
// state and TakeOperandWord refuses it.
bool AtStatementStart(const SyntaxStatement& statement)
{
    return statement.tokens.isEmpty() ||
           (statement.tokens.size() == 1 && statement.tokens.first().IsSpace());
}

void AddMessage(SyntaxMessageList& messages, int level, const SyntaxToken& at, const QString& text)
{
    messages.append(SyntaxMessage{level, at.line, at.start, text});
}

// Sets the status to kInvalid whatever the level, so a range warning sent through here invalidates
// the statement too; AddMessage alone leaves the status as it was.
void Reject(SyntaxStatement& statement, SyntaxMessageList& messages, int level,
            const SyntaxToken& at, const QString& text)
{
    AddMessage(messages, level, at, text);
    statement.status = SyntaxStatement::kInvalid;
}

// Both bounds are included. The flag is needed because toInt yields 0 for text it cannot convert:
// without it an empty rest or "abc" would pass for a range such as 0 to 7.
bool NumberWithin(const QString& text, int low, int high)
{
    bool converts = false;
    const int value = text.toInt(&converts, 10);
    return converts && value >= low && value <= high;
}

// The texts one letter of an argument pattern stands for, with the limit beyond which a
// match is reported as out of range (no limit: every candidate is in range).
struct LetterCandidates {
    QStringList texts;
    int limit = -1;
};

QStringList LetterRun(char first, int count)
{
    QStringList texts;
    for (int offset = 0; offset < count; ++offset) {
        texts.append(QString(QLatin1Char(static_cast<char>(first + offset))));
    }
    return texts;
}

}  // namespace

// Returns true once the command token is in the statement. On false, tokens and pieces are
// unchanged, though a read-only entry has by then added a message and invalidated the statement.
bool SyntaxChecker::TakeCommandWord(SyntaxStatement& statement, SyntaxTokenList& pieces, int& index,
                                    SyntaxMessageList& messages) const
{
    const SyntaxToken word = pieces.at(index);
    if (word.kind != TokenKind::Word || word.text.size() < kCommandLength ||
        !IsUpperLetter(word.text.at(0)) || !IsUpperLetter(word.text.at(1)) ||
        !AtStatementStart(statement)) {
        return false;
    }
    const TokenEntry* found = SharedOperatorOf(word.text);
    if (found == nullptr) {
        return false;
    }
    const CommandEntry& entry = **found;
    if (word.text == entry.pattern) {
        SyntaxToken command = word;
        command.type = TokenType::Operator;
        command.entry = *found;
        statement.tokens.append(command);
        return true;
    }
    if (entry.argumentClass == OperandClass::ReadOnly) {
        // Handed on to the operand recogniser.
        Reject(statement, messages, SyntaxMessage::kError, word, kReadOnlyLocation);
        return false;
    }
    // Works on the whole word, because the handle and pattern checks compare complete texts. The
    // statement may already be invalid here although the result is true, as for a handle beyond
    // the controller's count.
    const bool restTaken = CommandRestTaken(word, entry, statement, messages);

    SyntaxToken command = word;
    command.text = word.text.left(kCommandLength);
    command.type = TokenType::Operator;
    // end is the index of the last character, not one past it: for a five-character word at 4 to 8
    // the command covers 4 to 5 and the rest 6 to 8.
    command.end = word.start + kCommandLength - 1;
    command.entry = *found;
    SyntaxToken rest = word;
    rest.text = word.text.mid(kCommandLength);
    rest.type = TokenType::Variable;
    rest.start = word.start + kCommandLength;
    statement.tokens.append(command);
    if (restTaken) {
        statement.tokens.append(rest);
    } else {
        // The tokenizer reads the rest as the next piece.
        pieces[index] = command;
        // Directly behind the command piece, so that whoever steps on to index + 1 meets the rest
        // before the pieces that followed the word.
        pieces.insert(index + 1, rest);
    }
    return true;
}

// Tells whether the rest has a form the class allows, which is not the same as being in range: a
// thread digit beyond the controller's count is reported and still taken, while a number outside
// its limits is refused without a message.
bool SyntaxChecker::CommandRestTaken(const SyntaxToken& word, const CommandEntry& entry,
                                     SyntaxStatement& statement, SyntaxMessageList& messages) const
{
    const QString rest = word.text.mid(kCommandLength);
    switch (entry.argumentClass) {
    case OperandClass::Number:
        return NumberWithin(rest, entry.minimum, entry.maximum);
    case OperandClass::DigitalInput:
        return NumberWithin(rest, controller_.diStart, controller_.diEnd);
    case OperandClass::DigitalOutput:
        return NumberWithin(rest, controller_.doStart, controller_.doEnd);
    case OperandClass::AnalogInput:
        return NumberWithin(rest, controller_.aiStart, controller_.aiEnd);
    case OperandClass::AnalogOutput:
        return NumberWithin(rest, controller_.aoStart, controller_.aoEnd);
    case OperandClass::Thread:
        return HandleDigitTaken(word, entry, statement, messages);
    case OperandClass::Ethernet:
        for (int position = 0; position < kHandleCount; ++position) {
            if (word.text == entry.pattern + QLatin1Char(static_cast<char>('A' + position))) {
                if (position >= controller_.maxEthernet) {
                    Reject(statement, messages, SyntaxMessage::kError, word, kEthernetOutOfRange);
                }
                return true;
            }
        }
        return false;
    case OperandClass::AxisLetters:
        if ((entry.modeBits & (CommandModeE | CommandModeS)) &&
            word.text.size() == kCommandLength + 1) {
            return AxisLetterTaken(word.text.at(kCommandLength), word, entry, statement, messages);
        }
        return false;
    case OperandClass::PatternList:
        // The parts are alternatives, tried from left to right until one matches the whole word.
        // An empty part, as a trailing ';' leaves, matches nothing.
        for (const QString& part : entry.appendPattern.split(QLatin1Char(';'))) {
            if (MatchArgumentPattern(entry.pattern, part, word, entry, messages)) {
                return true;
            }
        }
        return false;
    default:
        Reject(statement, messages, SyntaxMessage::kError, word, kNotADestinator);
        return false;
    }
}

// With maxThread 4 the digit 3 passes, 4 to 7 are rejected yet return true, and 8 returns false.
// Returning true for the rejected ones keeps TakeOperandWord from adding a second message.
bool SyntaxChecker::HandleDigitTaken(const SyntaxToken& word, const CommandEntry& entry,
                                     SyntaxStatement& statement, SyntaxMessageList& messages) const
{
    for (int digit = 0; digit < kHandleCount; ++digit) {
        if (word.text == entry.pattern + QString::number(digit)) {
            if (digit >= controller_.maxThread) {
                Reject(statement, messages, SyntaxMessage::kError, word, kThreadOutOfRange);
            }
            return true;
        }
    }
    return false;
}

// Turns the letter into a position within its own group and compares that with the group's count:
// with maxAxis 4, D is position 3 and passes, E is position 4 and is reported. A letter whose
// group is not set in axisBits gives false and no message.
bool SyntaxChecker::AxisLetterTaken(QChar letter, const SyntaxToken& word,
                                    const CommandEntry& entry, SyntaxStatement& statement,
                                    SyntaxMessageList& messages) const
{
    int position = -1;
    int limit = 0;
    if ((entry.axisBits & CommandAxisX) && letter >= QLatin1Char('A') &&
        letter <= QLatin1Char('H')) {
        position = letter.unicode() - 'A';
        limit = controller_.maxAxis;
    } else if ((entry.axisBits & CommandAxisY) &&
               (letter == QLatin1Char('S') || letter == QLatin1Char('T'))) {
        position = letter.unicode() - 'S';
        limit = controller_.maxPlane;
    } else if ((entry.axisBits & CommandAxisW) &&
               (letter == QLatin1Char('N') || letter == QLatin1Char('M'))) {
        position = letter == QLatin1Char('N') ? 0 : 1;  // N counts first
        limit = controller_.maxImagine;
    } else {
        return false;
    }
    if (position >= limit) {
        Reject(statement, messages, SyntaxMessage::kRangeWarning, word, kAxisOutOfRange);
    }
    return true;
}

bool SyntaxChecker::TakeOperandWord(SyntaxStatement& statement, SyntaxToken word,
                                    SyntaxMessageList& messages) const
{
    if (word.kind != TokenKind::Word || word.text.size() < kMinOperandLength) {
        return false;
    }
    // Looked up before the position is tested, so that only a known operand gets the read-only
    // message; another word returns false silently.
    const TokenEntry* found = SharedOperandOf(word.text);
    if (found == nullptr) {
        return false;
    }
    if (AtStatementStart(statement)) {
        // An operand is read-only: it cannot begin a statement.
        Reject(statement, messages, SyntaxMessage::kError, word, kReadOnlyLocation);
        return false;
    }
    const CommandEntry& entry = **found;
    if (word.text == entry.pattern) {
        word.type = TokenType::Operand;
        word.entry = *found;
        statement.tokens.append(word);
        return true;
    }
    const bool suffixValid = OperandSuffixValid(word, entry, statement, messages);
    // The length comes from the entry, as operand names are not fixed to two letters. With a
    // three-letter pattern and a word starting at 10, the operand covers 10 to 12 and the rest
    // starts at 13.
    const int nameLength = entry.pattern.size();
    SyntaxToken operand = word;
    operand.text = word.text.left(nameLength);
    operand.type = TokenType::Operand;
    operand.end = word.start + nameLength - 1;
    operand.entry = *found;
    SyntaxToken rest = word;
    rest.text = word.text.mid(nameLength);
    rest.type = TokenType::Variable;
    rest.start = word.start + nameLength;
    statement.tokens.append(operand);
    statement.tokens.append(rest);
    if (!suffixValid) {
        Reject(statement, messages, SyntaxMessage::kError, word, kInvalidOperandDesignator);
    }
    return true;
}

// An out-of-range thread or axis letter counts as valid because the helper has already reported
// it; an out-of-range number returns false and gets the caller's message. Classes without a case
// here refuse any suffix.
bool SyntaxChecker::OperandSuffixValid(const SyntaxToken& word, const CommandEntry& entry,
                                       SyntaxStatement& statement,
                                       SyntaxMessageList& messages) const
{
    const QString rest = word.text.mid(entry.pattern.size());
    switch (entry.argumentClass) {
    case OperandClass::Number:
        return NumberWithin(rest, entry.minimum, entry.maximum);
    case OperandClass::AnalogInput:
        return NumberWithin(rest, controller_.aiStart, controller_.aiEnd);
    case OperandClass::AnalogOutput:
        return NumberWithin(rest, controller_.aoStart, controller_.aoEnd);
    case OperandClass::Thread:
        return HandleDigitTaken(word, entry, statement, messages);
    case OperandClass::AxisLetters:
        return rest.size() == 1 && AxisLetterTaken(rest.at(0), word, entry, statement, messages);
    // Unlike in CommandRestTaken the list is not split, so its parts must follow one another: for
    // "x;n" the suffix A5 can match, A alone cannot.
    case OperandClass::PatternList:
        // Here a ';' is just a character without class.
        return MatchArgumentPattern(entry.pattern, entry.appendPattern, word, entry, messages);
    default:
        return false;
    }
}

// Uses up one pattern character per call, appends what it stands for to the prefix and leaves the
// rest to MatchCandidate, so the recursion ends with the pattern. For prefix "XX", pattern "xn"
// and word "XXC7", the candidates XXA and XXB fail the prefix test, then XXC leaves "n" to match
// the 7.
bool SyntaxChecker::MatchArgumentPattern(const QString& prefix, const QString& pattern,
                                         const SyntaxToken& word, const CommandEntry& entry,
                                         SyntaxMessageList& messages) const
{
    // Every text the pattern stands for extends the prefix: a prefix the word does not start
    // with can never match, however the rest of the pattern is spelt out.
    if (pattern.isEmpty() || !word.text.startsWith(prefix)) {
        return false;
    }
    const char letter = pattern.at(0).toLatin1();
    const QString restOfPattern = pattern.mid(1);
    LetterCandidates candidates;
    switch (letter) {
    case 'n':
        return MatchNumberRange(prefix, entry.minimum, entry.maximum, restOfPattern, word, entry,
                                messages);
    case 'i':
        return MatchNumberRange(prefix, controller_.diStart, controller_.diEnd, restOfPattern, word,
                                entry, messages);
    case 'j':
        return MatchNumberRange(prefix, controller_.doStart, controller_.doEnd, restOfPattern, word,
                                entry, messages);
    case 'k':
        return MatchNumberRange(prefix, controller_.aiStart, controller_.aiEnd, restOfPattern, word,
                                entry, messages);
    case 'l':
        return MatchNumberRange(prefix, controller_.aoStart, controller_.aoEnd, restOfPattern, word,
                                entry, messages);
    case 'q':
        candidates = {LetterRun('0', kHandleCount), controller_.maxThread};
        break;
    case 't':
        candidates = {LetterRun('A', kHandleCount), controller_.maxEthernet};
        break;
    case 'x':
        candidates = {LetterRun('A', kAxisLetterCount), controller_.maxAxis};
        break;
    case 'y':
        candidates = {LetterRun('S', kPlaneLetterCount), controller_.maxPlane};
        break;
    // N comes before M because the index is compared with maxImagine: with a count of 1, N is in
    // range and M is reported.
    case 'w':
        candidates = {QStringList{QStringLiteral("N"), QStringLiteral("M")},
                      controller_.maxImagine};
        Q_ASSERT(candidates.texts.size() == kImaginaryLetterCount);
        break;
    default:
        // An upper-case letter in the pattern is optional: it is tried as written, then left out,
        // so "Bn" accepts both B5 and 5 if 5 is in range.
        if (IsUpperLetter(pattern.at(0)) &&
            MatchCandidate(prefix + pattern.at(0), restOfPattern, word, entry, messages)) {
            return true;
        }
        return MatchCandidate(prefix, restOfPattern, word, entry, messages);
    }
    for (int position = 0; position < candidates.texts.size(); ++position) {
        if (MatchCandidate(prefix + candidates.texts.at(position), restOfPattern, word, entry,
                           messages)) {
            // Added only after the whole word has matched, so abandoned candidates leave no
            // messages behind.
            if (position >= candidates.limit) {
                AddMessage(messages, SyntaxMessage::kRangeWarning, word, kAxisOutOfRange);
            }
            return true;
        }
    }
    return false;
}

bool SyntaxChecker::MatchCandidate(const QString& candidate, const QString& restOfPattern,
                                   const SyntaxToken& word, const CommandEntry& entry,
                                   SyntaxMessageList& messages) const
{
    if (restOfPattern.isEmpty()) {
        return candidate == word.text;
    }
    return MatchArgumentPattern(candidate, restOfPattern, word, entry, messages);
}

// The numbers of low..high in increasing order, as decimal texts without leading zeros.
// Only those whose text continues the word can match, and those are exactly the leading
// digit runs of what follows the prefix, so they are the only ones tried.
bool SyntaxChecker::MatchNumberRange(const QString& prefix, int low, int high,
                                     const QString& restOfPattern, const SyntaxToken& word,
                                     const CommandEntry& entry, SyntaxMessageList& messages) const
{
    const QString following = word.text.mid(prefix.size());
    // 64 bits wide, because value can be close to the largest int before it is multiplied by ten
    // and compared with high.
    qint64 value = 0;
    for (int length = 1; length <= following.size(); ++length) {
        const QChar digit = following.at(length - 1);
        // isDigit also accepts digits of other scripts; the second test leaves 0 to 9, on which
        // the subtraction below relies.
        if (!digit.isDigit() || digit.unicode() > '9') {
            return false;
        }
        value = value * 10 + (digit.unicode() - '0');
        if (value > high) {
            return false;  // longer runs are larger still
        }
        // A value below low is no failure yet: for 10 to 20 and "15", the 1 is passed over and
        // then 15 is tried.
        if (value >= low &&
            MatchCandidate(prefix + following.left(length), restOfPattern, word, entry, messages)) {
            return true;
        }
        if (value == 0) {
            return false;  // "0" is the only text that may start with a zero
        }
    }
    return false;
}

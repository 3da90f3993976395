/*
 * Turns the raw pieces of program lines into classified tokens grouped into statements, and looks
 * up words in the controller's command set. SetDevice fills the entry lists, their shared copies
 * and the indexes; until then the lookups find nothing. Tokenize and TokenizeLine each run one
 * TokenizePass, whose Step takes the next piece, adds to the current statement and hands that to
 * the sink once it is finished. Lexical messages gather in the pass and are returned at the end.
 */
#include "language/checker/SyntaxChecker.h"

#include "language/syntax/AxisDesignators.h"
#include "language/syntax/AxisLimits.h"
#include "language/checker/LineSplitter.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

constexpr int kMaxLabelLength = 8;  // '#' and up to seven characters

const QString kMissingQuote = QStringLiteral("Missing closing quote before end of line");
const QString kMissingLabelBody = QStringLiteral("Missing label body");
const QString kLabelTooLong = QStringLiteral("Label is too long");
const QString kInvalidFunction = QStringLiteral("Invalid Function Name");
const QString kInvalidKeywordCombination = QStringLiteral("Invalid keyword combination");

bool IsSeparatorOf(const SyntaxToken& token, int type)
{
    return token.Is(TokenKind::Separator, type);
}

bool IsPlainWord(const SyntaxToken& token)
{
    return token.Is(TokenKind::Word, TokenType::Variable);
}

// A word of decimal digits that fits a signed 64-bit integer.
bool IsIntegerWord(const SyntaxToken& token)
{
    if (token.kind != TokenKind::Word || token.text.isEmpty()) {
        return false;
    }
    bool converts = false;
    token.text.toLongLong(&converts, 10);
    return converts;
}

// Types after which a sign in front of a number belongs to the number.
bool SignIsUnaryAfter(int type)
{
    // Any type not listed leaves the sign an operator: in "3-5" a number stands before the minus,
    // so three tokens remain, while in "(-5" the bracket lets MergeUnarySign join the last two.
    switch (type) {
    case TokenType::Operator:
    case TokenType::Equal:
    case TokenType::Plus:
    case TokenType::Minus:
    case TokenType::Divide:
    case TokenType::Multi:
    case TokenType::LPar:
    case TokenType::LSBrack:
    case TokenType::Comma:
        return true;
    default:
        return false;
    }
}

}  // namespace

const QString SyntaxChecker::kStatementTooLong = QStringLiteral("statement too long to check");

// One left-to-right walk over the pieces of a line (or of several lines). The pieces come as
// a list, or one at a time from a splitter: then the pass keeps only a window of them, the
// pieces from the current one on, and a long line never has all its pieces held at once.
class SyntaxChecker::TokenizePass
{
public:
    // `pieces` must not be empty, since its first piece gives the line. That is read from the
    // member, the argument having been moved from, so `pieces_` has to stay declared before
    // `line_`.
    TokenizePass(const SyntaxChecker& checker, const StatementSink& take, SyntaxTokenList pieces)
        : checker_(checker), take_(take), pieces_(std::move(pieces)), line_(pieces_.first().line)
    {}
    TokenizePass(const SyntaxChecker& checker, const StatementSink& take, LineSplitter& splitter)
        : checker_(checker), take_(take), splitter_(&splitter)
    {
        Has(0);  // a splitter gives at least the end-of-line token
        line_ = pieces_.first().line;
    }

    SyntaxMessageList Run()
    {
        while (Has(index_)) {
            Step();
        }
        Finish();
        return messages_;
    }

private:
    // The most pieces past the current one that a step looks at before it takes any.
    static constexpr int kLookAhead = 2;
    // Taken pieces are dropped from a splitter's window once this many have gathered.
    static constexpr int kWindowDropAt = 256;

    // Whether there is a piece at `position`, pulling pieces from the splitter as needed.
    bool Has(int position)
    {
        // One call may pull several pieces, and each append may move the window's storage, so a
        // reference into `pieces_` must not be used after a call that can pull.
        while (position >= pieces_.size() && splitter_ != nullptr) {
            SyntaxToken piece;
            if (!splitter_->Next(piece)) {
                splitter_ = nullptr;
                break;
            }
            pieces_.append(piece);
        }
        return position < pieces_.size();
    }

    // Removing in batches keeps the cost of shifting the remaining pieces low. With `index_` at
    // 256 the current piece moves to position 0, so positions and references taken earlier no
    // longer hold. A list passed whole is left alone.
    void DropTakenPieces()
    {
        if (splitter_ != nullptr && index_ >= kWindowDropAt) {
            pieces_.remove(0, index_);
            index_ = 0;
        }
    }

    // The order of the tests matters: comments come before the lookups, so "NOTE" at the start of
    // a statement opens a comment and is not tried as a command. Elsewhere in a statement it goes
    // on to the lookups.
    void Step()
    {
        DropTakenPieces();
        // The pieces a step looks at before it takes one are pulled first, so that the window is
        // not reallocated under the reference below while the step reads it; the steps copy what
        // they keep before they take further pieces or change the list.
        Has(index_ + kLookAhead);
        const SyntaxToken& piece = pieces_.at(index_);
        if (piece.line != line_) {
            Finish();
            line_ = piece.line;
        }
        if (piece.kind == TokenKind::EndOfLine || IsSeparatorOf(piece, TokenType::SemiColon)) {
            // The ending token belongs to the statement it ends, so an empty line still gives a
            // statement of one token.
            Append(piece);
            Finish();
            ++index_;
        } else if (piece.IsSpace() && Next().IsSpace()) {
            TakeSpaceRun(piece);
        } else if (IsSeparatorOf(piece, TokenType::Tick) && AtStatementStart()) {
            TakeComment(piece, false);
        } else if (piece.kind == TokenKind::Word && piece.text.startsWith(QLatin1String("REM")) &&
                   AtStatementStart()) {
            TakeComment(piece, true);
        } else if (piece.kind == TokenKind::Word && piece.text.startsWith(QLatin1String("NO")) &&
                   AtStatementStart()) {
            TakeComment(piece, false);
        } else if (IsSeparatorOf(piece, TokenType::Quote)) {
            TakeString(piece);
        } else if (IsIntegerWord(piece)) {
            TakeNumber(piece);
        } else if (IsSeparatorOf(piece, TokenType::Pound)) {
            TakeLabel(piece);
        } else if (IsSeparatorOf(piece, TokenType::AT)) {
            TakeFunction(piece);
        } else if (IsSeparatorOf(piece, TokenType::Tilde) ||
                   IsSeparatorOf(piece, TokenType::Caret)) {
            TakeDesignator(piece);
        } else if (!TakeKeyword(piece)) {
            TakeCommandOperandOrPlain(piece);
        }
        LimitStatement();  // the word steps add tokens of their own
    }

    SyntaxToken Next() { return Has(index_ + 1) ? pieces_.at(index_ + 1) : SyntaxToken(); }
    // Whether the current piece lies on the line. Called where the steps hold no reference into
    // the window, so taken pieces may be dropped here too (a string or comment takes many).
    bool NextOnLine()
    {
        DropTakenPieces();
        return Has(index_) && pieces_.at(index_).line == line_;
    }

    bool AtStatementStart() const
    {
        // One space token is all there can be to look for, because TakeSpaceRun joins neighbouring
        // blanks into one.
        return current_.tokens.isEmpty() ||
               (current_.tokens.size() == 1 && current_.tokens.first().IsSpace());
    }

    void Append(const SyntaxToken& token)
    {
        current_.tokens.append(token);
        LimitStatement();
    }

    // A statement keeps at most kMaxStatementTokens tokens: the rest of it is passed over and
    // it is reported once, invalid, so that it is not checked.
    void LimitStatement()
    {
        // A command word may add several tokens at once, so the size can pass the limit by more
        // than one; the message goes to the first token beyond it. Step sees the end of a
        // statement from the piece itself, so a cut statement still ends at its semicolon, even
        // when that token is dropped.
        if (current_.tokens.size() <= kMaxStatementTokens) {
            return;
        }
        if (!statementCut_) {
            AddMessage(current_.tokens.at(kMaxStatementTokens), kStatementTooLong);
            current_.status = SyntaxStatement::kInvalid;
            statementCut_ = true;
        }
        current_.tokens.resize(kMaxStatementTokens);
    }

    void AddMessage(const SyntaxToken& at, const QString& text)
    {
        messages_.append(SyntaxMessage{SyntaxMessage::kError, at.line, at.start, text});
    }

    // A finished statement has its axis designators resolved; a closed one (comment,
    // unclosed string) is stored as it is.
    void Finish()
    {
        // Passing over an empty statement lets Run and the line change in Step call this without a
        // check. Designators are resolved before the sink gets the statement, so the rule checks
        // see the resolved form.
        if (!current_.tokens.isEmpty()) {
            ResolveAxisDesignators(current_);
            Close();
        }
    }

    void Close()
    {
        take_(current_);
        current_ = SyntaxStatement();
        statementCut_ = false;
    }

    void TakeSpaceRun(SyntaxToken run)
    {
        ++index_;
        // The comma operator drops taken pieces before asking for the next, so a long run of
        // blanks does not fill the window. `run` is a copy because the window changes meanwhile.
        while ((DropTakenPieces(), Has(index_)) && pieces_.at(index_).IsSpace()) {
            run.text += pieces_.at(index_).text;
            run.end = pieces_.at(index_).end;
            ++index_;
        }
        Append(run);
    }

    // A comment takes the rest of the line; all but REM stop before a semicolon.
    void TakeComment(const SyntaxToken& introducer, bool takesSemicolons)
    {
        SyntaxToken comment = introducer;
        comment.kind = TokenKind::Comment;
        comment.type = TokenType::DataComment;
        comment.entry = TokenEntry();
        ++index_;
        while (NextOnLine()) {
            const SyntaxToken& piece = pieces_.at(index_);
            if (!takesSemicolons && IsSeparatorOf(piece, TokenType::SemiColon)) {
                // The semicolon stays for the next step, which makes it a statement of its own:
                // "'a;b" gives "'a", then ";", then "b" with the end-of-line token.
                break;
            }
            // The end-of-line token lies on this line too and is absorbed, so a comment that
            // reaches it leaves no separate end token in the statement.
            comment.text += piece.text;
            comment.end = piece.end;
            ++index_;
        }
        Append(comment);
        Close();
    }

    void TakeString(const SyntaxToken& quote)
    {
        SyntaxToken string = quote;
        string.kind = TokenKind::Word;
        string.type = TokenType::DataString;
        ++index_;
        while (NextOnLine()) {
            const SyntaxToken& piece = pieces_.at(index_);
            string.text += piece.text;
            // Moved on before the test, so that the closing quote is taken as well. Semicolons
            // between the quotes are text and end no statement.
            ++index_;
            if (IsSeparatorOf(piece, TokenType::Quote)) {
                string.end = piece.end;
                Append(string);
                return;
            }
        }
        // The line ran out: the token holds the rest of it as text, but its `end` is still that of
        // the opening quote.
        string.complete = false;
        AddMessage(string, kMissingQuote);
        Append(string);
        current_.status = SyntaxStatement::kInvalid;
        Close();
    }

    void TakeNumber(SyntaxToken number)
    {
        // "3.25" comes as three pieces and becomes one token; kLookAhead has to cover this reach.
        // In "3.x" the number is 3 alone and the period goes to the next step. Joining texts keeps
        // zeros: "1" and "050" give "1.050".
        if (Has(index_ + 2) && IsSeparatorOf(pieces_.at(index_ + 1), TokenType::Period) &&
            IsIntegerWord(pieces_.at(index_ + 2))) {
            const SyntaxToken& fraction = pieces_.at(index_ + 2);
            number.text += QLatin1Char('.') + fraction.text;
            number.end = fraction.end;
            index_ += 3;
        } else {
            ++index_;
        }
        number.type = TokenType::DataNumber;
        Append(number);
        MergeUnarySign();
    }

    // "-5" after an operator, a bracket, a comma or at the start is one number.
    void MergeUnarySign()
    {
        SyntaxTokenList& tokens = current_.tokens;
        if (tokens.size() < 2) {
            return;
        }
        // The sign must touch the number: in "- 5" this position holds the space and nothing is
        // merged.
        const int signIndex = tokens.size() - 2;
        const SyntaxToken sign = tokens.at(signIndex);
        if (sign.type != TokenType::Plus && sign.type != TokenType::Minus) {
            return;
        }
        // Blanks before the sign are skipped, so "= -5" finds the equal sign and merges. "5--3"
        // ends as 5, - and -3, since the token before the second minus is itself a minus.
        int before = signIndex - 1;
        while (before >= 0 && tokens.at(before).IsSpace()) {
            --before;
        }
        if (before >= 0 && !SignIsUnaryAfter(tokens.at(before).type)) {
            return;
        }
        SyntaxToken number = tokens.takeLast();
        tokens.removeLast();
        number.text = sign.text + number.text;
        number.start = sign.start;
        tokens.append(number);
    }

    void TakeLabel(const SyntaxToken& pound)
    {
        SyntaxToken label = pound;
        label.kind = TokenKind::Word;
        label.type = TokenType::Label;
        ++index_;
        const bool hasBody = NextOnLine() && IsPlainWord(pieces_.at(index_));
        if (hasBody) {
            label.text += pieces_.at(index_).text;
            label.end = pieces_.at(index_).end;
            ++index_;
        }
        if (checker_.IsSubroutineLabel(label.text)) {
            label.type = TokenType::AutoSub;
        }
        if (!hasBody) {
            MarkIncomplete(label, kMissingLabelBody);
        } else if (label.text.size() > kMaxLabelLength) {
            // "#ABCDEFGH" has nine characters, one too many. The label still goes into the
            // statement with its full text, marked incomplete.
            MarkIncomplete(label, kLabelTooLong);
        }
        Append(label);
    }

    // Call this before Append: the statement stores a copy of the token, which a `complete` flag
    // cleared afterwards would not reach.
    void MarkIncomplete(SyntaxToken& token, const QString& message)
    {
        AddMessage(token, message);
        token.complete = false;
        current_.status = SyntaxStatement::kInvalid;
    }

    void TakeFunction(const SyntaxToken& at)
    {
        SyntaxToken function = at;
        function.kind = TokenKind::Word;
        function.type = TokenType::Function;
        ++index_;
        if (NextOnLine() && IsPlainWord(pieces_.at(index_))) {
            const SyntaxToken& name = pieces_.at(index_);
            // Functions are indexed without their "@", so the bare word is the key. It must match
            // as a whole: a longer word that only begins with a function name is reported.
            if (const TokenEntry* entry = checker_.SharedFunctionNamed(name.text)) {
                function.text += name.text;
                function.end = name.end;
                function.entry = *entry;
                ++index_;
                Append(function);
                return;
            }
        }
        // The word after the "@" is then read on its own by the next step.
        MarkIncomplete(function, kInvalidFunction);
        Append(function);
    }

    void TakeDesignator(const SyntaxToken& sign)
    {
        SyntaxToken designator = sign;
        designator.kind = TokenKind::Word;
        designator.type =
            IsSeparatorOf(sign, TokenType::Tilde) ? TokenType::Designator : TokenType::Keyword;
        ++index_;
        if (NextOnLine() && IsPlainWord(pieces_.at(index_)) &&
            StartsWithDesignatorLetter(pieces_.at(index_))) {
            // The word is shortened in place in the window: "~ab" gives the designator "~a" and
            // leaves "b", its start moved by one, as the current piece. `index_` therefore stays
            // where it is.
            SyntaxToken& word = pieces_[index_];
            designator.text += word.text.at(0);
            if (word.text.size() == 1) {
                designator.end = word.end;
                ++index_;
            } else {
                // The rest of the word is read by the next step.
                designator.end += 1;
                word.text.remove(0, 1);
                word.start += 1;
            }
        } else {
            AddMessage(designator, kInvalidKeywordCombination);
            current_.status = SyntaxStatement::kInvalid;
        }
        Append(designator);
    }

    static bool StartsWithDesignatorLetter(const SyntaxToken& word)
    {
        const QChar first = word.text.at(0);
        return first >= QLatin1Char('a') && first <= QLatin1Char('h');
    }

    bool TakeKeyword(const SyntaxToken& piece)
    {
        if (piece.kind != TokenKind::Word) {
            return false;
        }
        const TokenEntry* keyword = checker_.SharedKeywordNamed(piece.text);
        if (keyword == nullptr) {
            return false;
        }
        SyntaxToken token = piece;
        token.type = TokenType::Keyword;
        token.entry = *keyword;
        Append(token);
        ++index_;
        return true;
    }

    void TakeCommandOperandOrPlain(const SyntaxToken& piece)
    {
        // A command is tried first, then an operand; a word that is neither is stored unchanged.
        // TakeCommandWord may insert into `pieces_`, so `piece` must not be read once it has
        // returned true, which the short circuit ensures.
        if (!checker_.TakeCommandWord(current_, pieces_, index_, messages_) &&
            !checker_.TakeOperandWord(current_, piece, messages_)) {
            Append(piece);
        }
        ++index_;
    }

    const SyntaxChecker& checker_;
    const StatementSink& take_;
    SyntaxTokenList pieces_;
    LineSplitter* splitter_ = nullptr;  // none once it has given its last piece
    SyntaxMessageList messages_;
    SyntaxStatement current_;
    bool statementCut_ = false;  // the current statement has been cut at kMaxStatementTokens
    int index_ = 0;
    int line_ = -1;
};

void SyntaxChecker::SetDevice(const ControllerInfo& controller, const CommandEntryList& operators,
                              const CommandEntryList& operands, const CommandEntryList& functions,
                              const CommandEntryList& keywords, const CommandEntryList& subroutines)
{
    controller_ = ClampAxisCounts(controller);
    operators_ = operators;
    operands_ = operands;
    functions_ = functions;
    keywords_ = keywords;
    subroutines_ = subroutines;
    // Tokens take their entries from these copies, and the indexes hold positions valid for both a
    // list and its copy, so all three must change together. A pointer from an earlier lookup must
    // not be used after this call.
    sharedOperators_ = Shared(operators_);
    sharedOperands_ = Shared(operands_);
    sharedFunctions_ = Shared(functions_);
    sharedKeywords_ = Shared(keywords_);
    BuildIndexes();
}

void SyntaxChecker::BuildIndexes()
{
    operatorIndex_ = BuildPrefixIndex(operators_);
    operandIndex_ = BuildPrefixIndex(operands_);
    keywordByPattern_.clear();
    // QHash::insert replaces the value of an existing key, hence the walk from the back: with one
    // pattern at positions 2 and 5, 5 is stored first and 2 then takes its place.
    for (int position = keywords_.size() - 1; position >= 0; --position) {
        keywordByPattern_.insert(keywords_.at(position).pattern, position);  // the first one stays
    }
    functionByName_.clear();
    for (int position = functions_.size() - 1; position >= 0; --position) {
        // TakeFunction asks with the word after the "@", so the sign is taken out of the key.
        // `remove` works on a temporary copy and leaves the list's pattern as it was.
        functionByName_.insert(QString(functions_.at(position).pattern).remove(QLatin1Char('@')),
                               position);
    }
    subroutineLabels_.clear();
    for (const CommandEntry& subroutine : subroutines_) {
        // The "#" is put in front because TakeLabel asks with the full label text.
        subroutineLabels_.insert(QLatin1Char('#') + subroutine.pattern);
    }
}

QVector<TokenEntry> SyntaxChecker::Shared(const CommandEntryList& entries)
{
    QVector<TokenEntry> shared;
    shared.reserve(entries.size());
    for (const CommandEntry& entry : entries) {
        shared.append(TokenEntry(entry));
    }
    return shared;
}

SyntaxChecker::PrefixIndex SyntaxChecker::BuildPrefixIndex(const CommandEntryList& entries)
{
    PrefixIndex index;
    for (int position = 0; position < entries.size(); ++position) {
        const QString& pattern = entries.at(position).pattern;
        if (pattern.isEmpty()) {
            return PrefixIndex();
        }
        // Positions are appended in rising order, so the first hit in a bucket is also the first
        // hit in the list.
        index.byFirstCharacter[pattern.at(0)].append(position);
    }
    index.usable = true;
    return index;
}

const TokenEntry* SyntaxChecker::FirstPrefixEntry(const QVector<TokenEntry>& entries,
                                                  const PrefixIndex& index, const QString& word)
{
    // This walk and the indexed one give the same answer. List order decides, not length: with "A"
    // listed before "AB", the word "ABC" gets "A".
    if (!index.usable) {
        for (const TokenEntry& entry : entries) {
            if (word.startsWith(entry->pattern)) {
                return &entry;
            }
        }
        return nullptr;
    }
    // Guards `at(0)` below; with no empty pattern in the list, nothing could begin an empty word
    // anyway.
    if (word.isEmpty()) {
        return nullptr;
    }
    const auto bucket = index.byFirstCharacter.constFind(word.at(0));
    if (bucket == index.byFirstCharacter.constEnd()) {
        return nullptr;
    }
    for (int position : bucket.value()) {
        if (word.startsWith(entries.at(position)->pattern)) {
            return &entries.at(position);
        }
    }
    return nullptr;
}

namespace {

const CommandEntry* EntryOf(const TokenEntry* shared)
{
    return shared == nullptr ? nullptr : &**shared;
}

}  // namespace

const TokenEntry* SyntaxChecker::SharedOperatorOf(const QString& word) const
{
    return FirstPrefixEntry(sharedOperators_, operatorIndex_, word);
}

const TokenEntry* SyntaxChecker::SharedOperandOf(const QString& word) const
{
    return FirstPrefixEntry(sharedOperands_, operandIndex_, word);
}

const TokenEntry* SyntaxChecker::SharedKeywordNamed(const QString& word) const
{
    const auto found = keywordByPattern_.constFind(word);
    return found == keywordByPattern_.constEnd() ? nullptr : &sharedKeywords_.at(found.value());
}

const TokenEntry* SyntaxChecker::SharedFunctionNamed(const QString& name) const
{
    const auto found = functionByName_.constFind(name);
    return found == functionByName_.constEnd() ? nullptr : &sharedFunctions_.at(found.value());
}

const CommandEntry* SyntaxChecker::FirstOperatorOf(const QString& word) const
{
    return EntryOf(SharedOperatorOf(word));
}

const CommandEntry* SyntaxChecker::FirstOperandOf(const QString& word) const
{
    return EntryOf(SharedOperandOf(word));
}

const CommandEntry* SyntaxChecker::KeywordNamed(const QString& word) const
{
    return EntryOf(SharedKeywordNamed(word));
}

const CommandEntry* SyntaxChecker::FunctionNamed(const QString& name) const
{
    return EntryOf(SharedFunctionNamed(name));
}

bool SyntaxChecker::IsSubroutineLabel(const QString& label) const
{
    return subroutineLabels_.contains(label);
}

SyntaxMessageList SyntaxChecker::Tokenize(SyntaxStatementList& statements,
                                          SyntaxTokenList pieces) const
{
    if (pieces.isEmpty()) {
        return SyntaxMessageList();
    }
    const StatementSink append = [&statements](SyntaxStatement& statement) {
        statements.append(statement);
    };
    return TokenizePass(*this, append, std::move(pieces)).Run();
}

SyntaxMessageList SyntaxChecker::TokenizeLine(int line, const QString& text,
                                              const StatementSink& take) const
{
    // Must outlive the pass, which keeps a pointer to it and pulls pieces while it runs.
    LineSplitter splitter(line, text);
    return TokenizePass(*this, take, splitter).Run();
}

/*
 * Settles what follows a command of the axis-letter class once the statement has been split into
 * tokens. ResolveAxisDesignators edits the token list in place: it retypes the token after the
 * command as a designator when IsAxisDesignator accepts it, or glues command and following pieces
 * into one variable. Whether an equal sign follows decides which of these can happen, since
 * joining is considered only with one.
 */
#include "language/syntax/AxisDesignators.h"

#include "language/syntax/SyntaxVocabulary.h"

namespace {

bool InRange(QChar c, char first, char last)
{
    return c >= QLatin1Char(first) && c <= QLatin1Char(last);
}

// Takes exactly two characters: "~a" to "~h" fit, "~i" and "~ab" do not. The tilde itself is
// tested by the caller.
bool IsVariableDesignator(const QString& text)
{
    return text.size() == 2 && InRange(text.at(1), 'a', 'h');
}

int FirstNonSpace(const SyntaxTokenList& tokens)
{
    for (int index = 0; index < tokens.size(); ++index) {
        if (tokens.at(index).type != TokenType::Space) {
            return index;
        }
    }
    return -1;
}

bool HasEqualFrom(const SyntaxTokenList& tokens, int from)
{
    for (int index = from; index < tokens.size(); ++index) {
        if (tokens.at(index).type == TokenType::Equal) {
            return true;
        }
    }
    return false;
}

// The command word turns out to begin a variable name: glue the following word pieces on.
void JoinIntoVariable(SyntaxTokenList& tokens, int command, int next)
{
    // The entry is cleared along with the type change, so the new variable no longer carries the
    // command's data.
    SyntaxToken& variable = tokens[command];
    variable.type = TokenType::Variable;
    variable.entry = TokenEntry();
    while (next < tokens.size() && tokens.at(next).kind != TokenKind::Separator &&
           tokens.at(next).kind != TokenKind::EndOfLine) {
        // takeAt closes the gap, so next stays the same while the list shrinks. "SP" and "X"
        // become "SPX" with the end column of "X"; the separator that stopped the loop stays a
        // token of its own.
        const SyntaxToken piece = tokens.takeAt(next);
        variable.text += piece.text;
        variable.end = piece.end;
    }
}

}  // namespace

bool IsAxisDesignator(const SyntaxToken& token, const CommandEntry& entry)
{
    const QString& text = token.text;
    if (text.startsWith(QLatin1Char('~'))) {
        return IsVariableDesignator(text);
    }
    if (text.size() != 1) {
        return false;
    }
    const QChar letter = text.at(0);
    // A letter counts only if the entry has the bit of its group: "S" is refused when CommandAxisX
    // is the only bit set. The tilde form above does not depend on the bits.
    return ((entry.axisBits & CommandAxisX) && InRange(letter, 'A', 'H')) ||
           ((entry.axisBits & CommandAxisY) && InRange(letter, 'S', 'T')) ||
           ((entry.axisBits & CommandAxisW) && InRange(letter, 'M', 'N'));
}

// The outcome is in the tokens, as every path returns true.
bool ResolveAxisDesignators(SyntaxStatement& statement)
{
    SyntaxTokenList& tokens = statement.tokens;
    const int command = FirstNonSpace(tokens);
    // The type test must stay ahead of the entry access, which relies on operator tokens having an
    // entry.
    if (command < 0 || tokens.at(command).type != TokenType::Operator ||
        tokens.at(command).entry->argumentClass != OperandClass::AxisLetters) {
        return true;
    }
    const int next = command + 1;
    if (next >= tokens.size()) {
        return true;
    }
    const TokenEntry entry = tokens.at(command).entry;  // held: the list may detach below
    // Without an equal sign only the token directly after the command is considered, and one that
    // is not a designator is left alone.
    if (!HasEqualFrom(tokens, next)) {
        SyntaxToken& candidate = tokens[next];
        if (candidate.type != TokenType::Space && candidate.type == TokenType::Variable &&
            IsAxisDesignator(candidate, entry)) {
            candidate.type = TokenType::Designator;
        }
        return true;
    }
    const bool spaced = tokens.at(next).type == TokenType::Space;
    // With a space in between, the operand is one token further on.
    const int target = spaced && next + 1 < tokens.size() ? next + 1 : next;
    SyntaxToken& candidate = tokens[target];
    const bool designatorLike =
        candidate.type == TokenType::Designator || candidate.type == TokenType::Variable;
    if (designatorLike && IsAxisDesignator(candidate, entry)) {
        candidate.type = TokenType::Designator;
        return true;
    }
    // After CD and a space, an operand that is neither designator nor variable leaves the command
    // as it is.
    if (tokens.at(command).text == QLatin1String("CD") && spaced && !designatorLike) {
        return true;
    }
    // "SP*=100" sets all axes: the star belongs to the command, not to a variable name.
    if (candidate.Is(TokenKind::Separator, TokenType::Multi)) {
        return true;
    }
    JoinIntoVariable(tokens, command, next);
    return true;
}

#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

#include "data/commands/CommandEntry.h"
#include "data/catalogue/ControllerInfo.h"
#include "language/syntax/SyntaxMessage.h"
#include "language/syntax/SyntaxStatement.h"
#include "language/syntax/SyntaxToken.h"

using CommandEntryList = QList<CommandEntry>;
using SyntaxStatementList = QList<SyntaxStatement>;
// Takes each statement as the tokenizer finishes it; it may change the statement (a check sets
// its status), which the tokenizer no longer looks at.
using StatementSink = std::function<void(SyntaxStatement&)>;

// The context in which program lines are tokenized: the controller's description and the
// command-set entries of its language. Used by one thread at a time; it owns copies.
class SyntaxChecker
{
public:
    // The tokens one statement may hold. A controller's program line holds a few dozen; a
    // statement of tens of thousands is no program's, and keeping all its tokens would cost the
    // checker about a hundred bytes per character of the line. The rest of a longer statement is
    // passed over: it gets kStatementTooLong at its first token past the limit and is not
    // checked. This many still reaches the nesting bound of the rules (SyntaxRuleSet), which
    // then speaks of what is wrong with the statement, and holds a statement to a few megabytes.
    static constexpr int kMaxStatementTokens = 32768;
    static const QString kStatementTooLong;

    SyntaxChecker() = default;

    // Replaces the controller and the five lists (in the order of CommandNameSet's lists).
    void SetDevice(const ControllerInfo& controller, const CommandEntryList& operators,
                   const CommandEntryList& operands, const CommandEntryList& functions,
                   const CommandEntryList& keywords, const CommandEntryList& subroutines);

    // Classifies the pieces of SplitLineTokens and groups them into statements, which are
    // appended to `statements`. Returns the lexical messages.
    SyntaxMessageList Tokenize(SyntaxStatementList& statements, SyntaxTokenList pieces) const;
    // The same for one line, split as it goes: each statement goes to `take` when it is finished,
    // so a caller that keeps none holds one statement of a long line at a time.
    SyntaxMessageList TokenizeLine(int line, const QString& text, const StatementSink& take) const;

    // A command word at the start of a statement, maybe glued to its argument. May overwrite
    // pieces[index] and insert the rest of the word after it.
    bool TakeCommandWord(SyntaxStatement& statement, SyntaxTokenList& pieces, int& index,
                         SyntaxMessageList& messages) const;
    // An operand name, maybe glued to an argument.
    bool TakeOperandWord(SyntaxStatement& statement, SyntaxToken word,
                         SyntaxMessageList& messages) const;
    // True when the word's text is `prefix` followed by a text that `pattern` stands for.
    bool MatchArgumentPattern(const QString& prefix, const QString& pattern,
                              const SyntaxToken& word, const CommandEntry& entry,
                              SyntaxMessageList& messages) const;

    // The first entry of a list (in list order) whose pattern begins `word`; null when none.
    const CommandEntry* FirstOperatorOf(const QString& word) const;
    const CommandEntry* FirstOperandOf(const QString& word) const;
    // The first keyword whose pattern is `word`, the first function whose name (its pattern
    // without "@") is `name`; null when none.
    const CommandEntry* KeywordNamed(const QString& word) const;
    const CommandEntry* FunctionNamed(const QString& name) const;
    // Whether a label text ("#" and a body) names a subroutine of the command set.
    bool IsSubroutineLabel(const QString& label) const;
    // The same lookups, giving the checker's shared copy of the entry for a token to hold.
    const TokenEntry* SharedOperatorOf(const QString& word) const;
    const TokenEntry* SharedOperandOf(const QString& word) const;
    const TokenEntry* SharedKeywordNamed(const QString& word) const;
    const TokenEntry* SharedFunctionNamed(const QString& name) const;

    const ControllerInfo& Controller() const { return controller_; }
    const CommandEntryList& Operators() const { return operators_; }
    const CommandEntryList& Operands() const { return operands_; }
    const CommandEntryList& Functions() const { return functions_; }
    const CommandEntryList& Keywords() const { return keywords_; }
    const CommandEntryList& Subroutines() const { return subroutines_; }

private:
    class TokenizePass;

    bool CommandRestTaken(const SyntaxToken& word, const CommandEntry& entry,
                          SyntaxStatement& statement, SyntaxMessageList& messages) const;
    bool OperandSuffixValid(const SyntaxToken& word, const CommandEntry& entry,
                            SyntaxStatement& statement, SyntaxMessageList& messages) const;
    bool HandleDigitTaken(const SyntaxToken& word, const CommandEntry& entry,
                          SyntaxStatement& statement, SyntaxMessageList& messages) const;
    bool AxisLetterTaken(QChar letter, const SyntaxToken& word, const CommandEntry& entry,
                         SyntaxStatement& statement, SyntaxMessageList& messages) const;
    bool MatchCandidate(const QString& candidate, const QString& restOfPattern,
                        const SyntaxToken& word, const CommandEntry& entry,
                        SyntaxMessageList& messages) const;
    bool MatchNumberRange(const QString& prefix, int low, int high, const QString& restOfPattern,
                          const SyntaxToken& word, const CommandEntry& entry,
                          SyntaxMessageList& messages) const;

    // Entry positions by the first character of their pattern, in list order, so that a word is
    // compared only with the entries that can begin it. Empty when a pattern is empty (an empty
    // pattern begins every word): the lists are then searched whole.
    struct PrefixIndex {
        QHash<QChar, QVector<int>> byFirstCharacter;
        bool usable = false;
    };
    static PrefixIndex BuildPrefixIndex(const CommandEntryList& entries);
    static const TokenEntry* FirstPrefixEntry(const QVector<TokenEntry>& entries,
                                              const PrefixIndex& index, const QString& word);
    static QVector<TokenEntry> Shared(const CommandEntryList& entries);
    void BuildIndexes();

    ControllerInfo controller_;
    CommandEntryList operators_;
    CommandEntryList operands_;
    CommandEntryList functions_;
    CommandEntryList keywords_;
    CommandEntryList subroutines_;
    // Shared copies of the entries that tokens hold, in the lists' order.
    QVector<TokenEntry> sharedOperators_;
    QVector<TokenEntry> sharedOperands_;
    QVector<TokenEntry> sharedFunctions_;
    QVector<TokenEntry> sharedKeywords_;
    PrefixIndex operatorIndex_;
    PrefixIndex operandIndex_;
    QHash<QString, int> keywordByPattern_;  // first in list order
    QHash<QString, int> functionByName_;    // first in list order
    QSet<QString> subroutineLabels_;        // "#" and the pattern
};

// The raw pieces of one line: words, one-character separators, then the end-of-line token.
SyntaxTokenList SplitLineTokens(int line, const QString& text);

#include "language/checker/SyntaxChecker.h"

#include "language/checker/AxisDesignators.h"
#include "language/checker/AxisLimits.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

constexpr int kMaxLabelLength = 8;  // '#' and up to seven characters

const QString kMissingQuote = QStringLiteral("Missing closing quote before end of line");
const QString kMissingLabelBody = QStringLiteral("Missing label body");
const QString kLabelTooLong = QStringLiteral("Label is too long");
const QString kInvalidFunction = QStringLiteral("Invalid Function Name");
const QString kInvalidKeywordCombination = QStringLiteral("Invalid keyword combination");

bool IsSeparatorOf(const SyntaxToken& token, int type) { return token.Is(TokenKind::Separator, type); }

bool IsPlainWord(const SyntaxToken& token) { return token.Is(TokenKind::Word, TokenType::Variable); }

// A word of decimal digits that fits a signed 64-bit integer.
bool IsIntegerWord(const SyntaxToken& token) {
  if (token.kind != TokenKind::Word || token.text.isEmpty()) {
    return false;
  }
  bool converts = false;
  token.text.toLongLong(&converts, 10);
  return converts;
}

// Types after which a sign in front of a number belongs to the number.
bool SignIsUnaryAfter(int type) {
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

// One left-to-right walk over the pieces of a line (or of several lines).
class SyntaxChecker::TokenizePass {
 public:
  TokenizePass(const SyntaxChecker& checker, SyntaxStatementList& statements, SyntaxTokenList& pieces)
      : checker_(checker), statements_(statements), pieces_(pieces), line_(pieces.first().line) {}

  SyntaxMessageList Run() {
    while (index_ < pieces_.size()) {
      Step();
    }
    Finish();
    return messages_;
  }

 private:
  void Step() {
    const SyntaxToken piece = pieces_.at(index_);
    if (piece.line != line_) {
      Finish();
      line_ = piece.line;
    }
    if (piece.kind == TokenKind::EndOfLine || IsSeparatorOf(piece, TokenType::SemiColon)) {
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
    } else if (IsSeparatorOf(piece, TokenType::Tilde) || IsSeparatorOf(piece, TokenType::Caret)) {
      TakeDesignator(piece);
    } else if (!TakeKeyword(piece)) {
      TakeCommandOperandOrPlain(piece);
    }
  }

  SyntaxToken Next() const { return index_ + 1 < pieces_.size() ? pieces_.at(index_ + 1) : SyntaxToken(); }
  bool NextOnLine() const { return index_ < pieces_.size() && pieces_.at(index_).line == line_; }

  bool AtStatementStart() const {
    return current_.tokens.isEmpty() || (current_.tokens.size() == 1 && current_.tokens.first().IsSpace());
  }

  void Append(const SyntaxToken& token) { current_.tokens.append(token); }

  void AddMessage(const SyntaxToken& at, const QString& text) {
    messages_.append(SyntaxMessage{SyntaxMessage::kError, at.line, at.start, text});
  }

  // A finished statement has its axis designators resolved; a closed one (comment,
  // unclosed string) is stored as it is.
  void Finish() {
    if (!current_.tokens.isEmpty()) {
      ResolveAxisDesignators(current_);
      Close();
    }
  }

  void Close() {
    statements_.append(current_);
    current_ = SyntaxStatement();
  }

  void TakeSpaceRun(SyntaxToken run) {
    ++index_;
    while (index_ < pieces_.size() && pieces_.at(index_).IsSpace()) {
      run.text += pieces_.at(index_).text;
      run.end = pieces_.at(index_).end;
      ++index_;
    }
    Append(run);
  }

  // A comment takes the rest of the line; all but REM stop before a semicolon.
  void TakeComment(const SyntaxToken& introducer, bool takesSemicolons) {
    SyntaxToken comment = introducer;
    comment.kind = TokenKind::Comment;
    comment.type = TokenType::DataComment;
    comment.entry = CommandEntry();
    ++index_;
    while (NextOnLine()) {
      const SyntaxToken& piece = pieces_.at(index_);
      if (!takesSemicolons && IsSeparatorOf(piece, TokenType::SemiColon)) {
        break;
      }
      comment.text += piece.text;
      comment.end = piece.end;
      ++index_;
    }
    Append(comment);
    Close();
  }

  void TakeString(const SyntaxToken& quote) {
    SyntaxToken string = quote;
    string.kind = TokenKind::Word;
    string.type = TokenType::DataString;
    ++index_;
    while (NextOnLine()) {
      const SyntaxToken& piece = pieces_.at(index_);
      string.text += piece.text;
      ++index_;
      if (IsSeparatorOf(piece, TokenType::Quote)) {
        string.end = piece.end;
        Append(string);
        return;
      }
    }
    string.complete = false;
    AddMessage(string, kMissingQuote);
    Append(string);
    current_.status = SyntaxStatement::kInvalid;
    Close();
  }

  void TakeNumber(SyntaxToken number) {
    if (index_ + 2 < pieces_.size() && IsSeparatorOf(pieces_.at(index_ + 1), TokenType::Period) &&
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
  void MergeUnarySign() {
    QList<SyntaxToken>& tokens = current_.tokens;
    if (tokens.size() < 2) {
      return;
    }
    const int signIndex = tokens.size() - 2;
    const SyntaxToken sign = tokens.at(signIndex);
    if (sign.type != TokenType::Plus && sign.type != TokenType::Minus) {
      return;
    }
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

  void TakeLabel(const SyntaxToken& pound) {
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
    for (const CommandEntry& subroutine : checker_.Subroutines()) {
      if (QLatin1Char('#') + subroutine.pattern == label.text) {
        label.type = TokenType::AutoSub;
      }
    }
    if (!hasBody) {
      MarkIncomplete(label, kMissingLabelBody);
    } else if (label.text.size() > kMaxLabelLength) {
      MarkIncomplete(label, kLabelTooLong);
    }
    Append(label);
  }

  void MarkIncomplete(SyntaxToken& token, const QString& message) {
    AddMessage(token, message);
    token.complete = false;
    current_.status = SyntaxStatement::kInvalid;
  }

  void TakeFunction(const SyntaxToken& at) {
    SyntaxToken function = at;
    function.kind = TokenKind::Word;
    function.type = TokenType::Function;
    ++index_;
    if (NextOnLine() && IsPlainWord(pieces_.at(index_))) {
      const SyntaxToken& name = pieces_.at(index_);
      for (const CommandEntry& entry : checker_.Functions()) {
        if (QString(entry.pattern).remove(QLatin1Char('@')) == name.text) {
          function.text += name.text;
          function.end = name.end;
          function.entry = entry;
          ++index_;
          Append(function);
          return;
        }
      }
    }
    // The word after the "@" is then read on its own by the next step.
    MarkIncomplete(function, kInvalidFunction);
    Append(function);
  }

  void TakeDesignator(const SyntaxToken& sign) {
    SyntaxToken designator = sign;
    designator.kind = TokenKind::Word;
    designator.type = IsSeparatorOf(sign, TokenType::Tilde) ? TokenType::Designator : TokenType::Keyword;
    ++index_;
    if (NextOnLine() && IsPlainWord(pieces_.at(index_)) && StartsWithDesignatorLetter(pieces_.at(index_))) {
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

  static bool StartsWithDesignatorLetter(const SyntaxToken& word) {
    const QChar first = word.text.at(0);
    return first >= QLatin1Char('a') && first <= QLatin1Char('h');
  }

  bool TakeKeyword(const SyntaxToken& piece) {
    if (piece.kind != TokenKind::Word) {
      return false;
    }
    for (const CommandEntry& keyword : checker_.Keywords()) {
      if (keyword.pattern == piece.text) {
        SyntaxToken token = piece;
        token.type = TokenType::Keyword;
        token.entry = keyword;
        Append(token);
        ++index_;
        return true;
      }
    }
    return false;
  }

  void TakeCommandOperandOrPlain(const SyntaxToken& piece) {
    if (!checker_.TakeCommandWord(current_, pieces_, index_, messages_) &&
        !checker_.TakeOperandWord(current_, piece, messages_)) {
      Append(piece);
    }
    ++index_;
  }

  const SyntaxChecker& checker_;
  SyntaxStatementList& statements_;
  SyntaxTokenList& pieces_;
  SyntaxMessageList messages_;
  SyntaxStatement current_;
  int index_ = 0;
  int line_;
};

void SyntaxChecker::SetDevice(const ControllerInfo& controller, const CommandEntryList& operators,
                              const CommandEntryList& operands, const CommandEntryList& functions,
                              const CommandEntryList& keywords, const CommandEntryList& subroutines) {
  controller_ = ClampAxisCounts(controller);
  operators_ = operators;
  operands_ = operands;
  functions_ = functions;
  keywords_ = keywords;
  subroutines_ = subroutines;
}

SyntaxMessageList SyntaxChecker::Tokenize(SyntaxStatementList& statements, SyntaxTokenList pieces) const {
  if (pieces.isEmpty()) {
    return SyntaxMessageList();
  }
  return TokenizePass(*this, statements, pieces).Run();
}

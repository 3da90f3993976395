#include "language/checker/SyntaxChecker.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

// Characters that cut a line besides white space.
bool IsSeparatorCharacter(QChar c) {
  static const QString kSeparators = QStringLiteral(";'\r\n+,-./*=()[]<>\"%&|$@~#^?");
  return c.isSpace() || kSeparators.contains(c);
}

// The text of a one-character separator token. Latin-1 separators share one string each,
// made once, so that splitting allocates only for words.
QString SeparatorText(QChar c) {
  struct SeparatorTexts {
    QString texts[256];
    SeparatorTexts() {
      for (int code = 0; code < 256; ++code) {
        texts[code] = QString(QChar(code));
      }
    }
  };
  static const SeparatorTexts kTexts;
  return c.unicode() < 256 ? kTexts.texts[c.unicode()] : QString(c);
}

}  // namespace

SyntaxTokenList SplitLineTokens(int line, const QString& text) {
  SyntaxTokenList pieces;
  int begin = 0;
  for (int column = 0; column < text.size(); ++column) {
    const QChar c = text.at(column);
    if (!IsSeparatorCharacter(c)) {
      continue;
    }
    if (column > begin) {
      pieces.append(SyntaxToken(TokenKind::Word, TokenType::Variable, text.mid(begin, column - begin), line,
                                begin, column - 1));
    }
    pieces.append(SyntaxToken(TokenKind::Separator, CharTokenType(c), SeparatorText(c), line, column, column));
    begin = column + 1;
  }
  if (begin < text.size()) {
    // The last word runs to the end of the line.
    pieces.append(SyntaxToken(TokenKind::Word, TokenType::Variable, text.mid(begin), line, begin, -1));
  }
  pieces.append(SyntaxToken(TokenKind::EndOfLine, TokenType::EndLine, QString(), line, -1, -1));
  return pieces;
}

/*
 * Cuts one line of text into words and separators, one piece per call of Next. A separator that
 * ends a word is found together with it and held back for the following call. The line closes with
 * an end-of-line token, after which Next returns false. SplitLineTokens runs this to the end and
 * collects the pieces.
 */
#include "language/checker/LineSplitter.h"

#include "language/checker/SyntaxChecker.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

constexpr int kLatin1Characters = 256;

// Characters that cut a line besides white space, looked up in a table for Latin-1.
bool IsSeparatorCharacter(QChar c)
{
    struct SeparatorTable {
        bool separates[kLatin1Characters] = {};
        SeparatorTable()
        {
            // Looping over a QByteArray leaves out the terminating null, which a loop over the
            // bare literal would include as a separator.
            for (const char c : QByteArray(";'\r\n+,-./*=()[]<>\"%&|$@~#^?")) {
                separates[static_cast<unsigned char>(c)] = true;
            }
            for (int code = 0; code < kLatin1Characters; ++code) {
                separates[code] = separates[code] || QChar(code).isSpace();
            }
        }
    };
    static const SeparatorTable kTable;
    // The range test must come first, as the table has just 256 entries.
    return c.unicode() < kLatin1Characters ? kTable.separates[c.unicode()] : c.isSpace();
}

// The text of a one-character token. Latin-1 characters share one string each, made once, so
// that a separator or a one-letter word allocates nothing.
QString OneCharacterText(QChar c)
{
    struct OneCharacterTexts {
        QString texts[kLatin1Characters];
        OneCharacterTexts()
        {
            for (int code = 0; code < kLatin1Characters; ++code) {
                texts[code] = QString(QChar(code));
            }
        }
    };
    static const OneCharacterTexts kTexts;
    return c.unicode() < kLatin1Characters ? kTexts.texts[c.unicode()] : QString(c);
}

QString WordText(const QString& text, int begin, int length)
{
    return length == 1 ? OneCharacterText(text.at(begin)) : text.mid(begin, length);
}

}  // namespace

LineSplitter::LineSplitter(int line, const QString& text) : text_(text), line_(line) {}

bool LineSplitter::Next(SyntaxToken& piece)
{
    if (separatorWaiting_) {
        separatorWaiting_ = false;
        piece = separator_;
        return true;
    }
    if (ended_) {
        return false;
    }
    for (; column_ < text_.size(); ++column_) {
        const QChar c = text_.at(column_);
        if (!IsSeparatorCharacter(c)) {
            continue;
        }
        SyntaxToken separator(TokenKind::Separator, CharTokenType(c), OneCharacterText(c), line_,
                              column_, column_);
        // For "a=1" the "=" at column 1 ends a word of length 1 that began at 0: "a" is returned
        // now, "=" next, then "1". Two separators in a row give length 0, so no empty word
        // appears.
        const int wordLength = column_ - begin_;
        const int wordBegin = begin_;
        ++column_;
        begin_ = column_;
        if (wordLength == 0) {
            piece = separator;
            return true;
        }
        piece = SyntaxToken(TokenKind::Word, TokenType::Variable,
                            WordText(text_, wordBegin, wordLength), line_, wordBegin,
                            wordBegin + wordLength - 1);
        separator_ = separator;
        separatorWaiting_ = true;
        return true;
    }
    // False when the line is empty or ends in a separator. The end column -1 marks a word that
    // reaches the line's end.
    if (begin_ < text_.size()) {
        // The last word runs to the end of the line.
        piece = SyntaxToken(TokenKind::Word, TokenType::Variable,
                            WordText(text_, begin_, text_.size() - begin_), line_, begin_, -1);
        // Makes the next call fall through to the end-of-line token.
        begin_ = text_.size();
        return true;
    }
    piece = SyntaxToken(TokenKind::EndOfLine, TokenType::EndLine, QString(), line_, -1, -1);
    ended_ = true;
    return true;
}

SyntaxTokenList SplitLineTokens(int line, const QString& text)
{
    SyntaxTokenList pieces;
    LineSplitter splitter(line, text);
    SyntaxToken piece;
    while (splitter.Next(piece)) {
        pieces.append(piece);
    }
    return pieces;
}

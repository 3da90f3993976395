/*
 * Pins down how SplitLineTokens cuts a line into pieces. One test compares kind, type, text and
 * columns through Render; the other joins the texts again to show that no character is lost or
 * doubled.
 */
#include <gtest/gtest.h>

#include "language/checker/SyntaxChecker.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

// kind:type:text:start:end for every piece.
QString Render(const SyntaxTokenList& pieces)
{
    QStringList parts;
    for (const SyntaxToken& piece : pieces) {
        parts.append(QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(piece.kind)
                         .arg(piece.type)
                         .arg(piece.text)
                         .arg(piece.start)
                         .arg(piece.end));
    }
    return parts.join(QLatin1Char('|'));
}

TEST(LineSplitter, PiecesOfLines)
{
    // Columns are zero-based and the end is inclusive. A word that runs to the end of the line has
    // end -1 instead of its last column, as TP does with 0:-1, while a separator there keeps its
    // column. The closing piece has no text and -1 for both.
    const struct {
        const char* line;
        const char* pieces;
    } rows[] = {
        {"TP", "1:0:TP:0:-1|4:27::-1:-1"},
        {"SP 1000;BG X",
         "1:0:SP:0:1|2:28: :2:2|1:0:1000:3:6|2:24:;:7:7|1:0:BG:8:9|2:28: :10:10|1:0:X:11:-1|4:27::-1:-1"},
        {"", "4:27::-1:-1"},
        {";", "2:24:;:0:0|4:27::-1:-1"},
        {"a<=b", "1:0:a:0:0|2:0:<:1:1|2:11:=:2:2|1:0:b:3:-1|4:27::-1:-1"},
        {"  ", "2:28: :0:0|2:28: :1:1|4:27::-1:-1"},
        {"A\tB", "1:0:A:0:0|2:0:\t:1:1|1:0:B:2:-1|4:27::-1:-1"},
        {"X=\"a b\"",
         "1:0:X:0:0|2:11:=:1:1|2:36:\":2:2|1:0:a:3:3|2:28: :4:4|1:0:b:5:5|2:36:\":6:6|4:27::-1:-1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Render(SplitLineTokens(0, QString::fromLatin1(row.line))),
                  QString::fromLatin1(row.pieces));
    }
}

TEST(LineSplitter, EveryCharacterLandsInExactlyOnePiece)
{
    // Line number 7 is passed so that a piece left at 0 would show. The closing piece adds nothing
    // to the joined text.
    const QString line = QStringLiteral("#L1 SP 10,-2.5;X=@ABS[Y]'c \"s\" ~a^b$1%2&3|4?");
    QString joined;
    for (const SyntaxToken& piece : SplitLineTokens(7, line)) {
        EXPECT_EQ(piece.line, 7);
        joined += piece.text;
    }
    EXPECT_EQ(joined, line);
}

}  // namespace

/*
 * Turns a program text into lines that respect a line limit and a column limit. The text is split
 * into numbered lines, cleaned and measured; if the result fits it is returned as it stands,
 * otherwise comment statements are removed and the remaining statements are joined with ';' into
 * longer lines. The passes hand each other lists of ProgramLine whose texts end in a carriage
 * return, which the length checks have to leave out. They also share `failed`: Compress clears it,
 * a pass may set it, and a set flag means that no lines are returned.
 */
#include "client/transfer/CVxrCompress.h"

#include <QRegularExpression>

namespace {

const QLatin1String kRem("REM");
const QLatin1String kDisableByRem("REM DISABLE COMPRESSION");
const QLatin1String kCommentWord("NO");
const QLatin1String kCdCommand("CD ");
const QLatin1Char kCarriageReturn('\r');
const QLatin1Char kTick('`');
const QLatin1Char kQuote('"');
const QLatin1Char kSeparator(';');
const QLatin1Char kApostrophe('\'');
const QLatin1Char kLabelMark('#');
const QLatin1Char kBackslash('\\');
const QLatin1Char kTab('\t');
const QLatin1Char kSpace(' ');
// Labels are told apart by '#' and their first seven letters or digits.
const int kLabelSignificantChars = 7;
// Controllers that take a tick continuation have lines shorter than this.
const int kTickContinuationColumnLimit = 80;
// "CD " statements keep their blank after the command word.
const int kCdKeptChars = 3;

// The two-character line end comes first in the pattern so that it counts as one break. With '\r'
// tried first, "A\r\nB" would give three lines and shift the numbers of all later lines.
QStringList SplitLines(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("(\r\n|\r|\n)"));
    return text.split(lineEnd);
}

QString RemoveTrailingWhiteSpace(const QString& text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool IsAsciiLetterOrDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

bool CanContinueName(QChar c)
{
    return IsAsciiLetterOrDigit(c) || c == QLatin1Char('_');
}

// The tokenizer's view of a comment: "'...", "NO ...", "NO" or "NO;".
bool StartsTokenizerComment(const QString& rest)
{
    // `rest` is the whole remainder of the line, not one statement. "NO;JG" therefore matches none
    // of these, but the quote-aware search ends it at the same ';'.
    return rest.startsWith(kApostrophe) || rest.startsWith(QLatin1String("NO ")) ||
           rest == kCommentWord || rest == QLatin1String("NO;");
}

// A statement that is "NO" alone, or "NO" followed by something that cannot continue a name,
// is a comment; "NOTE=1" is an assignment and stays.
bool IsCommentStatement(const QString& trimmed)
{
    if (trimmed.startsWith(kApostrophe)) return true;
    if (!trimmed.startsWith(kCommentWord)) return false;
    return trimmed.size() == kCommentWord.size() ||
           !CanContinueName(trimmed.at(kCommentWord.size()));
}

// Expects a trimmed line that starts with '#', which is why the scan begins at index 1. The size
// test counts the '#', so `<=` admits seven more characters: "#LONGNAME1" gives "#LONGNAM" and
// clashes with "#LONGNAMES". The first character that is no ASCII letter or digit ends the name,
// so "#A;JG" gives "#A".
QString LabelOf(const QString& trimmedLine)
{
    QString label(kLabelMark);
    for (int i = 1; i < trimmedLine.size() && label.size() <= kLabelSignificantChars; ++i) {
        if (!IsAsciiLetterOrDigit(trimmedLine.at(i))) break;
        label += trimmedLine.at(i);
    }
    return label;
}

// Takes off the ';' that the tokenizer leaves on a statement, so that callers can put separators
// between the statements they keep.
QString WithoutOneTrailingSeparator(const QString& statement)
{
    return statement.endsWith(kSeparator) ? statement.left(statement.size() - 1) : statement;
}

QString WithoutWhiteSpace(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) result += c;
    return result;
}

// Index just past the statement that starts at `begin`, honouring double quotes.
int EndOfQuotedStatement(const QString& line, int begin)
{
    // For `MG "A;B";JG` and begin 0 the search jumps from the quote at 3 to just past the one at
    // 7, finds the ';' at 8 and returns 9. A quote that is never closed takes the rest of the line
    // into the statement.
    int search = begin;
    while (search < line.size()) {
        const QChar c = line.at(search);
        if (c == kSeparator) return search + 1;
        if (c == kQuote) {
            const int closing = line.indexOf(kQuote, search + 1);
            if (closing < 0) return line.size();
            search = closing + 1;
            continue;
        }
        ++search;
    }
    return line.size();
}

QStringList TokenizeLine(const QString& rawLine)
{
    const QString line = RemoveTrailingWhiteSpace(rawLine);
    if (line.isEmpty()) return {};
    if (line.trimmed().startsWith(kRem)) return {line};
    QStringList statements;
    int begin = 0;
    // Both ways of finding `end` give a position past `begin`, so each round consumes something
    // and the loop ends.
    while (begin < line.size()) {
        int first = begin;
        while (first < line.size() && line.at(first).isSpace())
            ++first;
        if (first >= line.size()) break;
        int end;
        // A comment ends at the next ';' whatever quotes it holds. In `'5" wide;JG` the lone quote
        // would otherwise swallow JG, and the statement would vanish with the comment.
        if (StartsTokenizerComment(line.mid(first).trimmed())) {
            const int separator = line.indexOf(kSeparator, first);
            end = separator < 0 ? line.size() : separator + 1;
        } else {
            end = EndOfQuotedStatement(line, begin);
        }
        statements << line.mid(begin, end - begin);
        begin = end;
    }
    return statements;
}

}  // namespace

CVxrCompress::CVxrCompress(int maxLines, int maxColumns, int option, QObject* parent)
    : QObject(parent), maxLines(maxLines), maxColumns(maxColumns), option(option)
{}

// A QObject cannot be copied, so the base is built afresh and the signal connections of `other` do
// not carry over. Whoever wants the messages of the copy has to connect to it.
CVxrCompress::CVxrCompress(const CVxrCompress& other)
    : QObject(nullptr), maxLines(other.maxLines), maxColumns(other.maxColumns),
      option(other.option), disabledByPreferences(other.disabledByPreferences),
      tickContinuation(other.tickContinuation)
{}

void CVxrCompress::CopySettings(const CVxrCompress& other)
{
    maxLines = other.maxLines;
    maxColumns = other.maxColumns;
    option = other.option;
    disabledByPreferences = other.disabledByPreferences;
    tickContinuation = other.tickContinuation;
}

// Blank lines at the end are dropped, while blank lines in between stay as empty lists, so an
// index in the result is the line's number in the text. The passes call this with a single line
// ending in "\r"; the empty piece after that end is removed here, which leaves one list, or none
// for a blank text. Hence their isEmpty() tests before first().
QList<QStringList> CVxrCompress::Tokenize(const QString& text)
{
    QStringList textLines = SplitLines(text);
    while (!textLines.isEmpty() && IsBlank(textLines.last()))
        textLines.removeLast();
    QList<QStringList> result;
    for (const QString& line : textLines)
        result << TokenizeLine(line);
    return result;
}

// An empty result can mean a failure or simply a program without lines, so callers must look at
// `failed` to tell them apart. The line records and the flag are reset on entry, which lets one
// object compress several programs in turn.
QStringList CVxrCompress::Compress(const QString& program)
{
    SplitProgram(program);
    failed = false;

    PassOneResult passOne;
    // The two tests cover different endings: a backslash makes the pass return false at once,
    // while duplicate labels only set `failed` and let the scan go on, so that further duplicates
    // are reported as well.
    if (!CheckAndClean(passOne) || failed) {
        failed = true;
        lines.clear();
        return {};
    }
    if (Fits(passOne)) {
        lines = passOne.lines;
        return Output();
    }
    // The ban on compression matters only from here on, since a program that fits has already been
    // returned.
    if (passOne.disabledByRem || disabledByPreferences) {
        ReportDisabled(passOne);
        lines.clear();
        return {};
    }

    QList<ProgramLine> packed = Pack(StripComments(passOne.lines));
    FinishPacking(packed);
    return Output();
}

void CVxrCompress::SplitProgram(const QString& program)
{
    lines.clear();
    const QStringList textLines = SplitLines(program);
    // The number given here stays with the line when later steps drop its neighbours, so messages
    // still name the position in the program as given.
    for (int i = 0; i < textLines.size(); ++i)
        lines << ProgramLine{i, textLines.at(i)};
    while (!lines.isEmpty() && IsBlank(lines.last().text))
        lines.removeLast();
}

// Pass 1: drops REM lines, refuses backslashes, finds duplicate labels, measures the lines.
// Returns false when a backslash ends the compression at once.
bool CVxrCompress::CheckAndClean(PassOneResult& result)
{
    struct Label {
        QString name;
        int lineNo;
    };
    QList<Label> labels;

    for (const ProgramLine& line : qAsConst(lines)) {
        const QString trimmed = line.text.trimmed();
        QString text;
        if (trimmed.isEmpty()) {
            // The placeholder keeps the line in place and counts towards maxLines. If the program
            // has to be packed, pass 2 removes it as a comment.
            text = QString(kApostrophe);
        } else if (trimmed.startsWith(kRem)) {
            // The switch works only as the very first line and only when nothing else stands on
            // it; elsewhere it is dropped like other REM lines.
            if (line.lineNo == 0 && trimmed == kDisableByRem) result.disabledByRem = true;
            continue;
        } else {
            // This runs before comments are stripped, so a backslash inside an apostrophe comment
            // is refused too. REM lines have already left the loop.
            if (trimmed.contains(kBackslash)) {
                Report(line.lineNo,
                       QStringLiteral(
                           "Invalid character \\ detected at line %1. Use {^92} in MG commands.")
                           .arg(line.lineNo));
                return false;
            }
            QString cleaned = line.text;
            // A line that contains a tick keeps its tabs. Elsewhere one blank replaces one tab, so
            // the length does not change.
            if (!trimmed.contains(kTick)) cleaned.replace(kTab, kSpace);
            const bool isLabel = trimmed.startsWith(kLabelMark);
            if (isLabel) {
                const QString label = LabelOf(trimmed);
                // The loop does not stop at the first match: a third use of a label is reported
                // against both earlier ones.
                for (const Label& earlier : qAsConst(labels)) {
                    if (earlier.name != label) continue;
                    Report(earlier.lineNo,
                           QStringLiteral("Duplicated label detected at line %1 and line %2.")
                               .arg(earlier.lineNo)
                               .arg(line.lineNo));
                    failed = true;
                }
                labels << Label{label, line.lineNo};
            }
            text = isLabel ? cleaned.trimmed() : RemoveTrailingWhiteSpace(cleaned);
        }
        // The text is measured before the carriage return is added. The limit itself is already
        // too long: with maxColumns 80, a line of 79 characters passes and one of 80 is noted.
        if (text.size() >= maxColumns) result.longLines << line.lineNo;
        result.longestLength = qMax(result.longestLength, text.size());
        result.lines << ProgramLine{line.lineNo, text + kCarriageReturn};
    }
    return true;
}

bool CVxrCompress::Fits(const PassOneResult& result) const
{
    return result.longestLength < maxColumns && result.lines.size() <= maxLines;
}

void CVxrCompress::ReportDisabled(const PassOneResult& result)
{
    failed = true;
    const QString by = result.disabledByRem ? QStringLiteral("REM") : QStringLiteral("preferences");
    Report(
        0,
        QStringLiteral(
            "Compression disabled by %1. Program require compression to fit into %2 lines by %3 columns.")
            .arg(by)
            .arg(maxLines)
            .arg(maxColumns));
    // Width and line count are independent limits, so one, the other or both of these details can
    // follow the general message.
    if (!result.longLines.isEmpty()) {
        QStringList numbers;
        for (int lineNo : result.longLines)
            numbers << QString::number(lineNo);
        Report(0, QStringLiteral("Exceed maximum column %1 at line(s) %2.")
                      .arg(maxColumns)
                      .arg(numbers.join(QStringLiteral(", "))));
    }
    if (result.lines.size() > maxLines)
        Report(0, QStringLiteral("Exceed maximum line %1 with total of %2 line(s).")
                      .arg(maxLines)
                      .arg(result.lines.size()));
}

// Pass 2: removes comment statements and the lines left with nothing to do.
QList<ProgramLine> CVxrCompress::StripComments(const QList<ProgramLine>& input) const
{
    QList<ProgramLine> output;
    for (const ProgramLine& line : input) {
        const QString& text = line.text;
        int indent = 0;
        if (text.size() >= 2) {
            // The last character is left out because it is the carriage return, which also counts
            // as white space.
            while (indent < text.size() - 1 && text.at(indent).isSpace())
                ++indent;
        }
        const QList<QStringList> tokenized = Tokenize(text);
        QStringList kept;
        if (!tokenized.isEmpty()) {
            // For `  JG 100; 'slow;BG` the pieces are `  JG 100;`, ` 'slow;` and `BG`. The middle
            // one is dropped, and the line is rebuilt as `  JG 100;BG` with its indent of two.
            for (const QString& statement : tokenized.first()) {
                const QString withoutSeparator = WithoutOneTrailingSeparator(statement);
                if (!IsCommentStatement(withoutSeparator.trimmed())) kept << withoutSeparator;
            }
        }
        QStringList nonBlank;
        for (const QString& statement : qAsConst(kept))
            if (!IsBlank(statement)) nonBlank << statement;
        if (nonBlank.isEmpty()) continue;
        // Label lines are rebuilt without an indent so that the '#' stands in the first column.
        const bool isLabelLine = kept.first().trimmed().startsWith(kLabelMark);

        QString rebuilt = isLabelLine ? QString() : QString(indent, kSpace);
        for (int i = 0; i < nonBlank.size(); ++i) {
            if (i == 0) {
                int first = 0;
                while (first < nonBlank.at(0).size() && nonBlank.at(0).at(first).isSpace())
                    ++first;
                rebuilt += nonBlank.at(0).mid(first);
            } else {
                rebuilt += kSeparator + nonBlank.at(i);
            }
        }
        output << ProgramLine{line.lineNo, rebuilt + kCarriageReturn};
    }
    return output;
}

// Pass 3: packs statements into as few lines as the limits allow.
QList<ProgramLine> CVxrCompress::Pack(const QList<ProgramLine>& input)
{
    QList<ProgramLine> output;
    auto flush = [&output](QString& pending) {
        output << ProgramLine{-1, pending};
        pending.clear();
    };
    // Holds the line being built together with its carriage return, or nothing. That is why it is
    // trimmed before it is measured or extended; a return left inside would end the line early.
    QString pending;
    for (const ProgramLine& line : input) {
        const QList<QStringList> tokenized = Tokenize(line.text);
        const QStringList statements = tokenized.isEmpty() ? QStringList() : tokenized.first();
        for (const QString& statement : statements) {
            if (failed) break;
            QString s = WithoutOneTrailingSeparator(statement).trimmed();
            // A label has to begin a line, so whatever is pending goes out first. Statements after
            // the label may still join its line.
            if (s.startsWith(kLabelMark) && !pending.isEmpty()) flush(pending);
            // With an '=' present, "CD A = 5" becomes "CD A=5"; without one, "CD 1, 2" becomes
            // "CD1,2".
            if (s.startsWith(kCdCommand) && s.indexOf(QLatin1Char('=')) > 0)
                s = s.left(kCdKeptChars) + WithoutWhiteSpace(s.mid(kCdKeptChars));
            else
                s = WithoutWhiteSpace(s);

            // Both lengths exclude the carriage return, and the tighter limit leaves room for the
            // ';'. With maxColumns 80, a pending line of 50 takes a statement of 28, since 78 <
            // 79, and becomes 79 long; a statement of 29 is not joined.
            const int p = pending.trimmed().size();
            const int n = s.size();
            if (n + p + (p == 0 ? 1 : 0) < maxColumns - 1) {
                pending = (p > 0 ? pending.trimmed() + kSeparator + s : s) + kCarriageReturn;
            } else if (maxColumns < kTickContinuationColumnLimit && tickContinuation) {
                // The tail of a split statement stays in `pending`, so the next statement can join
                // it. On failure the call has already set `failed`, unlike the branch below, which
                // sets it itself.
                if (!PlaceWithContinuation(s, pending, output))
                    Report(line.lineNo, QStringLiteral("Exceed maximum column %1 at line %2.")
                                            .arg(maxColumns)
                                            .arg(line.lineNo));
            } else if (n > maxColumns - 1) {
                // The statement would not fit even on a line of its own, and there is no
                // continuation to split it with.
                Report(line.lineNo, QStringLiteral("Exceed maximum column %1 at line %2.")
                                        .arg(maxColumns)
                                        .arg(line.lineNo));
                failed = true;
            } else {
                flush(pending);
                pending = s + kCarriageReturn;
            }
        }
    }
    if (!failed && !pending.isEmpty()) output << ProgramLine{-1, pending};
    return output;
}

// Splits a statement over '`' continuation lines. Returns false (and sets `failed`) when the
// column limit leaves no room for even one character, which would otherwise never end.
bool CVxrCompress::PlaceWithContinuation(const QString& statement, QString& pending,
                                         QList<ProgramLine>& output)
{
    QString unplaced = statement;
    for (;;) {
        // `pending` counts its carriage return, so the 2 stands for the joining ';' and the tick.
        // With maxColumns 40 and 30 characters pending, room is 40 - 31 - 2 = 7, and the line
        // written is 30 + 1 + 7 + 1 = 39 long.
        const int room = maxColumns - pending.size() - 2;
        if (room < 1 && pending.isEmpty()) {
            failed = true;
            return false;
        }
        // Not even the ';' and the tick fit behind the pending text, so it goes out unchanged. A
        // room of exactly 0 is still usable: that line ends in ";`" and the statement starts on
        // the next one.
        if (room < 0) {
            output << ProgramLine{-1, pending};
            pending.clear();
            continue;
        }
        const QString head =
            pending.isEmpty() ? QString() : pending.left(pending.size() - 1) + kSeparator;
        // With maxColumns 40 and nothing pending, a statement of 50 puts 38 characters and a tick
        // on one line and leaves 12 as the new pending text.
        if (unplaced.size() > room) {
            output << ProgramLine{-1, head + unplaced.left(room) + kTick + kCarriageReturn};
            pending.clear();
            unplaced = unplaced.mid(room);
            continue;
        }
        pending = head + unplaced + kCarriageReturn;
        return true;
    }
}

// Decides the outcome of packing. It also runs after Pack has given up, so the general message
// follows the one that names the line.
void CVxrCompress::FinishPacking(QList<ProgramLine>& output)
{
    for (const ProgramLine& line : qAsConst(output))
        if (line.text.trimmed().size() > maxColumns) failed = true;
    if (output.size() > maxLines) failed = true;
    if (failed) {
        lines.clear();
        Report(0, QStringLiteral(
                      "Compression failed to modify the program to fit in %1 lines by %2 columns.")
                      .arg(maxLines)
                      .arg(maxColumns));
        return;
    }
    lines = output;
    // Sent although the compression succeeded, so receiving a message is no sign of failure;
    // `failed` is.
    Report(
        0,
        QStringLiteral(
            "Compression warning. The program has been modified to fit in %1 lines by %2 columns (check LS).")
            .arg(maxLines)
            .arg(maxColumns));
}

// A record without text becomes a bare carriage return, so that every line handed out ends in one.
QStringList CVxrCompress::Output() const
{
    QStringList result;
    for (const ProgramLine& line : lines)
        result << (line.text.isEmpty() ? QString(kCarriageReturn) : line.text);
    return result;
}

void CVxrCompress::Report(int line, const QString& text)
{
    emit FireErroMessage(line, 0, text);
}

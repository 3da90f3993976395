/*
 * Converts between array values in memory and the comma-separated table file, and prepares values
 * for download. Format and Parse are counterparts: the empty fields that Format writes to pad
 * short columns are dropped again by Parse. Chunks and the two checks work on single arrays and
 * share nothing with the file side.
 */
#include "client/transfer/ArrayTable.h"

#include <QRegularExpression>

namespace {

const QByteArray kLineEnd("\r\n");
const char kFieldSeparator = ',';
// The longest array name the client passes to the controller.
const int kMaxArrayNameLength = 32;

}  // namespace

// Arrays A with 1, 2 and B with 3 give the lines "A,B", "1,3" and "2,". The longest column sets
// the number of rows.
QByteArray ArrayTable::Format(const QStringList& names, const QList<QStringList>& values)
{
    QByteArray file = names.join(QLatin1Char(kFieldSeparator)).toLatin1() + kLineEnd;
    int rows = 0;
    for (const QStringList& column : values)
        rows = qMax(rows, column.size());
    for (int row = 0; row < rows; ++row) {
        QStringList fields;
        for (int column = 0; column < names.size(); ++column) {
            // A name without a list of values counts as an empty array, and its column stays
            // blank.
            const QStringList columnValues =
                column < values.size() ? values.at(column) : QStringList();
            fields << (row < columnValues.size() ? columnValues.at(row) : QString());
        }
        file += fields.join(QLatin1Char(kFieldSeparator)).toLatin1() + kLineEnd;
    }
    return file;
}

void ArrayTable::Parse(const QByteArray& file, QStringList& names, QList<QStringList>& values)
{
    names.clear();
    values.clear();
    QList<QByteArray> lines = file.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    // Blank lines at the end go first, so a file of nothing but line ends leaves both lists empty
    // instead of yielding a nameless column.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) return;
    for (const QByteArray& name : lines.first().split(kFieldSeparator)) {
        // Spreadsheets quote a header they think needs it; the name is what is inside.
        names << QString::fromLatin1(name.trimmed()).remove(QLatin1Char('"')).trimmed();
        values << QStringList();
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(kFieldSeparator);
        for (int column = 0; column < fields.size() && column < names.size(); ++column) {
            const QByteArray field = fields.at(column).trimmed();
            // Values are appended, not placed by row: a blank field in the middle of a column
            // moves the later values up by one index.
            if (!field.isEmpty()) values[column] << QString::fromLatin1(field);
        }
    }
}

// With limit 10 the values 100, 200, 300 become "100,200," and "300": the first two pieces make 8
// characters, and 3 more would reach 11. Joined in order, the chunks give the full comma-separated
// list. Values are not split, so one longer than the limit forms a chunk of its own.
QList<QByteArray> ArrayTable::Chunks(const QStringList& values, int limit)
{
    QList<QByteArray> chunks;
    QByteArray current;
    for (int i = 0; i < values.size(); ++i) {
        QByteArray piece = values.at(i).toLatin1();
        if (i + 1 < values.size()) piece += kFieldSeparator;
        if (!current.isEmpty() && current.size() + piece.size() >= limit) {
            chunks << current;
            current.clear();
        }
        current += piece;
    }
    if (!current.isEmpty()) chunks << current;
    return chunks;
}

bool ArrayTable::IsArrayName(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_]+$"));
    // An empty name fails too, as the pattern asks for at least one character.
    return name.size() <= kMaxArrayNameLength && identifier.match(name).hasMatch();
}

// "5.", ".5" and "-12.25" fit, as does "$1F"; a lone ".", an exponent such as "1e5" or a sign
// before '$' does not.
bool ArrayTable::IsArrayValue(const QString& value)
{
    static const QRegularExpression number(
        QStringLiteral("^([+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)|\\$[0-9A-Fa-f]+)$"));
    return number.match(value).hasMatch();
}

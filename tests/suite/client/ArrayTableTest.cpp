/*
 * Checks the comma-separated table that holds arrays as columns, and the pieces in which an
 * array's values are sent. Format writes a header line of names and then one row per index, and
 * Parse turns such text back into names and value lists. Chunks joins values with commas up to a
 * byte limit, while IsArrayName and IsArrayValue decide which texts are accepted as names and
 * numbers.
 */
#include "client/transfer/ArrayTable.h"

#include <gtest/gtest.h>

namespace {

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

QStringList Values(int count, const char* value)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << L1(value);
    return values;
}

TEST(ArrayTable, ShorterArraysLeaveEmptyFieldsAndLinesEndInCrLf)
{
    // The longest array sets the number of rows: POS has three values and SPD one, so rows two and
    // three end in a bare comma.
    const QByteArray file = ArrayTable::Format(
        {L1("POS"), L1("SPD")}, {{L1("1.5000"), L1("2.0000"), L1("-3.0000")}, {L1("7.0000")}});
    EXPECT_EQ(file, QByteArray("POS,SPD\r\n1.5000,7.0000\r\n2.0000,\r\n-3.0000,\r\n"));
}

TEST(ArrayTable, ArraysWithoutValuesGiveTheHeaderAlone)
{
    EXPECT_EQ(ArrayTable::Format({L1("A"), L1("B")}, {{}, {}}), QByteArray("A,B\r\n"));
}

TEST(ArrayTable, ParseReadsWhatFormatWrote)
{
    const QStringList names{L1("POS"), L1("SPD")};
    const QList<QStringList> values{{L1("1.5000"), L1("2.0000"), L1("-3.0000")}, {L1("7.0000")}};
    QStringList readNames;
    QList<QStringList> readValues;
    // The padding of the shorter column must not come back as values: SPD is written with two
    // empty cells and is read again with one value.
    ArrayTable::Parse(ArrayTable::Format(names, values), readNames, readValues);
    EXPECT_EQ(readNames, names);
    EXPECT_EQ(readValues, values);
}

TEST(ArrayTable, ParseKeepsAnEmptyNameFromATrailingComma)
{
    QStringList names;
    QList<QStringList> values;
    ArrayTable::Parse("A,\n1,\n2\n", names, values);
    EXPECT_EQ(names, (QStringList{L1("A"), QString()}));
    EXPECT_EQ(values, (QList<QStringList>{{L1("1"), L1("2")}, {}}));
}

// What an array download reads from files written by hand or by a spreadsheet.
TEST(ArrayTable, ParseTakesEachColumnsNonEmptyCellsInOrder)
{
    struct Case {
        const char* what;
        QByteArray file;
        QStringList names;
        QList<QStringList> values;
    };
    // Cells are collected per column, so a gap closes up and the row is lost: in the first case
    // row "3" has no second cell, and B becomes 2, 5 although 5 stands in the third row.
    const QList<Case> cases{
        {"rows with gaps fill each column in order",
         "A,B\n1,2\n3\n4,5\n",
         {L1("A"), L1("B")},
         {{L1("1"), L1("3"), L1("4")}, {L1("2"), L1("5")}}},
        {"CR LF lines",
         "A,B\r\n1,2\r\n3\r\n4,5\r\n",
         {L1("A"), L1("B")},
         {{L1("1"), L1("3"), L1("4")}, {L1("2"), L1("5")}}},
        {"a quoted header name", "\"A\", \"B\"\n1,2\n", {L1("A"), L1("B")}, {{L1("1")}, {L1("2")}}},
        {"blanks inside the quotes", "\" A \"\n1\n", {L1("A")}, {{L1("1")}}},
        {"fields beyond the header are ignored", "A\n1,9,9\n2\n", {L1("A")}, {{L1("1"), L1("2")}}},
        {"an empty column keeps its name",
         "A,B\n1,\n2,\n",
         {L1("A"), L1("B")},
         {{L1("1"), L1("2")}, {}}},
        {"blanks around cells", "A\n 1 \n\t2\n", {L1("A")}, {{L1("1"), L1("2")}}},
        {"no last line end", "A\n1", {L1("A")}, {{L1("1")}}},
        {"an empty file", "", {}, {}},
    };
    for (const Case& test : cases) {
        QStringList names;
        QList<QStringList> values;
        ArrayTable::Parse(test.file, names, values);
        EXPECT_EQ(names, test.names) << test.what;
        EXPECT_EQ(values, test.values) << test.what;
    }
}

TEST(ArrayTable, HundredValuesOfNineCharactersGoOutAs440And440And119)
{
    // Each value takes 10 bytes with its comma. A chunk holds 44 of them, 440 bytes, because a
    // 45th would bring it to the full 450. The last 12 values give 12 * 10 - 1 = 119, as no comma
    // follows the final value.
    const QList<QByteArray> chunks = ArrayTable::Chunks(Values(100, "123456.78"), 450);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].size(), 440);
    EXPECT_EQ(chunks[1].size(), 440);
    EXPECT_EQ(chunks[2].size(), 119);
    EXPECT_TRUE(chunks[0].endsWith("123456.78,"));
    EXPECT_TRUE(chunks[2].endsWith(",123456.78"));
}

TEST(ArrayTable, NoValuesGiveNoChunksAndAnOverLongValueStandsAlone)
{
    EXPECT_TRUE(ArrayTable::Chunks({}, 450).isEmpty());
    // A value longer than the limit is neither split nor dropped. The chunk before it is ended
    // early, and the commas stay at the chunk ends, so the chunks joined together still form one
    // valid list.
    const QList<QByteArray> chunks =
        ArrayTable::Chunks({L1("1"), QString(500, QLatin1Char('2')), L1("3")}, 450);
    EXPECT_EQ(chunks, (QList<QByteArray>{"1,", QByteArray(500, '2') + ",", "3"}));
}

TEST(ArrayTable, NamesAreIdentifiers)
{
    for (const char* good : {"A", "pos_1", "_TPA", "ARR12345"})
        EXPECT_TRUE(ArrayTable::IsArrayName(L1(good))) << good;
    for (const char* bad : {"", "A;B", "A[]", "A B", "A\r"})
        EXPECT_FALSE(ArrayTable::IsArrayName(L1(bad))) << bad;
    EXPECT_FALSE(ArrayTable::IsArrayName(QString(33, QLatin1Char('A'))));
}

TEST(ArrayTable, ValuesAreNumbers)
{
    // A leading '$' introduces hexadecimal digits in either case. Exponents, blanks and separators
    // are refused, so one value cannot turn into two or carry a command.
    for (const char* good : {"1", "-1.5", "+0.25", "12.", ".5", "$7FFF", "$ab"})
        EXPECT_TRUE(ArrayTable::IsArrayValue(L1(good))) << good;
    for (const char* bad : {"", "1;MO", "1e5", "$", "$G1", "1.2.3", "-", "1,2", " 1"})
        EXPECT_FALSE(ArrayTable::IsArrayValue(L1(bad))) << bad;
}

}  // namespace

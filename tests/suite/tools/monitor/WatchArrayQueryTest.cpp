// The Watch's array commands: runs become range commands, scattered elements list commands of
// bounded length, and replies are handed back to the watched elements.

#include "tools/monitor/watch/WatchArrayQuery.h"

#include "support/suite/framework/QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Tests the two directions of the array queries as plain functions, without a controller or a
// widget. BuildArrayQueries turns element indexes into queries, whose command texts this helper
// collects in order for comparison. AssignQueryValues then takes a query with its reply filled in,
// plus a predicate for the elements that have rows, and returns pairs of index and value.
QStringList Commands(const QList<WatchArrayQuery>& queries)
{
    QStringList commands;
    for (const WatchArrayQuery& query : queries)
        commands << query.command;
    return commands;
}

TEST(WatchArrayQueryTest, CommandsFromIndexes)
{
    // The fourth row fixes how lone and adjacent indexes mix: 5 joins the list begun by 1 although
    // 6 follows it, so the range covers only 6 to 7. In the fifth row 0 and 1 already form a
    // range, which leaves 5 to a list of its own.
    const struct {
        QList<int> indexes;
        QStringList commands;
    } cases[] = {
        {{3}, {QStringLiteral("MG pos[3]\r")}},
        {{3, 9}, {QStringLiteral("MG pos[3],pos[9]\r")}},
        {{0, 1, 2, 3, 4}, {QStringLiteral("QU pos[],0,4,1\r")}},
        {{1, 5, 6, 7}, {QStringLiteral("MG pos[1],pos[5]\r"), QStringLiteral("QU pos[],6,7,1\r")}},
        {{0, 1, 5}, {QStringLiteral("QU pos[],0,1,1\r"), QStringLiteral("MG pos[5]\r")}},
        {{}, {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Commands(BuildArrayQueries(QStringLiteral("pos"), row.indexes)), row.commands);
}

TEST(WatchArrayQueryTest, ListCommandsStayBelowTheLimit)
{
    QList<int> scattered;
    // Steps of ten give 30 indexes, 100 to 390, with no two adjacent, so no range command can
    // arise.
    for (int index = 100; index < 400; index += 10)
        scattered << index;
    const QList<WatchArrayQuery> queries = BuildArrayQueries(QStringLiteral("pos"), scattered);
    ASSERT_GT(queries.size(), 1);
    int covered = 0;
    for (const WatchArrayQuery& query : queries) {
        EXPECT_EQ(query.state, WatchArrayQuery::StateList);
        // The closing "\r" is not counted against the limit.
        EXPECT_LT(query.command.size() - 1, kWatchListCommandLimit) << query.command.toStdString();
        // Each element contributes one "pos[", so the sum over all commands must come to 30 again.
        covered += query.command.count(QStringLiteral("pos["));
    }
    EXPECT_EQ(covered, scattered.size());
    EXPECT_EQ(queries.first().first, 100);
    EXPECT_EQ(queries.last().last, 390);
}

TEST(WatchArrayQueryTest, RepliesGoToTheWatchedElements)
{
    WatchArrayQuery list = BuildArrayQueries(QStringLiteral("a"), {3, 6}).first();
    WatchArrayQuery range = BuildArrayQueries(QStringLiteral("a"), {0, 1, 2, 3}).first();
    // Elements 0 to 3 and 6 have rows; 4 and 5 do not.
    const QSet<int> watched = {0, 1, 2, 3, 6};
    const auto isWatched = [&watched](int index) { return watched.contains(index); };
    using Values = QList<QPair<int, QString>>;
    // List replies are split at blanks, range replies at commas. A reply that is too short still
    // yields a pair for each watched element, with an empty value where it ran out. One "?" in a
    // range empties all four values, even the readable 1, 3 and 4.
    const struct {
        WatchArrayQuery* query;
        const char* result;
        Values values;
    } cases[] = {
        // Indexes 4 and 5 are not watched and take no value of the list.
        {&list, "7.0000 8.0000", {{3, QStringLiteral("7.0000")}, {6, QStringLiteral("8.0000")}}},
        {&list, "7.0000", {{3, QStringLiteral("7.0000")}, {6, QString()}}},
        {&list, "?", {{3, QString()}, {6, QString()}}},
        {&range,
         "1, 2,3 ,4",
         {{0, QStringLiteral("1")},
          {1, QStringLiteral("2")},
          {2, QStringLiteral("3")},
          {3, QStringLiteral("4")}}},
        {&range,
         "1,2",
         {{0, QStringLiteral("1")}, {1, QStringLiteral("2")}, {2, QString()}, {3, QString()}}},
        {&range, "1,?,3,4", {{0, QString()}, {1, QString()}, {2, QString()}, {3, QString()}}},
    };
    for (const auto& row : cases) {
        row.query->result = QLatin1String(row.result);
        EXPECT_EQ(AssignQueryValues(*row.query, isWatched), row.values) << row.result;
    }
}

}  // namespace

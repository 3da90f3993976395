// The subscription list of the tools of one client: the fastest request wins, and nothing is
// sent while the fastest rate is already in force.

#include <gtest/gtest.h>

#include "client/channel/DataRecordSubscription.h"

namespace {

using Action = DataRecordSubscription::Action;

const QString kRate10 = QStringLiteral("DR 10\r");
const QString kRate8 = QStringLiteral("DR 8\r");

Action Next(DataRecordSubscription& list, QString& command)
{
    command.clear();
    return list.TakeNextAction(true, command);
}

TEST(DataRecordSubscription, SendsTheFastestOnceThenOffOnce)
{
    DataRecordSubscription list;
    QString command;
    const int slow = list.Request(kRate10, 10, 0);
    const int fast = list.Request(kRate8, 8, 0);
    EXPECT_EQ(slow, 1);
    EXPECT_EQ(fast, 2);
    EXPECT_EQ(Next(list, command), Action::SendFastest);
    EXPECT_EQ(command, kRate8);
    EXPECT_EQ(Next(list, command), Action::None);

    EXPECT_EQ(list.Request(kRate8, 0, fast), 0);
    EXPECT_EQ(Next(list, command), Action::SendFastest);
    EXPECT_EQ(command, kRate10);
    EXPECT_EQ(list.Request(kRate10, 0, slow), 0);
    EXPECT_EQ(Next(list, command), Action::SendOff);
    EXPECT_EQ(Next(list, command), Action::None);
}

TEST(DataRecordSubscription, IdsAndOrder)
{
    DataRecordSubscription list;
    const int first = list.Request(QStringLiteral("DR 5\r"), 5, 0);
    const int stale = list.Request(QStringLiteral("DR 8\r"), 8, 7);
    EXPECT_NE(stale, 7);
    EXPECT_GT(stale, 0);
    const int second = list.Request(QStringLiteral("DR5\r"), 5, 0);
    EXPECT_EQ(list.Request(QStringLiteral("other\r"), 5, first), first);  // same rate: unchanged

    const QList<DataRecordRequest> entries = list.Entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].id, first);
    EXPECT_EQ(entries[0].command, QStringLiteral("DR 5\r"));
    EXPECT_EQ(entries[1].id, second);
    EXPECT_EQ(entries[2].id, stale);

    EXPECT_EQ(list.Request(QStringLiteral("DR 25\r"), 25, first), first);  // moves to the end
    EXPECT_EQ(list.Entries().last().command, QStringLiteral("DR 25\r"));
    EXPECT_EQ(list.Request(QStringLiteral("DR 1\r"), 0, 0), 0);  // nothing to remove
    EXPECT_EQ(list.Entries().size(), 3);
}

TEST(DataRecordSubscription, ClearedRateOrNoConnection)
{
    DataRecordSubscription list;
    QString command;
    list.Request(kRate8, 8, 0);
    EXPECT_EQ(list.TakeNextAction(false, command), Action::None);  // not connected: nothing sent
    EXPECT_EQ(list.AppliedRate(), 0);
    EXPECT_EQ(Next(list, command), Action::SendFastest);
    list.ClearAppliedRate();  // a reset or a reconnect: the controller forgot the rate
    EXPECT_EQ(Next(list, command), Action::SendFastest);
    EXPECT_EQ(list.Entries().size(), 1);
}

}  // namespace

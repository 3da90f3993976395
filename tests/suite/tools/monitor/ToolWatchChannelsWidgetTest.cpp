// The Watch's command channels with real clients against the scripted fake service: data-record
// subscriptions and their withdrawal, records shown in the rows, the map-set check and the
// polling of variables and arrays.

#include "tools/monitor/watch/ToolWatch.h"

#include "ScriptedPage.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class ToolWatchChannelsWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TERVO_DATA_DIR",
                QByteArrayLiteral(TERVO_SOURCE_DIR_DEFAULT "/tests/suite/tools/monitor/data"));
        EnsureWidgetApplication();
        m_sandbox = std::make_unique<ProfileSandbox>();
        m_watch = std::make_unique<ToolWatch>();
        m_watch->SetViewState(CTervoTool::ViewShown);
    }
    void TearDown() override
    {
        m_watch.reset();
        m_sandbox.reset();
        qunsetenv("TERVO_DATA_DIR");
    }

    std::unique_ptr<ProfileSandbox> m_sandbox;
    std::unique_ptr<ToolWatch> m_watch;
};

TEST_F(ToolWatchChannelsWidgetTest, SubscriptionsFollowTheRecordsAndTheViewState)
{
    ScriptedPage ethernet(1, "eth:tcp:127.0.0.2:23");
    ScriptedPage pci(2, "pci:HXPCI0");
    m_watch->AddDataRecordItem(1, QStringLiteral("MS:Axis:Mode"));
    m_watch->AddDataRecordItem(2, QStringLiteral("MS:Axis:Mode"));

    // Not yet: commands disabled on one page, data records off on the other.
    ethernet.record.commandEnabled = false;
    pci.record.status.dataRecords = 0;
    m_watch->ApplyCommandChannels({ethernet.record, pci.record});
    EXPECT_EQ(m_watch->PendingSubscriptions().size(), 2);
    EXPECT_TRUE(ethernet.Commands().isEmpty());

    ethernet.record.commandEnabled = true;
    pci.record.status.dataRecords = 1;
    m_watch->ApplyCommandChannels({ethernet.record, pci.record});
    EXPECT_TRUE(m_watch->PendingSubscriptions().isEmpty());
    EXPECT_EQ(m_watch->RecordChannelCount(), 2);
    EXPECT_EQ(ethernet.Commands(), QStringList{QStringLiteral("DR 25\r")});
    EXPECT_EQ(pci.Commands(), QStringList{QStringLiteral("DR 5\r")});

    // Hidden: the requests leave the clients' lists; shown: they come back.
    m_watch->SetViewState(CTervoTool::ViewHidden);
    m_watch->ApplyCommandChannels({ethernet.record, pci.record});
    EXPECT_EQ(ethernet.Commands().last(), QStringLiteral("DR 0\r"));
    m_watch->SetViewState(CTervoTool::ViewShown);
    m_watch->ApplyCommandChannels({ethernet.record, pci.record});
    EXPECT_EQ(ethernet.Commands().last(), QStringLiteral("DR 25\r"));
}

TEST_F(ToolWatchChannelsWidgetTest, RemovalsAndTheDestructorWithdrawTheRequests)
{
    ScriptedPage page(1, "eth:tcp:127.0.0.2:23");
    ScriptedPage other(2, "eth:tcp:127.0.0.3:23");
    m_watch->AddDataRecordItem(1, QStringLiteral("MS:Axis:Mode"));
    m_watch->AddDataRecordItem(2, QStringLiteral("MS:Axis:Mode"));
    // Rows added and deleted before their page was granted subscribe nothing.
    m_watch->AddDataRecordItem(3, QStringLiteral("MS:Axis:Mode"));
    m_watch->DeleteRows(m_watch->DataRecordTree(),
                        {ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 3)});
    ScriptedPage late(3, "eth:tcp:127.0.0.4:23");
    m_watch->ApplyCommandChannels({late.record});
    EXPECT_FALSE(late.Commands().contains(QStringLiteral("DR 25\r")));
    for (const WatchWindowRequest& request : m_watch->PendingSubscriptions())
        EXPECT_NE(request.window, 3);

    // Another tool streams from the second page too, faster.
    const int otherTool = other.client.RequestDataRecord(QStringLiteral("DR 8\r"), 8, 0);
    m_watch->ApplyCommandChannels({page.record, other.record});
    ASSERT_EQ(page.Commands(), QStringList{QStringLiteral("DR 25\r")});

    // The last row of window 1 goes: its controller is told to stop at the next call.
    QTreeWidgetItem* window1 = ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 1);
    m_watch->DeleteRows(m_watch->DataRecordTree(), {window1});
    m_watch->ApplyCommandChannels({page.record, other.record});
    EXPECT_EQ(page.Commands().last(), QStringLiteral("DR 0\r"));
    EXPECT_EQ(m_watch->RecordChannelCount(), 1);
    EXPECT_TRUE(m_watch->PendingRemovals().isEmpty());

    // The Watch goes away while another tool still streams from the second page: nothing is
    // sent then, but once that tool withdraws too, its controller is told to stop.
    const int otherCount = other.Commands().size();
    m_watch.reset();
    EXPECT_EQ(other.Commands().size(), otherCount);
    other.client.RequestDataRecord(QStringLiteral("DR 0\r"), 0, otherTool);
    QByteArray reply;
    other.client.ApplyDataRecord(reply);
    EXPECT_EQ(other.Commands().last(), QStringLiteral("DR 0\r"));
}

TEST_F(ToolWatchChannelsWidgetTest, RecordsShowTheNewestValueAndMapSetsKeyRestoredRows)
{
    ScriptedPage page(1, "eth:tcp:127.0.0.2:23");
    m_watch->SetClient(&page.client, &page.worker);
    m_watch->AddRestoredDataRecordItem(1, QStringLiteral("_MDA"), QStringLiteral("Mode"));
    m_watch->AddRestoredDataRecordItem(1, QStringLiteral("_SPA"), QStringLiteral("Speed"));
    m_watch->ApplyCommandChannels({page.record});
    QTreeWidgetItem* window = ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 1);
    EXPECT_EQ(window->text(3), QStringLiteral("MS"));
    EXPECT_EQ(window->child(0)->text(3), QStringLiteral("MS:Axis:Speed"));
    EXPECT_EQ(window->child(1)->text(3), QStringLiteral("MS:Axis:Mode"));

    // Two records within one period: the newer one is shown. Mode is byte 12.
    QByteArray record(20, '\0');
    record[12] = 7;
    m_watch->OnEventDataRecord(kDeviceConnection, record);
    record[12] = 9;
    m_watch->OnEventDataRecord(kDeviceConnection, record);
    m_watch->OnEventDataRecord(kDeviceConnection + 1, QByteArray(20, '\5'));  // not ours
    m_watch->RefreshDataRecordRows();
    EXPECT_EQ(window->child(1)->text(1), QStringLiteral("9"));

    // Another model on the page: the rows are mapped onto its map set; a row it lacks keeps
    // no key.
    page.record.controller.mapSet = QStringLiteral("MT");
    m_watch->ApplyCommandChannels({page.record});
    EXPECT_EQ(window->text(3), QStringLiteral("MT"));
    EXPECT_EQ(window->child(0)->text(3), QStringLiteral("MT:Axis:Speed"));
    EXPECT_TRUE(window->child(1)->text(3).isEmpty());
    m_watch->SetClient(nullptr, nullptr);
}

TEST_F(ToolWatchChannelsWidgetTest, PollingReadsOneWindowPerCall)
{
    ScriptedPage first(1, "eth:tcp:127.0.0.2:23");
    ScriptedPage second(2, "eth:tcp:127.0.0.3:23");
    first.Answer(QByteArrayLiteral("MG speed\r"), QByteArrayLiteral(" 100.0000\r\n:"));
    first.Answer(QByteArrayLiteral("QU a[],0,7,1\r"),
                 QByteArrayLiteral("1.0000, 2.0000, 3.0000, 4.0000, 5.0000, 6.0000, 7.0000, "
                                   "8.0000\r\n:"));
    second.Answer(QByteArrayLiteral("MG b[2],b[6]\r"), QByteArrayLiteral(" 2.0000 6.0000\r\n:"));
    second.Answer(QByteArrayLiteral("MG undefined\r"), QByteArrayLiteral("?"));
    m_watch->AddVariable(1, QStringLiteral("speed"));
    m_watch->AddArray(1, QStringLiteral("a [-8]"));
    m_watch->AddArray(2, QStringLiteral("b [2]"));
    m_watch->AddArray(2, QStringLiteral("b [6]"));
    m_watch->AddVariable(2, QStringLiteral("undefined"));

    // Not the current tab: nothing is polled.
    m_watch->SetViewState(CTervoTool::ViewDocked);
    m_watch->ApplyCommandChannels({first.record, second.record});
    EXPECT_TRUE(first.Commands().isEmpty());
    EXPECT_TRUE(second.Commands().isEmpty());

    m_watch->SetViewState(CTervoTool::ViewShown);
    m_watch->ApplyCommandChannels({first.record, second.record});
    QTreeWidgetItem* speed = ToolWatch::FindWindowRow(m_watch->VariableTree(), 1)->child(0);
    ASSERT_TRUE(WaitWithEvents([&] { return speed->text(1) == QStringLiteral("100.0000"); }));
    EXPECT_EQ(first.Commands(),
              (QStringList{QStringLiteral("QU a[],0,7,1\r"), QStringLiteral("MG speed\r")}));
    EXPECT_TRUE(second.Commands().isEmpty());
    QTreeWidgetItem* array = ToolWatch::FindWindowRow(m_watch->ArrayTree(), 1)->child(0);
    for (int element = 0; element < 8; ++element)
        EXPECT_EQ(array->child(element)->text(1),
                  QString::number(element + 1) + QStringLiteral(".0000"));

    m_watch->ApplyCommandChannels({first.record, second.record});
    QTreeWidgetItem* b = ToolWatch::FindWindowRow(m_watch->ArrayTree(), 2)->child(0);
    ASSERT_TRUE(WaitWithEvents([&] { return b->child(1)->text(1) == QStringLiteral("6.0000"); }));
    EXPECT_EQ(second.Commands(),
              (QStringList{QStringLiteral("MG b[2],b[6]\r"), QStringLiteral("MG undefined\r")}));
    EXPECT_EQ(b->child(0)->text(1), QStringLiteral("2.0000"));
    EXPECT_EQ(ToolWatch::FindWindowRow(m_watch->VariableTree(), 2)->child(0)->text(1), QString());
    EXPECT_EQ(m_watch->LastValues().value(QStringLiteral("2$DEV_ARRAY$b[6]")),
              QStringLiteral("6.0000"));
    EXPECT_EQ(first.Commands().size(), 2);
}

TEST_F(ToolWatchChannelsWidgetTest, ASilentControllerHoldsNeitherTheCallerNorTheOtherPages)
{
    // Far beyond any wait below: only code that waits for the silent page meets it.
    constexpr int kSilenceMs = 20000;
    ScriptedPage healthy(1, "eth:tcp:127.0.0.2:23");
    ScriptedPage silent(2, "eth:tcp:127.0.0.3:23");
    healthy.Answer(QByteArrayLiteral("MG speed\r"), QByteArrayLiteral(" 100.0000\r\n:"));
    silent.Answer(QByteArrayLiteral("MG a[2],a[6]\r"), QByteArrayLiteral(" 2.0000 6.0000\r\n:"));
    silent.Answer(QByteArrayLiteral("MG depth\r"), QByteArrayLiteral(" 3.0000\r\n:"));
    m_watch->AddVariable(1, QStringLiteral("speed"));
    m_watch->AddArray(2, QStringLiteral("a [2]"));
    m_watch->AddArray(2, QStringLiteral("a [6]"));
    m_watch->AddVariable(2, QStringLiteral("depth"));
    const QList<ChannelRecord> channels = {healthy.record, silent.record};
    QTreeWidgetItem* speed = ToolWatch::FindWindowRow(m_watch->VariableTree(), 1)->child(0);
    QTreeWidgetItem* depth = ToolWatch::FindWindowRow(m_watch->VariableTree(), 2)->child(0);
    QTreeWidgetItem* array = ToolWatch::FindWindowRow(m_watch->ArrayTree(), 2)->child(0);
    const auto silentValues = [&] {
        return QStringList{depth->text(1), array->child(0)->text(1), array->child(1)->text(1)};
    };
    const QStringList answered = {QStringLiteral("3.0000"), QStringLiteral("2.0000"),
                                  QStringLiteral("6.0000")};

    // A turn each, in the rotation's order: both controllers answer.
    m_watch->ApplyCommandChannels(channels);
    m_watch->ApplyCommandChannels(channels);
    ASSERT_TRUE(WaitWithEvents([&] {
        return speed->text(1) == QStringLiteral("100.0000") && silentValues() == answered;
    }));
    m_watch->ApplyCommandChannels(channels);  // the healthy page's turn
    ASSERT_TRUE(WaitWithEvents([&] { return healthy.Commands().size() == 2; }));

    // The second controller falls silent in its turn: the call returns, and the first page's
    // next turn shows its new value while that turn still waits for its first reply.
    silent.HoldReplies(kSilenceMs);
    healthy.Answer(QByteArrayLiteral("MG speed\r"), QByteArrayLiteral(" 200.0000\r\n:"));
    m_watch->ApplyCommandChannels(channels);
    ASSERT_TRUE(WaitWithEvents([&] { return silent.Commands().size() == 3; }));
    m_watch->ApplyCommandChannels(channels);
    EXPECT_TRUE(WaitWithEvents([&] { return speed->text(1) == QStringLiteral("200.0000"); }));
    EXPECT_TRUE(silent.IsHolding()) << "the calls waited for the silent controller";
    EXPECT_EQ(silentValues(), answered);

    // Its next turn finds the last one still waiting: nothing more is sent to it.
    m_watch->ApplyCommandChannels(channels);
    EXPECT_EQ(silent.Commands().size(), 3);
    EXPECT_EQ(silentValues(), answered);

    // The service gives up on it: the waiting turn ends with failed reads, and the rows show
    // that their values are old.
    silent.AnswerTimedOut(QByteArrayLiteral("MG a[2],a[6]\r"));
    silent.AnswerTimedOut(QByteArrayLiteral("MG depth\r"));
    silent.ReleaseReplies();
    EXPECT_TRUE(WaitWithEvents([&] {
        return silentValues() == (QStringList{QString(), QString(), QString()});
    }));
    EXPECT_EQ(m_watch->LastValues().value(QStringLiteral("2$DEV_ARRAY$a[6]")), QString());
    EXPECT_EQ(silent.Commands().mid(2),
              (QStringList{QStringLiteral("MG a[2],a[6]\r"), QStringLiteral("MG depth\r")}));

    // It answers again: its next turn shows its values.
    silent.Answer(QByteArrayLiteral("MG a[2],a[6]\r"), QByteArrayLiteral(" 2.0000 6.0000\r\n:"));
    silent.Answer(QByteArrayLiteral("MG depth\r"), QByteArrayLiteral(" 4.0000\r\n:"));
    m_watch->ApplyCommandChannels(channels);
    m_watch->ApplyCommandChannels(channels);
    EXPECT_TRUE(WaitWithEvents([&] {
        return silentValues() == QStringList{QStringLiteral("4.0000"), QStringLiteral("2.0000"),
                                             QStringLiteral("6.0000")};
    }));
    EXPECT_EQ(silent.Commands().size(), 6);
}

}  // namespace

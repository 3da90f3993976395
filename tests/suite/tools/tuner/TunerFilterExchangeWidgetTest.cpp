// The filter parameters of an axis against the scripted fake service: what is queried and in
// which order, how a failed query ends the read, and what an apply writes.

#include "tools/tuner/TunerFilterExchange.h"

#include "client/channel/CTervoClient.h"
#include "common/ProtocolCodes.h"
#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <cmath>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

namespace {

// Checks the exact command traffic of TunerFilterExchange for axis B, along with what ends up in
// the record. A fake service records each data command and answers from a table, so a test scripts
// replies, calls Read or Write and compares the recorded list, order included, with the expected
// one. Read fills the record query by query and stops at a failure, except for the optional CT.
// Write compares the wanted values with the record and sends only the differences.
const QList<QByteArray> kBasicQueries = {"MG_TM\r",  "MG_KPB\r", "MG_KDB\r", "MG_KIB\r", "MG_ILB\r",
                                         "MG_TLB\r", "MG_TKB\r", "MG_NFB\r", "MG_NBB\r", "MG_NZB\r",
                                         "MG_PLB\r", "MG_ITB\r", "MG_FAB\r", "MG_FVB\r"};
// Follows the basic group when the ceramic flag is passed. CT is left out because it is queried
// only while the record marks it as available.
const QList<QByteArray> kCeramicQueries = {"MG_ZPB\r", "MG_ZNB\r", "MG_DSB\r", "MG_DBB\r",
                                           "MG_CPB\r", "MG_FCB\r", "MG_FNB\r", "MG_K1B\r",
                                           "MG_K2B\r", "MG_K3B\r"};

// Connects in the constructor and disconnects in the destructor, so each test starts with a live
// connection. The handler and the test body share the replies and the record, hence the lock.
class TunerFilterExchangeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    TunerFilterExchangeTest()
    {
        m_service.SetHandler([this](const testsupport::FakeRequest& request) {
            using testsupport::FakeTervoService;
            if (request.Header.Cmd != tervo::CMD_DATA)
                return FakeTervoService::DefaultAnswer(request);
            QMutexLocker lock(&m_lock);
            m_commands << request.Data;
            // Applies to writes as well: KPB=6.375 is answered like a query unless it is scripted.
            const QByteArray answer =
                m_answers.value(request.Data, QByteArrayLiteral("1.0000\r\n:"));
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, answer));
        });
        m_client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        // EXPECT, because a fatal assertion returns from its function and cannot be used in a
        // constructor.
        EXPECT_EQ(m_client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
    }
    // Runs before the members go, so the connection ends while the lock and the lists used by the
    // handler still exist.
    ~TunerFilterExchangeTest() override { m_client.Disconnect(); }

    void Answer(const char* command, const char* reply)
    {
        QMutexLocker lock(&m_lock);
        m_answers.insert(QByteArray(command), QByteArray(reply));
    }
    QList<QByteArray> TakeCommands()
    {
        QMutexLocker lock(&m_lock);
        return std::exchange(m_commands, {});
    }

    ModalAnswerer m_modals;
    testsupport::FakeTervoService m_service;
    CTervoClient m_client;

private:
    QMutex m_lock;
    QHash<QByteArray, QByteArray> m_answers;
    QList<QByteArray> m_commands;
};

TEST_F(TunerFilterExchangeTest, ReadsEveryParameterInOrderWithItsConversion)
{
    Answer("MG_TM\r", "500.0000\r\n:");
    Answer("MG_KPB\r", "6.3750\r\n:");
    Answer("MG_FVB\r", "12.0000\r\n:");
    // Integer fields drop the fraction toward zero: -12.5 becomes -12, not -13.
    Answer("MG_FCB\r", "-12.5000\r\n:");
    Answer("MG_FNB\r", "2147480000.0000\r\n:");
    // Text that is not a number counts as an answered query with the value 0, not as a failure.
    Answer("MG_DSB\r", "junk\r\n:");
    TunerAdvanceSetting record;
    ASSERT_TRUE(TunerFilterExchange::Read(m_client, QStringLiteral("B"), true, record, nullptr));
    EXPECT_EQ(TakeCommands(), kBasicQueries + kCeramicQueries);  // no CT: not known to exist
    EXPECT_DOUBLE_EQ(record.TM, 500);
    EXPECT_DOUBLE_EQ(record.KP, 6.375);
    EXPECT_DOUBLE_EQ(record.KD, 1);
    EXPECT_DOUBLE_EQ(record.FV, 12);
    EXPECT_EQ(record.FC, -12);
    EXPECT_EQ(record.FN, 2147480000u);
    EXPECT_EQ(record.DS, 0);
    EXPECT_DOUBLE_EQ(record.K3, 1);

    // Without the ceramic flag only the basic group is queried.
    ASSERT_TRUE(TunerFilterExchange::Read(m_client, QStringLiteral("B"), false, record, nullptr));
    EXPECT_EQ(TakeCommands(), kBasicQueries);
    EXPECT_TRUE(m_modals.Records().isEmpty());
}

TEST_F(TunerFilterExchangeTest, AFailedQueryIsShownAndEndsTheRead)
{
    Answer("MG_KDB\r", "?");
    TunerAdvanceSetting record;
    // Values the service would not send, since its default reply is 1, so an untouched field can
    // be told from one that was read.
    record.KD = 33;
    record.FV = 44;
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    EXPECT_FALSE(TunerFilterExchange::Read(m_client, QStringLiteral("B"), true, record, nullptr));
    // TM, KP and KD: the failed query is the last one sent.
    EXPECT_EQ(TakeCommands(), kBasicQueries.mid(0, 3));
    ASSERT_EQ(m_modals.Records().size(), 1);
    EXPECT_EQ(m_modals.Records().first().title, QStringLiteral("Command: MG_KDB"));
    EXPECT_EQ(m_modals.Records().first().text,
              QStringLiteral("Operation not supported (-10) with reply: ?"));
    // A failed read leaves a mixed record: TM and KP are new, while KD and everything after it
    // keep their old values. Callers must go by the return value.
    EXPECT_DOUBLE_EQ(record.TM, 1);
    EXPECT_DOUBLE_EQ(record.KP, 1);
    EXPECT_DOUBLE_EQ(record.KD, 33);
    EXPECT_DOUBLE_EQ(record.FV, 44);
}

// CT is optional, so its failure neither ends the read nor opens a message. Clearing the flag
// keeps later reads from asking again, while the old value 8 stays.
TEST_F(TunerFilterExchangeTest, AFailedCtQueryForgetsTheParameter)
{
    Answer("MG_CTB\r", "?");
    TunerAdvanceSetting record;
    record.CTAvailable = true;
    record.CT = 8;
    EXPECT_TRUE(TunerFilterExchange::Read(m_client, QStringLiteral("B"), true, record, nullptr));
    EXPECT_TRUE(TakeCommands().contains("MG_CTB\r"));
    EXPECT_FALSE(record.CTAvailable);
    EXPECT_EQ(record.CT, 8);
    EXPECT_TRUE(m_modals.Records().isEmpty());
}

// The change is applied to a copy of the stored record; the writes are the complete list expected,
// in order.
struct WriteCase {
    const char* name;
    std::function<void(TunerAdvanceSetting&)> change;
    QList<QByteArray> writes;
};

TEST_F(TunerFilterExchangeTest, WritesOnlyWhatChangedAsTable)
{
    TunerAdvanceSetting stored;
    stored.TM = 1000;
    stored.KP = 6;
    stored.FV = 12;
    stored.FN = 7;
    stored.CeramicAvailable = true;
    // Number formats differ by parameter: TM takes three decimals, IL four, and NF one, so 0.26
    // goes out as 0.3. NaN is unequal even to itself, so a plain comparison with the stored value
    // reports a change.
    const WriteCase cases[] = {
        {"nothing changed", [](TunerAdvanceSetting&) {}, {}},
        {"only KP", [](TunerAdvanceSetting& s) { s.KP = 6.375; }, {"KPB=6.375\r"}},
        {"FV fraction dropped", [](TunerAdvanceSetting& s) { s.FV = 12.7; }, {"FVB=12\r"}},
        {"TM first, without axis",
         [](TunerAdvanceSetting& s) {
             // IL is set before TM here, yet TM must go out first: the order belongs to Write, not
             // to the caller.
             s.IL = 9.5;
             s.TM = 500;
             s.NF = 0.26;
         },
         {"TM500.000\r", "ILB=9.5000\r", "NFB=0.3\r"}},
        {"NaN counts as a change",
         [](TunerAdvanceSetting& s) { s.FA = std::nan(""); },
         {"FAB=nan\r"}},
        {"ceramic group switched off is not written",
         [](TunerAdvanceSetting& s) { s.ZP = 1.5; },
         {}},
        {"ceramic group switched on",
         [](TunerAdvanceSetting& s) {
             // Switches on the group that the stored record has available but not enabled.
             // 4000000000 exceeds the signed 32-bit limit of 2147483647, so FN must be formatted
             // as unsigned.
             s.CeramicEnabled = true;
             s.ZP = 1.5;
             s.FC = -20;
             s.FN = 4000000000u;
             s.CT = 12;  // not known to exist: never written
         },
         {"ZPB=1.500\r", "FCB=-20\r", "FNB=4000000000\r"}},
    };
    for (const WriteCase& test : cases) {
        TunerAdvanceSetting wanted = stored;
        test.change(wanted);
        TunerAdvanceSetting record = stored;
        TunerFilterExchange::Write(m_client, QStringLiteral("B"), wanted, record);
        EXPECT_EQ(TakeCommands(), test.writes) << test.name;
        // Write itself updates TM in the record, but KP stays at 6 even after KPB=6.375 was sent,
        // until the next Read fetches it.
        EXPECT_DOUBLE_EQ(record.TM, wanted.TM) << test.name;
        EXPECT_DOUBLE_EQ(record.KP, stored.KP) << test.name;  // the read back takes it
    }
}

}  // namespace

// The Terminal's send road against the scripted fake service: what each typed line sends (or
// refuses), the outcome shown, the automatic "TC1", and the connection events.

#include "suite/tools/program/terminal/TerminalHarness.h"
#include "tools/program/terminal/TerminalSendPlan.h"

namespace {

using TerminalSendWidgetTest = TerminalHarness;

// A row with a null "sent" is judged by its refusal alone; mode, wait and time-out are not looked
// at then.
struct SendRow {
    const char* typed;    // typed, then Return
    int bxTimeout;        // TimeBXTimeout in the preferences
    const char* sent;     // bytes sent; null: nothing sent
    char ioMode;          // I/O mode letter of the request
    int wait;             // wait value of the request
    int timeoutMs;        // the client's time-out of the plan (0: the client's own)
    const char* refusal;  // text shown in place of a send
};

constexpr char kRefuseEd[] = "Command ED is not supported in Terminal.  Please use Editor.";

TEST_F(TerminalSendWidgetTest, EachLineTakesItsRoad)
{
    // The first command decides: "ED;TP" is refused and "TP;ED" is sent, and "EDIT" counts as ED
    // because it begins with it. For BX the wait follows the preference but stays within 100 to
    // 10000 ms: 5000 is kept, 40000 becomes 10000 and 0 becomes 100. The plan's time-out is three
    // times that wait. BN has the 10000 ms wait even with the preference at 5000.
    const SendRow rows[] = {
        {"ed", 5000, "ed\r", 'B', 500, 0, nullptr},  // case-sensitive: not ED
        {"TP;ED", 5000, "TP;ED\r", 'B', 500, 0, nullptr},
        {"ED;TP", 5000, nullptr, 0, 0, 0, kRefuseEd},
        {"EDIT", 5000, nullptr, 0, 0, 0, kRefuseEd},
        {"QD", 5000, nullptr, 0, 0, 0,
         "Command QD is not supported in Terminal.  Please use Download Array option."},
        {"QR", 5000, nullptr, 0, 0, 0, "Command QR is not supported in Terminal."},
        {"DL", 5000, nullptr, 0, 0, 0,
         "Command DL is not supported in Terminal.  Please use Download Program option."},
        {"LS 100", 5000, "LS 100\r", 'D', 500, 0, nullptr},
        {"XQ;LS", 5000, "XQ;LS\r", 'B', 500, 0, nullptr},
        {"LA", 5000, "LA\r", 'H', 500, 0, nullptr},
        {"BX", 5000, "BX\r", 'B', 5000, 15000, nullptr},
        {"BX", 40000, "BX\r", 'B', 10000, 30000, nullptr},
        {"BX", 0, "BX\r", 'B', 100, 300, nullptr},
        {"BN", 5000, "BN\r", 'B', 10000, 30000, nullptr},
        {"", 5000, "\r", 'B', 500, 0, nullptr},
        {"TC1", 5000, "TC1\r", 'B', 500, 0, nullptr},
    };
    Connect();
    // Connecting sends one bare "\r" by itself. Waiting for it keeps it from being counted as the
    // first row's request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));  // "\r"
    Key(Qt::Key_L, QString(), Qt::AltModifier);  // Cap Lock off: "ed" stays lower case
    for (const SendRow& row : rows) {
        SCOPED_TRACE(row.typed);
        // Written while the window is open: the preferences are taken up by the next send, as the
        // three BX rows show.
        SetSettings([&](ToolSettings& s) { s.TimeBXTimeout = row.bxTimeout; });
        // The fake's record grows through the whole loop, so each row is measured against the
        // count just before it.
        const std::size_t before = DataRequests().size();
        Send(QLatin1String(row.typed));
        const auto requests = DataRequests();
        if (!row.sent) {
            EXPECT_EQ(requests.size(), before);
            EXPECT_TRUE(TerminalText().contains(QLatin1String(row.refusal)));
            continue;
        }
        ASSERT_EQ(requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ(request.Data, QByteArray(row.sent));
        EXPECT_EQ(request.Header.IoMode, row.ioMode);
        EXPECT_EQ(request.Header.Wait, row.wait);
        ToolSettings settings = LoadToolSettings(Profile());
        // The time-out stays in the client and is not part of the request, so the plan is worked
        // out again from the same bytes and preferences.
        const TerminalSendPlan plan =
            TerminalSendPlan::For(QString::fromLatin1(row.sent), settings);
        EXPECT_EQ(plan.timeoutMs, row.timeoutMs);
    }
}

TEST(TerminalSendPlanTest, ResetsWinAndCaseMatters)
{
    const ToolSettings settings;
    EXPECT_EQ(TerminalSendPlan::For(QStringLiteral("RS\r"), settings).road,
              TerminalSendPlan::Reset);
    // The two control bytes are Ctrl+R and Ctrl+S, the same line the last test of this file types
    // by hand.
    EXPECT_EQ(TerminalSendPlan::For(QStringLiteral("\x12\x13\r"), settings).road,
              TerminalSendPlan::MasterReset);
    EXPECT_EQ(TerminalSendPlan::For(QStringLiteral("ed\r"), settings).road,
              TerminalSendPlan::Ordinary);
    EXPECT_EQ(TerminalSendPlan::For(QStringLiteral("ED1\r"), settings).road,
              TerminalSendPlan::Refused);
    // Only a line that is "TC1" alone is an error query; with a second command behind it the reply
    // is no longer just the error text.
    EXPECT_TRUE(TerminalSendPlan::For(QStringLiteral("TC1\r"), settings).errorQuery);
    EXPECT_FALSE(TerminalSendPlan::For(QStringLiteral("TC1;TP\r"), settings).errorQuery);
    const TerminalSendPlan reset = TerminalSendPlan::For(QStringLiteral("RS\r"), settings);
    // A reset does not follow the factor of three used for BX: it waits 4000 ms with a time-out of
    // 10000.
    EXPECT_EQ(reset.waitMs, 4000);
    EXPECT_EQ(reset.timeoutMs, 10000);
}

TEST_F(TerminalSendWidgetTest, AQuestionMarkBringsTheErrorQueryOnce)
{
    // The blanks and line ends around the "?" are there on purpose: the reply still has to count
    // as a refusal.
    Reply("XX\r", " ?\r\n");
    Reply("TC1\r", "1 Unrecognized command\r\n:");
    Reply("YY\r", "??");
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));

    Send(QStringLiteral("XX"));
    auto requests = DataRequests();
    // The three are the "\r" of the connection, the typed "XX" and the automatic "TC1". From here
    // each further Send adds exactly one request, up to six in all.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].Data, QByteArray("TC1\r"));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral("XX\n?\nTC1\n1 Unrecognized command\n:")))
        << TerminalText().toStdString();

    Send(QStringLiteral("YY"));  // "??" is an answer, not a refusal
    EXPECT_EQ(DataRequests().size(), 4u);

    Reply("TC1\r", "?");  // a typed TC1 answered "?" is not asked again
    Send(QStringLiteral("TC1"));
    EXPECT_EQ(DataRequests().size(), 5u);

    // The last "XX" is again answered with a "?", so the missing "TC1" is due to this preference
    // alone.
    SetSettings([](ToolSettings& s) { s.TerminalIssueTc1 = false; });
    Send(QStringLiteral("XX"));
    EXPECT_EQ(DataRequests().size(), 6u);
}

TEST_F(TerminalSendWidgetTest, TheReplyEndsAtItsNulAndFailuresSaySo)
{
    // The length of 18 is given because the array would otherwise end at the NUL: ten bytes of
    // reply, the NUL and seven bytes that must not appear. The display also drops the leading
    // blank and the carriage return.
    Reply("MG 5\r", QByteArray(" 5.0000\r\n:\0garbage", 18));
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    Send(QStringLiteral("MG 5"));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral("MG 5\n5.0000\n:")))
        << TerminalText().toStdString();

    m_service.CloseConnection();
    // The client learns of the closed connection through its own events, so the line is typed only
    // after it reports the loss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_client.IsConnected(); }, kWaitMs));
    const std::size_t before = DataRequests().size();
    Send(QStringLiteral("TP"));  // not allowed: nothing sent, shown or logged
    EXPECT_EQ(DataRequests().size(), before);
    EXPECT_FALSE(TerminalText().contains(QStringLiteral("failed")));
}

TEST_F(TerminalSendWidgetTest, EventsSwitchTypingAndShowUnsolicitedText)
{
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    // Twelve bytes: ten of text, a NUL and an "x" that must stay hidden, the same rule as for
    // replies.
    m_terminal->OnEvtGeneric(2050, 0, 0, QByteArray("STRAY LINE\0x", 12));
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral("STRAY LINE")));

    // The order of the rows matters, as each starts from the state the one before left. 2059, 2061
    // and 2063 stop typing, 2060 and 2062 allow it. 2051 stands once after each state because it
    // changes neither.
    struct {
        TervoEvent event;
        bool typingAfter;
    } const rows[] = {{2059, false}, {2060, true},  {2061, false}, {2062, true},
                      {2063, false}, {2051, false}, {2060, true},  {2051, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        m_terminal->OnEvtGeneric(row.event, 0, 0, QByteArray());
        const QString before = m_terminal->CommandText();
        Type(QStringLiteral("A"));
        EXPECT_EQ(m_terminal->CommandText() != before, row.typingAfter);
        // Takes the accepted "A" away again so that letters do not pile up on the command line
        // from row to row.
        if (row.typingAfter) Key(Qt::Key_Backspace);
    }
}

TEST_F(TerminalSendWidgetTest, AResetClearsTheConnectedStateBeforeItIsSent)
{
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataRequests().size() == 1; }, kWaitMs));
    Send(QStringLiteral("RS"));
    const auto requests = DataRequests();
    // The "\r" of the connection and the reset. The latter has a mode letter and a wait of its
    // own, unlike the 'B' and 500 of an ordinary line.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().Header.IoMode, 'L');
    EXPECT_EQ(requests.back().Header.Wait, 4000);
    Type(QStringLiteral("TP"));  // dead until the reset is reported done
    EXPECT_TRUE(m_terminal->CommandText().isEmpty());

    // The fake is not scripted to report the end of a reset, so the event is handed to the window
    // directly to bring typing back.
    m_terminal->OnEvtGeneric(2060, 0, 0, QByteArray());
    // Control keys carry their control byte as text. The display shows it as "^R", while the
    // request below holds the raw byte 0x12.
    Key(Qt::Key_R, QStringLiteral("\x12"), Qt::ControlModifier);
    Key(Qt::Key_S, QStringLiteral("\x13"), Qt::ControlModifier);
    EXPECT_TRUE(TerminalText().endsWith(QStringLiteral("^R^S")));
    Enter();
    EXPECT_EQ(DataRequests().back().Data, QByteArray("\x12\x13\r"));
    EXPECT_EQ(DataRequests().back().Header.IoMode, 'M');
}

}  // namespace

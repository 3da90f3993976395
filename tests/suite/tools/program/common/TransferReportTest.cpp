// What the program tools report when a transfer job ends and after Execute and Stop, from the
// job's result and the controller's answers to the queries that follow, against the scripted
// fake service.

#include "tools/program/common/TransferReport.h"

#include "suite/tools/program/common/ScriptedController.h"

#include "client/errors/ErrorText.h"
#include "common/ResultCodes.h"

#include "support/suite/framework/WidgetApplication.h"

#include <functional>
#include <vector>

namespace {

// Used both as the code a job ends with and as the result of a scripted query, so one expected
// text, kNoResponse, serves for either.
const TervoError kFailed = tervo::ERR_NO_RESPONSE;

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

// One scripted exchange: when command is sent, the fake gives back reply and result. A zero result
// means the exchange itself worked, even if the reply is a refusal such as "?"; kFailed means the
// exchange failed, whatever text came with it.
struct Answer {
    const char* command;
    const char* reply;
    TervoError result;
};

const Answer kRefusedLine3{"MG_ED\r", " 3.0000\r\n:", 0};
const Answer kNoRefusedLine{"MG_ED\r", " -1.0000\r\n:", 0};
const Answer kLineQueryFails{"MG_ED\r", "", kFailed};
const Answer kErrorText{"TC1\r", "21 Bad line\r\n:", 0};
// The text of a failed query is still used: trimmed of its line end, "late" becomes "Failed to get
// error code due to late" in the Editor's reports.
const Answer kErrorQueryFails{"TC1\r", "late\r\n", kFailed};

// Each test walks a table of cases. For every row Script sets up a fresh fake controller, one
// TransferReport function is called with its client, and the returned text is compared together
// with the commands the fake received. The table's "what" is printed on failure to tell the rows
// apart.
class TransferReportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // Replaces the controller, so that neither answers nor sent commands of one case reach the
    // next. The old one is disconnected first, because the assignment destroys it. All answers are
    // in place before Connect.
    void Script(const std::vector<Answer>& answers)
    {
        if (m_controller) m_controller->Disconnect();
        m_controller = std::make_unique<ScriptedController>();
        for (const Answer& answer : answers)
            m_controller->Answer(answer.command, answer.reply, answer.result);
        m_controller->Connect();
        // Whatever was sent while connecting is dropped here, so Sent() holds just what the report
        // under test asks for.
        m_controller->ClearSent();
    }
    void TearDown() override
    {
        // A test that never called Script has no controller, hence the check. Otherwise the
        // controller of the last case is still connected at this point.
        if (m_controller) m_controller->Disconnect();
    }
    // Needs a Script call before it, as m_controller is null until then. Fetch the pointer again
    // after every Script, since the controller behind the earlier one has been destroyed.
    CTervoClient* Client() { return &m_controller->Client(); }
    QStringList Sent() { return m_controller->Sent(); }

    std::unique_ptr<ScriptedController> m_controller;
};

// The error text followed by the numeric code in brackets, as the reports print it. It is built
// during static initialisation, before SetUpTestSuite has created the application.
const QString kNoResponse = ErrorText(kFailed) + L1(" (-502)");

TEST_F(TransferReportTest, TerminalBoxAfterAJob)
{
    struct Case {
        const char* what;
        TervoError code;
        QString result;
        std::vector<Answer> answers;
        QString box;
        QStringList sent;
    };
    // A "?" in the result leads to queries even when the code is 0, and the row with -205 shows
    // that such a code is then left out of the box. The line is asked for first and the error text
    // second; a failed line query does not stop the second one. A plain failure such as "stalled"
    // sends nothing and shows code and trimmed text.
    const std::vector<Case> cases{
        {"a clean end says nothing", 0, L1(":"), {}, QString(), {}},
        {"a failed job",
         kFailed,
         L1("stalled\r\n"),
         {},
         kNoResponse + L1(" with reply: stalled"),
         {}},
        {"a failed job without text", kFailed, QString(), {}, kNoResponse, {}},
        {"a refused line",
         0,
         L1("?\r\n"),
         {kRefusedLine3, kErrorText},
         L1("Process failed with reply: ?\nLine 3: 21 Bad line"),
         {L1("MG_ED\r B"), L1("TC1\r B")}},
        {"a refused line that failed the job",
         -205,
         L1("Download failed at line 4\n?"),
         {kRefusedLine3, kErrorText},
         L1("Process failed with reply: Download failed at line 4\n?\nLine 3: 21 Bad line"),
         {L1("MG_ED\r B"), L1("TC1\r B")}},
        {"the line query fails",
         0,
         L1("::?"),
         {kLineQueryFails, kErrorText},
         L1("Process failed with reply: ::?\n21 Bad line"),
         {L1("MG_ED\r B"), L1("TC1\r B")}},
        {"no line refused",
         0,
         L1("?"),
         {kNoRefusedLine, kErrorText},
         L1("Process failed with reply: ?\n21 Bad line"),
         {L1("MG_ED\r B"), L1("TC1\r B")}},
    };
    for (const Case& test : cases) {
        Script(test.answers);
        EXPECT_EQ(TransferReport::TerminalJobEnd(Client(), test.code, test.result), test.box)
            << test.what;
        // The whole list is compared, so an extra query, a missing one or a changed order fails
        // the case.
        EXPECT_EQ(Sent(), test.sent) << test.what;
    }
}

TEST_F(TransferReportTest, EditorLinesAfterAProgramDownload)
{
    struct Case {
        const char* what;
        TervoError code;
        QString result;
        std::vector<Answer> answers;
        QStringList shown;
        bool done;
        QStringList sent;
    };
    // The order is the reverse of the terminal's: the error text is queried first, then the line.
    // When the error query fails, the line is not asked for at all, so that row expects a single
    // sent command. A failed job with text shows this text alone, without the code; the code
    // appears only when the text is empty. For -620 the job's own text is replaced by a fixed
    // sentence.
    const std::vector<Case> cases{
        {"a clean end", 0, L1(":"), {}, {}, true, {}},
        {"the compressor's check failed",
         -620,
         L1("Line too long"),
         {},
         {L1("Program checking failed.")},
         false,
         {}},
        {"a failed job with its text",
         kFailed,
         L1("No answer from the service"),
         {},
         {L1("No answer from the service")},
         false,
         {}},
        {"a failed job without text",
         kFailed,
         QString(),
         {},
         {L1("Process failed due to ") + kNoResponse},
         false,
         {}},
        {"a refused line",
         0,
         L1("?\r\n"),
         {kErrorText, kRefusedLine3},
         {L1("? received:?"), L1("Line 3: 21 Bad line")},
         false,
         {L1("TC1\r H"), L1("MG_ED\r B")}},
        {"a refused line that failed the job",
         -205,
         L1("Download failed at line 4\n?"),
         {kErrorText, kRefusedLine3},
         {L1("? received:Download failed at line 4\n?"), L1("Line 3: 21 Bad line")},
         false,
         {L1("TC1\r H"), L1("MG_ED\r B")}},
        {"the line query fails",
         0,
         L1("?"),
         {kErrorText, kLineQueryFails},
         {L1("? received:?"), L1("21 Bad line")},
         false,
         {L1("TC1\r H"), L1("MG_ED\r B")}},
        {"no line refused",
         0,
         L1("?"),
         {kErrorText, kNoRefusedLine},
         {L1("? received:?"), L1("21 Bad line")},
         false,
         {L1("TC1\r H"), L1("MG_ED\r B")}},
        {"the error query fails",
         0,
         L1("?"),
         {kErrorQueryFails},
         {L1("? received:?"), L1("Failed to get error code due to late")},
         false,
         {L1("TC1\r H")}},
    };
    for (const Case& test : cases) {
        Script(test.answers);
        const TransferReport::Lines lines =
            TransferReport::EditorProgramDownloadEnd(Client(), test.code, test.result);
        EXPECT_EQ(lines.shown, test.shown) << test.what;
        // Only the clean end counts as done; every row that shows a line expects false.
        EXPECT_EQ(lines.done, test.done) << test.what;
        EXPECT_EQ(Sent(), test.sent) << test.what;
    }
}

TEST_F(TransferReportTest, EditorLinesAfterAnArrayJob)
{
    struct Case {
        const char* what;
        TervoError code;
        QString result;
        std::vector<Answer> answers;
        QStringList shown;
        bool done;
    };
    // Unlike a program download, a failed array job shows the code and the job's text together,
    // and a refusal never names a line: the error text follows directly.
    const std::vector<Case> cases{
        {"a clean end", 0, QString(), {}, {}, true},
        {"the check failed", -620, QString(), {}, {L1("Download checking failed.")}, false},
        {"a failed job",
         kFailed,
         L1("QD A[]"),
         {},
         {L1("Download failed due to ") + kNoResponse + L1(" with reply: QD A[]")},
         false},
        {"a refusal",
         0,
         L1("?\r\n"),
         {kErrorText},
         {L1("Process failed with reply:?"), L1("21 Bad line")},
         false},
        {"a refusal whose error query fails",
         0,
         L1("?"),
         {kErrorQueryFails},
         {L1("Process failed with reply:?"), L1("Failed to get error code due to late")},
         false},
    };
    for (const Case& test : cases) {
        Script(test.answers);
        const TransferReport::Lines lines =
            TransferReport::EditorArrayJobEnd(Client(), test.code, test.result);
        EXPECT_EQ(lines.shown, test.shown) << test.what;
        EXPECT_EQ(lines.done, test.done) << test.what;
        // Only commands containing TC1 are looked at here. The expectation follows from the table:
        // a row without answers must not query the error, and a row with an answer must query it
        // exactly once.
        EXPECT_EQ(Sent().filter(L1("TC1")),
                  test.answers.empty() ? QStringList() : QStringList{L1("TC1\r H")})
            << test.what;
    }
}

TEST_F(TransferReportTest, ExecuteAndStop)
{
    const QString retry = L1("Controller failed to process request.  Please try again.");
    struct Case {
        const char* what;
        QByteArray command;
        std::vector<Answer> answers;
        QString message;
        QStringList sent;
    };
    // With nothing scripted, the command counts as taken and the message is empty. A refused
    // Execute asks for the error text and falls back to the retry sentence when that is empty. A
    // refused Stop gives the retry sentence at once, without a query, and a failed Execute reports
    // the code, again without a query.
    const std::vector<Case> cases{
        {"Execute taken", "XQ\r", {}, QString(), {L1("XQ\r B")}},
        {"Stop taken", "ST\r", {}, QString(), {L1("ST\r B")}},
        {"Execute refused, with an error text",
         "XQ\r",
         {{"XQ\r", "?", 0}, {"TC1\r", "58 No program\r\n:", 0}},
         L1("58 No program"),
         {L1("XQ\r B"), L1("TC1\r B")}},
        {"Execute refused, no error text",
         "XQ\r",
         {{"XQ\r", "?", 0}, {"TC1\r", "", 0}},
         retry,
         {L1("XQ\r B"), L1("TC1\r B")}},
        {"Stop refused", "ST\r", {{"ST\r", "?", 0}}, retry, {L1("ST\r B")}},
        {"Execute fails",
         "XQ\r",
         {{"XQ\r", "", kFailed}},
         L1("Command failed due to ") + kNoResponse,
         {L1("XQ\r B")}},
    };
    for (const Case& test : cases) {
        Script(test.answers);
        EXPECT_EQ(TransferReport::EditorRunCommand(Client(), test.command), test.message)
            << test.what;
        EXPECT_EQ(Sent(), test.sent) << test.what;
    }
}

}  // namespace

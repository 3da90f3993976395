// An array download's preparation of the controller's array table, from the controller's state
// to the commands sent (with their modes) and the text reported; and the checks of the file's
// names and values, which stop the download before anything is sent.

#include "tools/program/common/ArrayTablePreparation.h"

#include "suite/tools/program/common/ScriptedController.h"

#include "client/errors/ErrorText.h"
#include "common/ResultCodes.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// Runs the preparation of an array download against a scripted controller and compares two things:
// the text it returns, empty for success, and the exact commands it sent. Each case builds a fresh
// controller through Script(), then calls Prepare() with names and values that run in parallel,
// one value list for each name. A separate test feeds small files to the reader and needs no
// controller. The failure used throughout is a missing response, whose code -502 reappears in the
// expected texts.
const TervoError kFailed = tervo::ERR_NO_RESPONSE;

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

// One scripted exchange. The command must match the sent bytes exactly, the closing \r included,
// or the controller falls back to its plain ":" reply.
struct Answer {
    const char* command;
    const char* reply;
    TervoError result;
};

const Answer kNotRecording{"MG_RC\r", " 0.0000\r\n:", 0};
const Answer kRecording{"MG_RC\r", " 1.0000\r\n:", 0};

class ArrayTablePreparationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // Replaces the controller rather than adding to it, because answers pile up in its table and
    // those of an earlier case would still apply.
    void Script(const std::vector<Answer>& answers)
    {
        // The service's handler uses the controller's mutex and lists, which are destroyed before
        // its client and service, so the connection is ended first.
        if (m_controller) m_controller->Disconnect();
        m_controller = std::make_unique<ScriptedController>();
        for (const Answer& answer : answers)
            m_controller->Answer(answer.command, answer.reply, answer.result);
        m_controller->Connect();
        // Drops whatever connecting itself sent, so that Sent() starts with the first command of
        // the preparation.
        m_controller->ClearSent();
    }
    void TearDown() override
    {
        if (m_controller) m_controller->Disconnect();
    }
    // Both lists are passed by reference and may be changed, so callers hand in fresh ones for
    // each case.
    QString Prepare(QStringList& names, QList<QStringList>& values)
    {
        return ArrayTablePreparation::Prepare(&m_controller->Client(), names, values);
    }

    // Null until the first Script() call, and therefore tested before each Disconnect().
    std::unique_ptr<ScriptedController> m_controller;
};

TEST_F(ArrayTablePreparationTest, MakesRoomForEveryArrayOfTheFile)
{
    // Failure texts end with the error's text and its number in brackets.
    const QString noResponse = ErrorText(kFailed) + L1(" (-502)");
    // The file: A with three values, B with two, C with none.
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        QStringList sent;
        QString report;
    };
    // The two queries that open a preparation: is recording running, and which arrays exist. The
    // letter after the blank is the I/O mode recorded with the command, not part of the bytes
    // sent.
    const QStringList check{L1("MG_RC\r B"), L1("LA\r H")};
    // An array is left alone when its size on the controller is at least the number of values:
    // A[10] holds three, but B[1] is too small for two and is freed, then dimensioned as B[2].
    // Recording blocks only the freeing, so missing arrays are still created. C has no values and
    // gets no command. The first failure ends the sequence, and a "?" reply leads to one more
    // query, TC1, for the reason.
    const std::vector<Case> cases{
        {"both missing: dimensioned, even while recording",
         {kRecording, {"LA\r", "\r\n:", 0}},
         check + QStringList{L1("DM A[3]\r B"), L1("DM B[2]\r B")},
         QString()},
        {"large enough: nothing sent for them",
         {kNotRecording, {"LA\r", " A[3]\r\n B[100]\r\n:", 0}},
         check,
         QString()},
        {"smaller: freed and dimensioned anew",
         {kNotRecording, {"LA\r", " A[10] B[1]", 0}},
         check + QStringList{L1("DA B[]\r B"), L1("DM B[2]\r B")},
         QString()},
        {"smaller while recording: stops",
         {kRecording, {"LA\r", " A[1]\r\n B[1]\r\n:", 0}},
         check,
         L1("Unable to modify array table while RC is running")},
        {"the recording check fails",
         {{"MG_RC\r", "", kFailed}},
         {L1("MG_RC\r B")},
         L1("Check recording command failed with error ") + noResponse},
        {"the list fails",
         {kNotRecording, {"LA\r", "", kFailed}},
         check,
         L1("List arrary command failed with error ") + noResponse},
        {"freeing fails",
         {kNotRecording, {"LA\r", " A[1]\r\n:", 0}, {"DA A[]\r", "", kFailed}},
         check + QStringList{L1("DA A[]\r B")},
         L1("Deallocate arrary A command failed with error ") + noResponse},
        {"dimensioning fails",
         {kNotRecording, {"LA\r", ":", 0}, {"DM A[3]\r", "", kFailed}},
         check + QStringList{L1("DM A[3]\r B")},
         L1("Dimension arrary A command failed with error ") + noResponse},
        {"dimensioning refused: the controller's reason",
         {kNotRecording,
          {"LA\r", ":", 0},
          {"DM A[3]\r", "?", 0},
          {"TC1\r", "18 Array space full\r\n:", 0}},
         check + QStringList{L1("DM A[3]\r B"), L1("TC1\r B")},
         L1("Dimension arrary A command failed with message: 18 Array space full")},
    };
    for (const Case& test : cases) {
        Script(test.answers);
        // Built anew in each round, because Prepare() may alter them.
        QStringList names{L1("A"), L1("B"), L1("C")};
        QList<QStringList> values{{L1("1"), L1("3"), L1("4")}, {L1("2"), L1("5")}, {}};
        EXPECT_EQ(Prepare(names, values), test.report) << test.what;
        EXPECT_EQ(m_controller->Sent(), test.sent) << test.what;
        // An array without values still goes to the worker.
        if (test.report.isEmpty()) {
            EXPECT_EQ(names.size(), 3) << test.what;
        }
    }
}

// Names and values end up inside command text, so a separator such as ";" must be caught before
// the first query goes out.
TEST_F(ArrayTablePreparationTest, NamesAndValuesThatCouldCarryCommandsSendNothing)
{
    struct Case {
        const char* name;
        const char* value;
        QString report;
    };
    // The name length limit lies between the last case and the fourth: 32 characters pass, 33 are
    // refused. A sign, a decimal point and a $ prefix are accepted in a value, an exponent is not.
    const std::vector<Case> cases{
        {"A;MO", "1", L1("Array name is not valid: A;MO")},
        {"A[1]", "1", L1("Array name is not valid: A[1]")},
        {"A B", "1", L1("Array name is not valid: A B")},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "1",
         L1("Array name is not valid: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456")},
        {"A", "1;2", L1("Array A value 1 is not a number: 1;2")},
        {"A", "\\", L1("Array A value 1 is not a number: \\")},
        {"A", "abc", L1("Array A value 1 is not a number: abc")},
        {"A", "1e5", L1("Array A value 1 is not a number: 1e5")},
        {"A", "-1.5", QString()},
        {"A", "$1F", QString()},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "1", QString()},
    };
    for (const Case& test : cases) {
        Script({kNotRecording, {"LA\r", ":", 0}});
        QStringList names{L1(test.name)};
        // The tested value comes second, behind a valid "0", and is reported as "value 1":
        // positions count from zero.
        QList<QStringList> values{{L1("0"), L1(test.value)}};
        EXPECT_EQ(Prepare(names, values), test.report) << test.name << " " << test.value;
        if (!test.report.isEmpty()) {
            // Not even the recording check may have been sent.
            EXPECT_TRUE(m_controller->Sent().isEmpty()) << test.name << " " << test.value;
        }
    }
}

TEST(ArrayTablePreparationFile, FilesThatNameNoArrayAreRefused)
{
    QTemporaryDir folder;
    struct Case {
        const char* what;
        QByteArray content;
        QString report;
    };
    // A header counts as empty when its fields hold only blanks or empty quotes, even if rows of
    // values follow it.
    const std::vector<Case> cases{
        {"empty", "", L1("No array data in file.")},
        {"blank header", " , ,\r\n1,2\r\n", L1("No array data in file.")},
        {"quotes only", "\"\"\n1\n", L1("No array data in file.")},
        {"one name", "A\n1\n", QString()},
    };
    for (const Case& test : cases) {
        const QString path = folder.filePath(QStringLiteral("arrays.csv"));
        QFile file(path);
        // The same path serves each case, so the previous content has to be cut off.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(test.content);
        file.close();
        QStringList names;
        QList<QStringList> values;
        EXPECT_EQ(ArrayTablePreparation::ReadFile(path, names, values), test.report) << test.what;
    }
    QStringList names;
    QList<QStringList> values;
    // Only the start of the message is compared; what follows it is left open.
    EXPECT_TRUE(ArrayTablePreparation::ReadFile(folder.filePath(QStringLiteral("absent.csv")),
                                                names, values)
                    .startsWith(L1("Unable to read array file ")));
}

}  // namespace

// The commands of a Crossover tuning run, as the tuner sends them, through the real service to
// the simulated controller (both in this process, in a private network namespace): a client and
// a transfer worker without any window. The user's program is backed up first and put back
// last; in between the tuning program computes the gains, a step is recorded into four arrays
// and read back.

#include <vector>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "support/service/ServiceFixture.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "client/transfer/CVxrCompress.h"
#include "support/suite/CoreApplicationFixture.h"
#include "tools/tuner/program/TuningProgramBuilder.h"

namespace {

using namespace tervo;

const QString kServiceHost = QStringLiteral("127.0.0.1");
constexpr int kJobLimitMs = 60000;
// Controller time the tuning program and the test move may take, with room for a busy machine.
constexpr int kProgramLimitMs = 60000;
// The test move's recording: 200 values every fourth sample (RC rate 2), about 800 ms, room
// for the step there and back however late "XQ" follows "RC".
constexpr int kRecordCount = 200;
constexpr int kRecordRate = 2;
// The user's program that the run must leave as it found it.
const QByteArray kUserProgram = "#USER\rMG \"mine\"\rJP#USER,_BGA=1\rEN\r";

// A reply that accepts one statement: the prompt alone.
constexpr const char* kAccepted = ":";

class TunerScriptTest : public simservice::EthernetServiceTest,
                        public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        simservice::EthernetServiceTest::SetUp();
        if (!ethernet) return;
        controller.Transfers().SetProgram(kUserProgram.toStdString());
        QObject::connect(&worker, &CProcCommand::FireProcessDone, &receiver, [this] { ++done; });
    }
    void TearDown() override
    {
        client.Disconnect();
        simservice::EthernetServiceTest::TearDown();
    }

    void Open()
    {
        QString text;
        ASSERT_EQ(client.Connect(kServiceHost, CLIENT_TCP_PORT, text), 0) << text.toStdString();
        ASSERT_EQ(client.OpenDevice(QString::fromLatin1(GetParam()), text), 0)
            << text.toStdString();
    }

    QByteArray Send(const QByteArray& command, int mode = CTervoClient::MODE_NORMAL)
    {
        QByteArray reply;
        EXPECT_EQ(client.SendCommand(command, reply, mode), 0) << command.constData();
        return reply;
    }
    void ExpectAccepted(const QByteArray& command)
    {
        EXPECT_EQ(Send(command), QByteArray(kAccepted)) << command.constData();
    }
    // A value reply: the number, CR LF, the prompt.
    double Value(const QByteArray& command)
    {
        static const QRegularExpression number(QStringLiteral("^ ?(-?[0-9]+(\\.[0-9]+)?)\\r\\n:$"));
        const QByteArray reply = Send(command);
        const QRegularExpressionMatch match = number.match(QString::fromLatin1(reply));
        EXPECT_TRUE(match.hasMatch()) << command.constData() << " -> " << reply.constData();
        return match.captured(1).toDouble();
    }

    bool WaitForJob()
    {
        const int target = ++started;
        return testsupport::ProcessEventsUntil([&] { return done >= target; }, kJobLimitMs);
    }
    // The download of a built program, compressed to the controller's limits as the run does.
    void Download(const QString& program, const QString& title)
    {
        const ctlsim::SimModel& model = controller.GetModel();
        CVxrCompress compressor(100, 40, 3);
        compressor.maxLines = model.MaxProgLine;
        compressor.maxColumns = model.MaxProgCol;
        ASSERT_TRUE(worker.SetCompressor(compressor));
        ASSERT_TRUE(worker.StartProgramDownload(&client, controller.GetIdentity().ModelId,
                                                model.MaxAxis, program.toLatin1(), title, false));
        ASSERT_TRUE(WaitForJob());
        ASSERT_GE(worker.ResultCode(), 0) << worker.ResultText().toStdString();
    }

    // Polls as the run's timer does until done says so or the limit passes.
    static bool PollUntil(const std::function<bool()>& poll)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kProgramLimitMs) {
            if (poll()) return true;
            testsupport::ProcessEventsFor(5);
        }
        return false;
    }

    QCoreApplication& application = testsupport::CoreApplication();
    QObject receiver;
    CTervoClient client;
    CProcCommand worker;
    int done = 0;
    int started = 0;
};

TEST_P(TunerScriptTest, CrossoverRunComputesTheGainsRecordsAStepAndRestoresTheProgram)
{
    REQUIRE_PRIVATE_NETWORK();
    Open();

    // The start: free the arrays of an earlier run, then the free array space.
    for (const char* command : {"RC0\r", "DA A_[]\r", "DA B_[]\r", "DA C_[]\r", "DA D_[]\r"})
        ExpectAccepted(command);
    EXPECT_GE(Value("MG_DM\r"), 4 * kRecordCount);

    // The backup of the user's program.
    ASSERT_TRUE(worker.StartProgramUpload(&client, QString()));
    ASSERT_TRUE(WaitForJob());
    ASSERT_GE(worker.ResultCode(), 0) << worker.ResultText().toStdString();
    const QByteArray backup = worker.UploadedData();
    ASSERT_FALSE(backup.isEmpty());

    ExpectAccepted("ST\r");
    EXPECT_EQ(Value("MG_MOA\r"), 1);  // the motor is off until the run switches it on
    ExpectAccepted("SHA\r");

    TuningProgramParameters parameters;
    parameters.Axis = QStringLiteral("A");
    parameters.SysResponse = 30 * 2 * 3.14159265;
    parameters.PulseM = 1;
    parameters.PulseD = 50;
    TunerProfileSetting profile;
    profile.RecordCount = kRecordCount;
    profile.RCRate = kRecordRate;
    ASSERT_NO_FATAL_FAILURE(Download(TuningProgramBuilder::BuildCrossover(parameters, profile),
                                     QStringLiteral("Downloading Tuning Program")));
    ExpectAccepted("REZZ=0\r");
    ExpectAccepted("XQ\r");
    double result = 0, kd = 0, kp = 0, ki = 0;
    ASSERT_TRUE(PollUntil([&] {
        result = Value("REZZ=\r");
        kd = Value("KDA=?\r");
        kp = Value("KPA=?\r");
        ki = Value("KIA=?\r");
        return result != 0 || HasFailure();
    }));
    ASSERT_EQ(result, 1);
    EXPECT_NEAR(kp, 48.0, 4.8);
    EXPECT_NEAR(kd, 563.3, 56.3);
    EXPECT_NEAR(ki, 0.815, 0.0815);
    ExpectAccepted("ST\r");
    ExpectAccepted("XQ#clean\r");

    // The test move: a step, recorded into four arrays.
    for (const char* name : {"A_", "B_", "C_", "D_"})
        ExpectAccepted(QByteArray("DM ") + name + '[' + QByteArray::number(kRecordCount) + "]\r");
    ExpectAccepted("DPA=0\r");
    ASSERT_NO_FATAL_FAILURE(Download(TuningProgramBuilder::BuildStepResponse(parameters, profile),
                                     QStringLiteral("Download Motion Program")));
    ExpectAccepted("RA A_[],B_[],C_[],D_[]\r");
    ExpectAccepted("RD _RPA,_TPA,_TEA,_TTA\r");
    ExpectAccepted("RC " + QByteArray::number(profile.RCRate) + ',' +
                   QByteArray::number(profile.RecordCount) + '\r');
    ExpectAccepted("XQ\r");
    ASSERT_TRUE(PollUntil([&] {
        const double recording = Value("RC?\r");
        Value("MG_RD\r");
        return recording == 0 || HasFailure();
    }));
    QList<QList<double>> traces;
    for (const char* command : {"QU A_[]\r", "QU B_[]\r", "QU C_[]\r", "QU D_[]\r"}) {
        const QByteArray reply = Send(command, CTervoClient::MODE_DELAY_CHECK);
        ASSERT_TRUE(reply.endsWith("\r\n:")) << command << " -> " << reply.constData();
        const QList<QByteArray> lines = reply.left(reply.size() - 3).split('\n');
        ASSERT_EQ(lines.size(), kRecordCount) << command;
        QList<double> values;
        for (const QByteArray& line : lines) {
            bool number = false;
            values << line.trimmed().toDouble(&number);
            ASSERT_TRUE(number) << command << " line " << line.constData();
        }
        traces << values;
    }
    // The arrays are one recording: the error is the reference less the position at every
    // sample. The reference changes twice: after the program's 50 ms wait (13 values; "XQ"
    // follows "RC" a round trip later, so no sooner), where the program's own "DP" and the step
    // come in one sample, and 300 ms (308 samples, 77 values) later, where it steps back by
    // exactly the amplitude. (The first change has no set size: the axis still settles from the tuning
    // program's pulse, and "DP" keeps the error.)
    for (int j = 0; j < kRecordCount; ++j)
        ASSERT_EQ(traces[2][j], traces[0][j] - traces[1][j]) << j;
    std::vector<int> changes;
    for (int j = 1; j < kRecordCount; ++j) {
        if (traces[0][j] != traces[0][j - 1]) changes.push_back(j);
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_GE(changes[0], 13);
    EXPECT_GE(changes[1] - changes[0], 76);
    EXPECT_LE(changes[1] - changes[0], 78);
    const double step = profile.StepAmp;
    EXPECT_EQ(traces[0][changes[1]] - traces[0][changes[1] - 1], -step);

    // The clean-up and the finish, then the user's program goes back.
    for (const char* command :
         {"ST\r", "RC0\r", "DA A_[]\r", "DA B_[]\r", "DA C_[]\r", "DA D_[]\r"})
        ExpectAccepted(command);
    ASSERT_TRUE(PollUntil([&] {
        ExpectAccepted("ST\r");
        return Value("MG_BGA\r") == 0 || HasFailure();
    }));
    ExpectAccepted("SHA\r");
    ExpectAccepted("XQ#clean\r");
    ASSERT_NO_FATAL_FAILURE(
        Download(QString::fromLatin1(backup), QStringLiteral("Restoring Original Program")));
    QByteArray uploaded;
    ASSERT_EQ(client.UploadProgram(uploaded), 0);
    EXPECT_EQ(uploaded, QByteArray(kUserProgram).replace('\r', '\n'));
    EXPECT_EQ(controller.Transfers().Program(), kUserProgram.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Links, TunerScriptTest,
                         testing::Values(simservice::kTcpDevice, simservice::kUdpDevice),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(
                                 info.param == std::string(simservice::kTcpDevice) ? "Tcp" : "Udp");
                         });

}  // namespace

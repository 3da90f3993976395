// The program jobs of the transfer worker against the fake service: the requests a download
// makes and their pacing, its failures, the upload and its file.

#include <QElapsedTimer>

#include "common/ResultCodes.h"
#include "TransferTestFixture.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

using namespace tervo;

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

// Builds numbered lines that all differ: Lines(2) gives "V0=0", "V1=1", each with CR LF.
QByteArray Lines(int count)
{
    QByteArray program;
    for (int i = 0; i < count; ++i)
        program += "V" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    return program;
}

class ProgramTransferTest : public TransferTestFixture
{
protected:
    // Model 0x10 is not checked for moving axes, so the tests that use this helper see no axis
    // queries between the stop and DL.
    bool StartDownload(const QByteArray& program, bool waitFlag = false)
    {
        return worker->StartProgramDownload(&client, 0x10, 4, program, L1("prog.dmc"), waitFlag);
    }
    // Keeps only the program's own lines. DL goes out in the same mode and has to be left out by
    // its text, while stop, end and clear differ by mode.
    std::vector<SeenRequest> LinesSent() const
    {
        std::vector<SeenRequest> lines;
        for (const SeenRequest& r : DataRequests())
            if (r.ioMode == 'F' && r.data != "DL\r") lines.push_back(r);
        return lines;
    }
};

TEST_F(ProgramTransferTest, DownloadSendsStopOpenLinesAndEndWithTheirHeadersAndKeepsACopy)
{
    worker->SetTempDirectory(folder.path());
    ASSERT_TRUE(StartDownload("A=1\r\n  B=2  \r\n"));
    ASSERT_TRUE(WaitForDone());

    // Each line goes out as its own request, ended by a single CR. Blanks at the end of a line are
    // cut and those at its start are kept. The lone backslash ends the download and has the
    // longest wait, 15000.
    const std::vector<SeenRequest> expected{{'H', 500, "ST\r"},
                                            {'F', 0, "DL\r"},
                                            {'F', 0, "A=1\r"},
                                            {'F', 0, "  B=2\r"},
                                            {'B', 15000, "\\"}};
    EXPECT_EQ(DataRequests(), expected);
    // The copy holds the lines as they were sent, not the text that was handed in.
    EXPECT_EQ(ReadFile(PathOf("lastDl.tmp")), QByteArray("A=1\r  B=2\r"));
    EXPECT_EQ(worker->ResultCode(), 0);
    EXPECT_EQ(worker->ResultText(), L1(":"));
    EXPECT_EQ(
        recorder.statuses,
        (QStringList{L1("Processing prog.dmc for compression"),
                     L1("Downloading prog.dmc to controller"),
                     L1("Waiting for download to complete..."),
                     L1("Download to complete with info: Operation successful(0) Reply: :")}));
    // The total counts the bytes of the update requests: 3 for DL with its CR, 4 for "A=1" and 6
    // for "  B=2".
    EXPECT_EQ(recorder.totals, (std::vector<int>{3 + 4 + 6}));
    EXPECT_EQ(recorder.bufTotals, (std::vector<int>{1000}));
}

TEST_F(ProgramTransferTest, WaitFlagPutsTenIntoTheUpdateRequests)
{
    ASSERT_TRUE(StartDownload("A=1", true));
    ASSERT_TRUE(WaitForDone());
    const std::vector<SeenRequest> requests = DataRequests();
    // Stop, DL, one line and the end make four. The line had no line end in the program and still
    // gets its CR.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1], (SeenRequest{'F', 10, "DL\r"}));
    EXPECT_EQ(requests[2], (SeenRequest{'F', 10, "A=1\r"}));
}

TEST_F(ProgramTransferTest, EmptyProgramSendsOnlyOpenAndEndWithoutACopy)
{
    ASSERT_TRUE(StartDownload(QByteArray()));
    ASSERT_TRUE(WaitForDone());
    // Even without lines the download is opened and closed, but no copy is written.
    const std::vector<SeenRequest> expected{
        {'H', 500, "ST\r"}, {'F', 0, "DL\r"}, {'B', 15000, "\\"}};
    EXPECT_EQ(DataRequests(), expected);
    EXPECT_FALSE(QFile::exists(PathOf("lastDl.tmp")));
}

TEST_F(ProgramTransferTest, LinesGoOutTwentyAheadOfTheStatuses)
{
    // Holding the statuses back makes the worker's pacing visible: it can go no further than it
    // may without an answer.
    device.HoldStatuses();
    ASSERT_TRUE(StartDownload(Lines(30)));
    // The two requests are the stop and DL.
    ASSERT_TRUE(WaitForDataRequests(2));
    testsupport::ProcessEventsFor(200);
    EXPECT_TRUE(LinesSent().empty()) << "nothing but DL before the first status";

    device.ReleaseStatuses(1);  // "1 handled": DL
    // One handled request opens the window, and the worker then runs 20 lines ahead. The program
    // has 30 lines so that the window and not the program's end stops it.
    ASSERT_TRUE(
        testsupport::ProcessEventsUntil([&] { return LinesSent().size() >= 20; }, kJobLimitMs));
    // The wait above ends as soon as 20 lines are there. This pause gives a 21st the time to
    // appear if the limit did not hold.
    testsupport::ProcessEventsFor(200);
    EXPECT_EQ(LinesSent().size(), 20u);

    device.ReleaseStatuses(-1);
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(LinesSent().size(), 30u);
    EXPECT_EQ(worker->ResultCode(), 0);
}

TEST_F(ProgramTransferTest, RefusedLineEndsWithTheFailureTerminatorAndAClear)
{
    device.RefuseRequest(3, ERR_CANCELLED);
    ASSERT_TRUE(StartDownload("A=1\rB=2\rC=3"));
    ASSERT_TRUE(WaitForDone());

    const std::vector<SeenRequest> requests = DataRequests();
    // Lines run ahead of the statuses, so how many went out before the refusal was noticed is not
    // fixed. Only the last two requests are compared, and this check keeps the index below in
    // range.
    ASSERT_GE(requests.size(), 2u);
    // A failed download ends with a terminator of its own, the backslash with two CRs, and then a
    // clear in another mode.
    EXPECT_EQ(requests[requests.size() - 2], (SeenRequest{'B', 500, "\\\r\r"}));
    EXPECT_EQ(requests.back(), (SeenRequest{'D', 500, "\r\r"}));
    EXPECT_EQ(worker->ResultCode(), ERR_CANCELLED);
    EXPECT_TRUE(worker->ResultText().startsWith(L1("Program download failed at/before line 3")))
        << worker->ResultText().toStdString();
    EXPECT_TRUE(recorder.statuses.last().startsWith(L1(
        "Download to complete with info: Read/Write cancelled by user or system(-205) Reply: ")));
}

// The controller's '?' for a refused line may reach the service only as the answer to the end
// (every line already written): the download failed, at the last line or before, and it ends as
// a failed download does, so that the controller's late answer to the end meets the clear.
TEST_F(ProgramTransferTest, RefusalAnsweringTheEndFailsTheDownloadAndClearsAfterIt)
{
    device.SetEndAnswer("?");
    ASSERT_TRUE(StartDownload("A=1\rB=2"));
    ASSERT_TRUE(WaitForDone());

    // The normal end has already gone out when the refusal is seen. The failure terminator and the
    // clear follow it, so the download is ended twice.
    const std::vector<SeenRequest> expected{
        {'H', 500, "ST\r"}, {'F', 0, "DL\r"},     {'F', 0, "A=1\r"}, {'F', 0, "B=2\r"},
        {'B', 15000, "\\"}, {'B', 500, "\\\r\r"}, {'D', 500, "\r\r"}};
    EXPECT_EQ(DataRequests(), expected);
    EXPECT_EQ(worker->ResultCode(), ERR_CANCELLED);
    const QString failed = L1(
        "Program download failed at/before line 4 due to Read/Write cancelled by user or system(-205)");
    // The '?' stays in the result text for the tools.
    EXPECT_EQ(worker->ResultText(), failed + L1("\n?"));
    EXPECT_TRUE(recorder.statuses.contains(failed));
    EXPECT_EQ(
        recorder.statuses.last(),
        L1("Download to complete with info: Read/Write cancelled by user or system(-205) Reply: ") +
            failed + L1("\n?"));
}

TEST_F(ProgramTransferTest, LostLastStatusEndsWithNoReplyInTimeWithinTheBound)
{
    // The missing statuses never come, so only a time limit can end the job. The short limits make
    // that happen quickly.
    CProcCommand::SetTimeLimitsForTesting(300, 300);
    device.LoseStatusesFrom(3);
    ASSERT_TRUE(StartDownload("A=1\rB=2"));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(worker->ResultCode(), -596);
    EXPECT_TRUE(
        recorder.statuses.contains(L1("Io status event timed out during program download")));
    // The clear is the last request after a timeout too, so the controller is not left in the
    // middle of a download.
    EXPECT_EQ(DataRequests().back(), (SeenRequest{'D', 500, "\r\r"}));
}

TEST_F(ProgramTransferTest, MissingAnswerToTheEndIsBounded)
{
    CProcCommand::SetTimeLimitsForTesting(0, 300);
    device.MuteEndAnswer();
    ASSERT_TRUE(StartDownload("A=1"));
    ASSERT_TRUE(WaitForDone());
    // The code is the same as for a lost status; the status text tells which wait ran out.
    EXPECT_EQ(worker->ResultCode(), -596);
    EXPECT_TRUE(recorder.statuses.contains(
        L1("Timed out waiting for the controller's answer to the end of download")));
}

TEST_F(ProgramTransferTest, DestroyingTheWorkerMidJobEndsTheDownloadWithoutADeadlock)
{
    device.HoldStatuses();
    ASSERT_TRUE(StartDownload(Lines(5)));
    ASSERT_TRUE(WaitForDataRequests(2));
    // The worker is destroyed while it waits for the status of DL. Its destructor has to wake that
    // wait and let the job finish its closing steps.
    worker.reset();
    // Read straight after the destruction without any waiting, so terminator and clear must have
    // gone out before the destructor returned. No program line stands between them and DL.
    const std::vector<SeenRequest> requests = DataRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2], (SeenRequest{'B', 500, "\\\r\r"}));
    EXPECT_EQ(requests[3], (SeenRequest{'D', 500, "\r\r"}));
}

TEST_F(ProgramTransferTest, OtherThreadsAreRefusedWhileTheDownloadHoldsUpdateMode)
{
    device.HoldStatuses();
    ASSERT_TRUE(StartDownload(Lines(5)));
    ASSERT_TRUE(WaitForDataRequests(2));
    quint8 mode = 0;
    QByteArray reply;
    // The call comes from the test's thread while the worker's thread holds update mode, so the
    // channel refuses it. The same call succeeds below once the job is done.
    EXPECT_EQ(
        client.Channel().Transact(CMD_DATA, TYPE_NONE, IO_NORMAL, "TP\r", mode, reply, 500, 0),
        ERR_IO_LOCKED);
    device.ReleaseStatuses(-1);
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(
        client.Channel().Transact(CMD_DATA, TYPE_NONE, IO_NORMAL, "TP\r", mode, reply, 500, 0), 0);
}

TEST_F(ProgramTransferTest, AnotherThreadsCommandIsRefusedAtOnceWhileTheDownloadHoldsUpdateMode)
{
    // Were the refusal retried like the service's busy answer, the call would pause this long
    // before each further attempt.
    constexpr int kRetryDelayMs = 3000;
    // The delay is made long enough that a single retry would show clearly in the measured time.
    CTervoClient::SetBusyRetryDelayForTesting(kRetryDelayMs);
    device.HoldStatuses();
    ASSERT_TRUE(StartDownload(Lines(5)));
    ASSERT_TRUE(WaitForDataRequests(2));
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    EXPECT_EQ(client.SendCommand("TP\r", reply), ERR_IO_LOCKED);
    EXPECT_LT(timer.elapsed(), kRetryDelayMs);
    device.ReleaseStatuses(-1);
    ASSERT_TRUE(WaitForDone());
    // A refused command must not have reached the service at all, neither at once nor after the
    // download.
    for (const SeenRequest& request : DataRequests())
        EXPECT_NE(request.data, QByteArray("TP\r"));
}

TEST_F(ProgramTransferTest, FailedCompressionSendsNothingAndCollectsTheMessages)
{
    // The program breaks these limits twice and gives two messages; its second line alone is 11
    // characters long.
    CVxrCompress limits(1, 10, 2);
    ASSERT_TRUE(worker->SetCompressor(limits));
    ASSERT_TRUE(StartDownload("A=1\rB=123456789"));
    ASSERT_TRUE(WaitForDone());
    // The stop goes out before the compression runs, so it is the one request seen. DL is not sent
    // when compression fails.
    EXPECT_EQ(DataRequests(), (std::vector<SeenRequest>{{'H', 500, "ST\r"}}));
    EXPECT_EQ(worker->ResultCode(), -620);
    EXPECT_EQ(recorder.statuses.last(), L1("Program download stopped due to failed compression."));
    ASSERT_EQ(recorder.compression.size(), 2u);
    EXPECT_EQ(worker->ResultText(),
              recorder.compression[0].second + QLatin1Char('\n') + recorder.compression[1].second);
}

TEST_F(ProgramTransferTest, StartersRefuseWithoutClientAndDuringAJob)
{
    EXPECT_FALSE(worker->StartProgramDownload(nullptr, 0, 1, "A=1", L1("x"), false));
    EXPECT_FALSE(worker->StartProgramUpload(nullptr, QString()));
    // Held statuses keep the first job running, so the refusals below come from the busy worker
    // and not from bad arguments.
    device.HoldStatuses();
    ASSERT_TRUE(StartDownload(Lines(3)));
    ASSERT_TRUE(WaitForDataRequests(2));
    EXPECT_FALSE(worker->StartProgramUpload(&client, QString()));
    EXPECT_FALSE(worker->StartArrayDownload(&client, {L1("A")}, {{L1("1")}}));
    EXPECT_FALSE(worker->SetCompressor(CVxrCompress(5, 5, 0)));
    device.ReleaseStatuses(-1);
    ASSERT_TRUE(WaitForDone());
    // The refused starters must not report an end of their own; only the one real job does.
    EXPECT_EQ(recorder.done, 1);
}

TEST_F(ProgramTransferTest, StopRefusedByTheControllerRefusesTheDownload)
{
    device.SetCommandAnswer("ST\r", "?");
    // The stop is sent by the starter itself, so its refusal shows in the return value and no job
    // begins. The result code stays 0, and the reason is found only in the text.
    EXPECT_FALSE(StartDownload("A=1"));
    EXPECT_EQ(worker->ResultCode(), 0);
    EXPECT_TRUE(worker->ResultText().startsWith(L1("Unable to stop program: ")))
        << worker->ResultText().toStdString();
    EXPECT_EQ(CountData(), 1u);
}

TEST_F(ProgramTransferTest, MovingAxisRefusesTheDownloadOnTheModelThatChecks)
{
    // The axes are asked one after another: 0.0000 lets axis A pass and 1.0000 reports axis B as
    // moving. The axis count of 2 passed below ends the queries at B.
    device.SetCommandAnswer("MG_BGA\r", " 0.0000\r\n:");
    device.SetCommandAnswer("MG_BGB\r", " 1.0000\r\n:");
    EXPECT_FALSE(worker->StartProgramDownload(&client, 0x24, 2, "A=1", L1("x"), false));
    EXPECT_EQ(worker->ResultCode(), -610);
    EXPECT_EQ(worker->ResultText(), L1("Download not valid while Axis B is still moving"));
    // The stop comes before the queries, and after the moving axis nothing more is sent.
    EXPECT_EQ(DataRequests(),
              (std::vector<SeenRequest>{
                  {'H', 500, "ST\r"}, {'B', 500, "MG_BGA\r"}, {'B', 500, "MG_BGB\r"}}));

    // The same answers are still set, but this model is not asked for them, so the download
    // starts.
    ASSERT_TRUE(worker->StartProgramDownload(&client, 0x23, 2, "A=1", L1("x"), false));
    ASSERT_TRUE(WaitForDone());
}

TEST_F(ProgramTransferTest, DownloadFromFileCutsLinesAtNul)
{
    const QString path = PathOf("prog.dmc");
    // The explicit lengths, 8 and 12, keep the NUL byte in the file.
    WriteFile(path, QByteArray("A=1\r\nB=2", 8) + QByteArray("\0junk\r\nC=3\r\n", 12));
    ASSERT_TRUE(worker->StartProgramDownloadFile(&client, 0, 1, path, false));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(recorder.statuses.first(), L1("Processing prog.dmc for compression"));
    const std::vector<SeenRequest> lines = LinesSent();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].data, QByteArray("A=1\r"));
    // Everything from the NUL to the end of its line is lost, the line end included. The next line
    // therefore joins on, and "B=2" and "C=3" go out as one request.
    EXPECT_EQ(lines[1].data, QByteArray("B=2C=3\r"));
    EXPECT_FALSE(worker->StartProgramDownloadFile(&client, 0, 1, PathOf("missing.dmc"), false));
}

TEST_F(ProgramTransferTest, UploadWritesTheProgramWithCrLf)
{
    // The answer arrives in two pieces. The 0x1A and the prompt after it close the program and
    // must not end up in the file.
    device.SetDelayAnswer("UL\r", {"A=1\r\n  B=2\r\n", "\x1a:"});
    const QString path = PathOf("up.dmc");
    ASSERT_TRUE(worker->StartProgramUpload(&client, path));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(DataRequests(), (std::vector<SeenRequest>{{'D', 500, "UL\r"}}));
    EXPECT_EQ(ReadFile(path), QByteArray("A=1\r\n  B=2\r\n"));
    // The total and the progress count the same bytes: those written, CR LF as two.
    EXPECT_EQ(recorder.totals, (std::vector<int>{0, 12}));
    ASSERT_FALSE(recorder.sent.empty());
    // Twelve bytes are 5 for "A=1" and 7 for "  B=2", each with its CR LF. The first total is 0
    // because the size is not known before the answer is in.
    EXPECT_EQ(recorder.sent.back(), 12);
    EXPECT_EQ(worker->ResultCode(), 0);
    EXPECT_TRUE(worker->ResultText().isEmpty());
    // The text kept in memory has plain LF line ends, unlike the file.
    EXPECT_EQ(worker->UploadedData(), QByteArray("A=1\n  B=2\n"));
    EXPECT_EQ(recorder.statuses, (QStringList{L1("Uploading to ") + path, L1("Saving program file"),
                                              L1("Program uploaded")}));
}

TEST_F(ProgramTransferTest, UploadWithoutFileNameLeavesTheTextInTheResult)
{
    device.SetDelayAnswer("UL\r", {"A=1\r\n\r\n\x1a:"});
    ASSERT_TRUE(worker->StartProgramUpload(&client, QString()));
    ASSERT_TRUE(WaitForDone());
    // Without a file the program becomes the result text, which stays empty when a file is
    // written. The blank line at its end is dropped.
    EXPECT_EQ(worker->ResultText(), L1("A=1\n"));
}

TEST_F(ProgramTransferTest, UploadFailures)
{
    device.SetDelayAnswer("UL\r", {"?"});
    ASSERT_TRUE(worker->StartProgramUpload(&client, PathOf("refused.dmc")));
    ASSERT_TRUE(WaitForDone());
    EXPECT_LT(worker->ResultCode(), 0);
    EXPECT_TRUE(recorder.statuses.last().startsWith(L1("Program upload failed due to ")));
    // A refused upload must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(PathOf("refused.dmc")));

    device.SetDelayAnswer("UL\r", {"A=1\r\n\x1a:"});
    const QString unwritable = PathOf("no/such/folder/up.dmc");
    // The starter does not check the path, so the job runs and the failure shows only when the
    // file is written.
    ASSERT_TRUE(worker->StartProgramUpload(&client, unwritable));
    // The recorder counts ends over the whole test, so the second job is awaited as number two.
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(worker->ResultCode(), -599);
    EXPECT_EQ(recorder.statuses.last(), L1("Failed to write program file ") + unwritable);
}

TEST_F(ProgramTransferTest, RunWithoutAJobIsNotSupported)
{
    // Starting the thread directly skips the starters, so no job is set. The run still has to
    // report its end, with an error as its result.
    worker->start();
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(worker->ResultCode(), -10);
    EXPECT_EQ(worker->ResultText(), L1("Command not supported"));
}

}  // namespace

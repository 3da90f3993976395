// The array jobs of the transfer worker against the fake service.

#include "common/ResultCodes.h"
#include "TransferTestFixture.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

using namespace tervo;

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

class ArrayTransferTest : public TransferTestFixture
{};

TEST_F(ArrayTransferTest, DownloadOpensStreamsAndClosesEachArray)
{
    // The third array has neither name nor values and is skipped without a request. An empty name
    // that does have values is refused instead, as a later test shows.
    ASSERT_TRUE(worker->StartArrayDownload(&client, {L1("A"), L1("B"), QString()},
                                           {{L1("1"), L1("-2.5"), L1("$1F")}, {L1("4")}, {}}));
    ASSERT_TRUE(WaitForDone());
    // Each array is opened by its QD line, filled with its joined values and closed by a
    // backslash. The close is the request that carries the long 15000 limit, and B is not opened
    // until A has been closed.
    const std::vector<SeenRequest> expected{{'F', 0, "QD A[]\r"}, {'F', 0, "1,-2.5,$1F"},
                                            {'B', 15000, "\\"},   {'F', 0, "QD B[]\r"},
                                            {'F', 0, "4"},        {'B', 15000, "\\"}};
    EXPECT_EQ(DataRequests(), expected);
    EXPECT_EQ(worker->ResultCode(), 0);
    // The final line reports the whole job and so comes once, while the download and waiting lines
    // are repeated for each array.
    EXPECT_EQ(recorder.statuses,
              (QStringList{L1("Downloading array(s) to controller"),
                           L1("Downloading array A to controller"),
                           L1("Waiting for download to complete..."),
                           L1("Downloading array B to controller"),
                           L1("Waiting for download to complete..."),
                           L1("Download to complete with info: Operation successful(0) Reply: ")}));
}

TEST_F(ArrayTransferTest, HundredValuesGoOutAsThreeChunks)
{
    ASSERT_TRUE(worker->StartArrayDownload(&client, {L1("BIG")}, {Values(100, "123456.78")}));
    ASSERT_TRUE(WaitForDone());
    const std::vector<SeenRequest> requests = DataRequests();
    // Five requests are the open, three chunks and the close. The count is asserted because the
    // lines below index into the list.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].data.size(), 440);
    EXPECT_EQ(requests[2].data.size(), 440);
    EXPECT_EQ(requests[3].data.size(), 119);
    // The total counts chunks alone; the open and the close are not part of it.
    EXPECT_EQ(recorder.totals, (std::vector<int>{3}));
}

TEST_F(ArrayTransferTest, EmptyArrayIsOpenedAndClosed)
{
    // A named array without values still gets its open and close, with no data request in between.
    ASSERT_TRUE(worker->StartArrayDownload(&client, {L1("X")}, {{}}));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(DataRequests(), (std::vector<SeenRequest>{{'F', 0, "QD X[]\r"}, {'B', 15000, "\\"}}));
}

TEST_F(ArrayTransferTest, NamesAndValuesThatAreNoIdentifiersOrNumbersAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        QStringList names;
        QList<QStringList> values;
        QString reason;
    };
    // Each case has one bad item, in places that show the whole input is checked: a name, an empty
    // name behind a good array, and a value behind a good one. Values are numbered from 0 in the
    // reason, so "2;MO" is value 1.
    const std::vector<Case> cases{
        {{L1("A;MO")}, {{L1("1")}}, L1("Array name is not valid: A;MO")},
        {{L1("A"), QString()}, {{L1("1")}, {L1("2")}}, L1("Array name is not valid: ")},
        {{L1("A")}, {{L1("1"), L1("2;MO")}}, L1("Array A value 1 is not a number: 2;MO")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the comparison below sees the reports of this start
        // alone.
        recorder.statuses.clear();
        EXPECT_FALSE(worker->StartArrayDownload(&client, c.names, c.values));
        EXPECT_EQ(worker->ResultCode(), ERR_INVALID_ARGUMENT);
        EXPECT_EQ(worker->ResultText(), c.reason);
        // Runs the event loop briefly, so that a report still waiting in the queue reaches the
        // recorder before it is compared.
        testsupport::ProcessEventsFor(10);
        EXPECT_EQ(recorder.statuses, QStringList{c.reason});
    }
    // Counted after all the cases: even those that begin with a valid array must not have sent its
    // open.
    EXPECT_EQ(CountData(), 0u);
}

TEST_F(ArrayTransferTest, FailedOpenEndsTheJobWithoutClose)
{
    // Request 1 is the open of A. As the array was not opened there is nothing to close, and B is
    // not tried.
    device.RefuseRequest(1, ERR_CANCELLED);
    ASSERT_TRUE(worker->StartArrayDownload(&client, {L1("A"), L1("B")}, {{L1("1")}, {L1("2")}}));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(DataRequests(), (std::vector<SeenRequest>{{'F', 0, "QD A[]\r"}}));
    EXPECT_EQ(worker->ResultCode(), ERR_CANCELLED);
    EXPECT_EQ(worker->ResultText(),
              L1("Array A download failed due to Read/Write cancelled by user or system(-205)"));
}

TEST_F(ArrayTransferTest, FailedChunkClosesTheArrayWithABackslashAndStops)
{
    // Request 2 is the first chunk of A, so the array is already open and must be closed before
    // the job ends. This close has a limit of 500 instead of the 15000 used after a complete
    // download.
    device.RefuseRequest(2, ERR_CANCELLED);
    ASSERT_TRUE(worker->StartArrayDownload(&client, {L1("A"), L1("B")}, {{L1("1")}, {L1("2")}}));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(DataRequests(),
              (std::vector<SeenRequest>{{'F', 0, "QD A[]\r"}, {'F', 0, "1"}, {'B', 500, "\\"}}));
    EXPECT_EQ(worker->ResultCode(), ERR_CANCELLED);
    EXPECT_TRUE(worker->ResultText().startsWith(L1("Array download failed due to ")));
}

TEST_F(ArrayTransferTest, RefusedCloseIsAFailureAndStopsTheJob)
{
    // The data itself is accepted and only the closing backslash is answered with "?". The three
    // requests are A's open, chunk and close; B is not started.
    device.SetEndAnswer("?");
    ASSERT_TRUE(worker->StartArrayDownload(&client, {L1("A"), L1("B")}, {{L1("1")}, {L1("2")}}));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(CountData(), 3u);
    EXPECT_EQ(worker->ResultCode(), ERR_CANCELLED);
    EXPECT_EQ(worker->ResultText(), L1("Data: ?"));
}

TEST_F(ArrayTransferTest, UploadWritesTheTable)
{
    device.SetCommandAnswer("LA\r", " POS[3]\r\n SPD[1]\r\n:");
    // The values arrive in two parts that are split after a comma, so the upload has to join them
    // before it separates the values. The blanks and the closing prompt must not reach the file.
    device.SetDelayAnswer("QU POS[],0,,1\r", {" 1.0000, 2.0000,", " 3.0000\r\n:"});
    device.SetDelayAnswer("QU SPD[],0,,1\r", {" 7.5000\r\n:"});
    const QString path = PathOf("arrays.csv");
    ASSERT_TRUE(worker->StartArrayUpload(&client, path));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(ReadFile(path), QByteArray("POS,SPD\r\n1.0000,7.5000\r\n2.0000,\r\n3.0000,\r\n"));
    EXPECT_EQ(worker->ResultCode(), 0);
    // The total is the sum of the listed sizes, 3 + 1, not the number of arrays.
    EXPECT_EQ(recorder.totals, (std::vector<int>{4}));
    EXPECT_EQ(recorder.statuses,
              (QStringList{L1("Retrieving array list"), L1("Getting array data: POS"),
                           L1("Getting array data: SPD"), L1("Saving array file"),
                           L1("Array uploaded")}));
}

TEST_F(ArrayTransferTest, UploadFailuresWriteNoFile)
{
    // Three jobs run on the same worker, and the number given to WaitForDone is the count of jobs
    // finished so far, hence 2 and 3 further down.
    const QString path = PathOf("arrays.csv");
    device.SetCommandAnswer("LA\r", ":");
    ASSERT_TRUE(worker->StartArrayUpload(&client, path));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(recorder.statuses.last(), L1("No array data in device."));

    device.SetCommandAnswer("LA\r", "A[2]\r\n:");
    device.SetDelayAnswer("QU A[],0,,1\r", {"?"});
    ASSERT_TRUE(worker->StartArrayUpload(&client, path));
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_TRUE(recorder.statuses.last().startsWith(L1("Failed to retrieve array data due to ")));
    EXPECT_LT(worker->ResultCode(), 0);
    // Looked at after two failed jobs, so it covers both the empty list and the refused data.
    EXPECT_FALSE(QFile::exists(path));

    // The device now answers properly, which leaves the missing folder as the one cause of
    // failure.
    device.SetDelayAnswer("QU A[],0,,1\r", {"1.0000,2.0000\r\n:"});
    const QString unwritable = PathOf("no/such/folder/arrays.csv");
    ASSERT_TRUE(worker->StartArrayUpload(&client, unwritable));
    ASSERT_TRUE(WaitForDone(3));
    EXPECT_EQ(worker->ResultCode(), -599);
    EXPECT_EQ(recorder.statuses.last(), L1("Failed to write array file ") + unwritable);
    // An empty path is refused at the start, so there is no fourth job to wait for.
    EXPECT_FALSE(worker->StartArrayUpload(&client, QString()));
}

}  // namespace

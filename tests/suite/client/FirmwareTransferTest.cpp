// The firmware job of the transfer worker against the fake service.

#include "common/FirmwareImage.h"
#include "common/ResultCodes.h"
#include "TransferTestFixture.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

using namespace tervo;

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

// totalSize includes the header, so Image(1000) makes a file of exactly 1000 bytes; it must not be
// smaller than kFirmwareHeaderSize, or the unsigned subtraction wraps around. The payload counts
// upwards, so a block taken from a wrong offset usually shows as different bytes.
QByteArray Image(int totalSize)
{
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(totalSize) - kFirmwareHeaderSize);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::uint8_t> image = BuildFirmwareImage(0x24, "2.1", payload);
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
}

class FirmwareTransferTest : public TransferTestFixture
{
protected:
    QString WriteImage(const QByteArray& bytes)
    {
        const QString path = PathOf("image.bin");
        WriteFile(path, bytes);
        return path;
    }
    // The closing request carries no data, so it appears as a 0 at the end of the list.
    std::vector<int> BlockSizes() const
    {
        std::vector<int> sizes;
        for (const SeenRequest& r : DataRequests())
            sizes.push_back(r.data.size());
        return sizes;
    }
};

TEST_F(FirmwareTransferTest, ThousandBytesGoOutAsThreeBlocksThenTheClosingRequest)
{
    const QByteArray image = Image(1000);
    ASSERT_TRUE(worker->StartFirmwareDownload(&client, WriteImage(image), false));
    ASSERT_TRUE(WaitForDone());
    // 1000 bytes split into 450, 450 and 100. The closing request has another mode and its own
    // wait, and is sent with empty data.
    const std::vector<SeenRequest> expected{{'G', 0, image.left(450)},
                                            {'G', 0, image.mid(450, 450)},
                                            {'G', 0, image.mid(900)},
                                            {'B', 500, QByteArray()}};
    EXPECT_EQ(DataRequests(), expected);
    EXPECT_EQ(recorder.totals, (std::vector<int>{1000}));
    EXPECT_EQ(worker->ResultCode(), 0);
    EXPECT_EQ(recorder.statuses.last(), L1("Firmware downloaded successfully"));
}

TEST_F(FirmwareTransferTest, ImageOfOneBlockIsTheSetUpAlone)
{
    // 450 bytes fill one block exactly, so no empty second block may follow, only the closing
    // request. The wait flag is on, which puts 10 into the block's wait.
    ASSERT_TRUE(worker->StartFirmwareDownload(&client, WriteImage(Image(450)), true));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(BlockSizes(), (std::vector<int>{450, 0}));
    EXPECT_EQ(DataRequests().front().wait, 10);
    EXPECT_EQ(worker->ResultCode(), 0);
}

TEST_F(FirmwareTransferTest, StatusErrorAtNineHundredBytesStillSendsTheClosingRequest)
{
    // The third request is the block at offset 900, after two of 450 bytes. By the time its error
    // is known no data is left, yet the closing request still has to go out.
    device.RefuseRequest(3, ERR_CANCELLED);
    ASSERT_TRUE(worker->StartFirmwareDownload(&client, WriteImage(Image(1000)), false));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(BlockSizes(), (std::vector<int>{450, 450, 100, 0}));
    EXPECT_EQ(worker->ResultCode(), ERR_CANCELLED);
    const QString failure = L1(
        "Firmware download failed at/before offset 900 due to Read/Write cancelled by user or system(-205)");
    EXPECT_EQ(worker->ResultText(), failure + QLatin1Char('\n'));
    EXPECT_TRUE(recorder.statuses.contains(failure));
    EXPECT_EQ(recorder.statuses.last(),
              L1("Download failed: Read/Write cancelled by user or system (-205)"));
}

TEST_F(FirmwareTransferTest, ImageRefusedByTheControllerIsNoSuccess)
{
    // The session ends after a good image as well, so the lost session alone proves nothing. The
    // "?" in the closing answer must make this a failure.
    device.SetEndAnswer("?");
    device.EndSessionAfterFirmware(true);
    ASSERT_TRUE(worker->StartFirmwareDownload(&client, WriteImage(Image(600)), false));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(worker->ResultCode(), ERR_CANCELLED);
    EXPECT_TRUE(recorder.statuses.last().startsWith(L1("Download failed: ")));
}

TEST_F(FirmwareTransferTest, AcceptedImageEndsTheSessionAfterItsAnswer)
{
    device.EndSessionAfterFirmware(true);
    ASSERT_TRUE(worker->StartFirmwareDownload(&client, WriteImage(Image(600)), false));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(worker->ResultCode(), 0);
    // The session ending after the answer must leave no error text behind.
    EXPECT_TRUE(worker->ResultText().isEmpty()) << worker->ResultText().toStdString();
    EXPECT_EQ(recorder.statuses.last(), L1("Firmware downloaded successfully"));
}

TEST_F(FirmwareTransferTest, TextImageCountsUpToItsLastLineEndAndIsSentWhole)
{
    const std::vector<std::uint8_t> image =
        BuildFirmwareImage(0x24, "2.1", std::vector<std::uint8_t>(40, 7));
    const std::string hex = FirmwareImageToHex(image);
    // The two 0x1A bytes stand after the last line end. They are missing from the reported total,
    // which is hex.size(), but they are sent with the rest.
    const QByteArray file = QByteArray::fromStdString(hex) + QByteArray("\x1a\x1a", 2);
    ASSERT_TRUE(worker->StartFirmwareDownload(&client, WriteImage(file), false));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(recorder.totals, (std::vector<int>{static_cast<int>(hex.size())}));
    QByteArray sent;
    for (const SeenRequest& r : DataRequests())
        sent += r.data;
    EXPECT_EQ(sent, file);
}

TEST_F(FirmwareTransferTest, TheCheckedBytesAreSentThoughTheFileIsReplacedMeanwhile)
{
    const QByteArray checked = Image(1000);
    const QString path = WriteImage(checked);
    // The file changes after the check, as the starter reports the total.
    QObject::connect(
        worker.get(), &CProcCommand::FireSetTotalSize, &recorder,
        [&] { WriteFile(path, QByteArray(1000, 'X')); }, Qt::DirectConnection);
    // The lambda runs inside this call, because a direct connection calls it during the signal
    // itself. The file on disk is therefore already different when the starter returns.
    ASSERT_TRUE(worker->StartFirmwareDownload(&client, path, false));
    ASSERT_TRUE(WaitForDone());
    // Proves that the replacement took place; without it the comparison below could pass for the
    // wrong reason.
    ASSERT_EQ(ReadFile(path), QByteArray(1000, 'X'));
    QByteArray sent;
    for (const SeenRequest& r : DataRequests())
        sent += r.data;
    EXPECT_EQ(sent, checked);
    EXPECT_EQ(worker->ResultCode(), 0);
}

TEST_F(FirmwareTransferTest, InvalidFilesAreRefusedBeforeAnythingIsSent)
{
    QByteArray badCrc = Image(600);
    // An XOR with a non-zero mask always changes the byte, so the stored CRC cannot match any
    // more.
    badCrc[100] = static_cast<char>(badCrc[100] ^ 0x55);
    const std::string hex =
        FirmwareImageToHex(BuildFirmwareImage(1, "1", std::vector<std::uint8_t>(4, 1)));
    struct Case {
        QByteArray file;
        QString status;
        TervoError code;
    };
    // The first file is refused with result code 0, so only the return value and the status tell.
    // The third loses its last 13 characters, which are the end record of 11 characters and its CR
    // LF. The fourth is a complete record that merely lacks its line end.
    const std::vector<Case> cases{
        {QByteArray("\0TVFW", 5), L1("No firmware in file"), 0},
        {badCrc, L1("Firmware file is not a valid image: bad CRC"), ERR_INVALID_ARGUMENT},
        {QByteArray::fromStdString(hex.substr(0, hex.size() - 13)),
         L1("Firmware file is not a valid image: missing end record"), ERR_INVALID_ARGUMENT},
        {QByteArray(":0400000001010101F8"),
         L1("Firmware file is not a valid image: no CR LF line end"), ERR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the comparison with a list of one also catches an extra
        // status.
        recorder.statuses.clear();
        EXPECT_FALSE(worker->StartFirmwareDownload(&client, WriteImage(c.file), false));
        // Gives queued statuses time to reach the recorder before they are compared.
        testsupport::ProcessEventsFor(10);
        EXPECT_EQ(recorder.statuses, QStringList{c.status});
        EXPECT_EQ(worker->ResultCode(), c.code);
    }
    EXPECT_FALSE(worker->StartFirmwareDownload(&client, PathOf("missing.bin"), false));
    EXPECT_FALSE(worker->StartFirmwareDownload(&client, QString(), false));
    // Checked once after all the refusals, since the count covers every case above.
    EXPECT_EQ(CountData(), 0u);
    EXPECT_TRUE(recorder.totals.empty());
}

}  // namespace

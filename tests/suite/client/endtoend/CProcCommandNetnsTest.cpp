// The transfer worker end to end: the real service in this process, the simulated controller on
// Ethernet (TCP and UDP, on 127.0.0.2) or on a serial line (a pseudo-terminal), each case in a
// private network namespace.

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/service/SerialLinkFixture.h"
#include "support/service/ServiceFixture.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/ArrayTable.h"
#include "client/transfer/CProcCommand.h"
#include "common/FirmwareImage.h"
#include "common/ResultCodes.h"
#include "common/TervoProtocol.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

using namespace tervo;

const QString kServiceHost = QStringLiteral("127.0.0.1");
constexpr int kJobLimitMs = 60000;
// The controller reboots into a new image within a few seconds.
constexpr int kReconnectLimitMs = 15000;
// With this pause, at most about 30 attempts fit into the 15 seconds.
constexpr int kReconnectPauseMs = 500;

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

// One connection page's client and worker, attached to the simulated controller.
class TransferPage
{
public:
    // The page keeps the device text but doesn't connect; Open does that. The lambdas are tied to
    // m_receiver, so they run in the thread that created the page.
    explicit TransferPage(const std::string& device) : m_device(QString::fromStdString(device))
    {
        QObject::connect(&worker, &CProcCommand::FireUpdateStatus, &m_receiver,
                         [this](QString text) { statuses << text; });
        QObject::connect(&worker, &CProcCommand::FireProcessDone, &m_receiver, [this] { ++done; });
    }
    // The body runs before the members are destroyed, so the client disconnects while the worker
    // still exists.
    ~TransferPage() { client.Disconnect(); }

    // Two steps: reach the service, then have it open the device. The first error is returned, and
    // 0 means both worked. After a failed second step the client is still connected to the
    // service, so a caller that tries again has to disconnect first.
    TervoError Open()
    {
        QString reply;
        const TervoError connected = client.Connect(kServiceHost, CLIENT_TCP_PORT, reply);
        if (connected != 0) return connected;
        return client.OpenDevice(m_device, reply);
    }
    // Has to be called once for each started job. The third call waits until done is 3, so a job
    // that finished before the wait began is still counted, and the end of an earlier job isn't
    // taken for this one.
    bool WaitForDone()
    {
        const int target = ++m_started;
        return testsupport::ProcessEventsUntil([&] { return done >= target; }, kJobLimitMs);
    }
    // If the worker refuses to start, the wait is skipped and m_started stays as it was, keeping
    // both counters in step. True means that the job ended, not that it succeeded; ResultCode
    // tells that.
    bool Download(const QByteArray& program)
    {
        return worker.StartProgramDownload(&client, 0, 4, program, L1("test.dmc"), false) &&
               WaitForDone();
    }
    bool Upload(const QString& path)
    {
        return worker.StartProgramUpload(&client, path) && WaitForDone();
    }

    // The first member, so the Qt application exists before the client and the worker are built.
    QCoreApplication& application = testsupport::CoreApplication();
    // Declared before the worker and therefore destroyed after it, as the worker is handed a
    // pointer to this client.
    CTervoClient client;
    CProcCommand worker;
    QStringList statuses;
    int done = 0;

private:
    QString m_device;
    // Declared after statuses and done, so it is destroyed before them and its connections end
    // while the lambdas' targets are still there.
    QObject m_receiver;
    int m_started = 0;
};

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A program that fits, as the compressor gives it back: trailing blanks and REM lines go.
const QByteArray kProgram = "#START\r\nREM set up\r\n  SP 1000  \r\nMG \"hello\"\r\nEN\r\n";
// Of "  SP 1000  " the two leading blanks stay and the two trailing ones go; the REM line
// disappears together with its line end.
const QByteArray kProgramUploaded = "#START\r\n  SP 1000\r\nMG \"hello\"\r\nEN\r\n";

// The upload is compared with the compressed text and not with kProgram, since the controller only
// holds what the download sent it.
void DownloadAndUploadBack(TransferPage& page, const QString& folder)
{
    ASSERT_TRUE(page.Download(kProgram));
    EXPECT_EQ(page.worker.ResultCode(), 0) << page.worker.ResultText().toStdString();
    const QString path = folder + L1("/uploaded.dmc");
    ASSERT_TRUE(page.Upload(path));
    EXPECT_EQ(page.worker.ResultCode(), 0);
    EXPECT_EQ(ReadFile(path), kProgramUploaded);
}

// A program whose last line ends in '?' (a query) is uploaded like any other: only a '?' alone
// is the controller's refusal.
void ProgramEndingInAQueryIsUploaded(TransferPage& page, ctlsim::Controller& controller,
                                     const QString& folder)
{
    // The program is put straight into the simulated controller, so the upload is tested without a
    // download or its compressor. Its lines end in CR and come back in the file with CR LF.
    controller.Transfers().SetProgram("#A\rSP 1000\rSP ?\r");
    const QString path = folder + L1("/query.dmc");
    ASSERT_TRUE(page.Upload(path));
    EXPECT_EQ(page.worker.ResultCode(), 0) << page.statuses.join(L1(" | ")).toStdString();
    EXPECT_EQ(ReadFile(path), QByteArray("#A\r\nSP 1000\r\nSP ?\r\n"));
}

// The last line, the fourth request ("DL" is the first), carries the refused text. The controller
// answers it with '?' at once; the service sees that answer with the line's own step (its status
// fails: line 4) or, when the line was already written, as the answer to the end of the download,
// the next request (line 5). Either way the download fails, the old program stays, and no late
// answer of the download reaches the next command.
void RefusedLineKeepsTheOldProgram(TransferPage& page, ctlsim::Controller& controller)
{
    controller.Transfers().SetProgram("OLD=1\r");
    // Copying the current behaviour and changing one member keeps the other settings of the
    // simulation.
    ctlsim::SimBehaviour refusing = controller.GetBehaviour();
    refusing.RefusedProgramText = "XQ";
    controller.SetBehaviour(refusing);
    // True although the download fails: the job was started and reported its end. The failure is
    // in the result code checked next.
    ASSERT_TRUE(page.Download("A=1\rB=2\rMG \"XQ\"\r"));
    EXPECT_EQ(page.worker.ResultCode(), ERR_CANCELLED);
    const QString text = page.worker.ResultText();
    // The pattern is anchored at the start and captures the line number, so a different message
    // fails at the assertion before the number is converted.
    const QRegularExpression failedAt(L1("^Program download failed at/before line (\\d+) "));
    const QRegularExpressionMatch failed = failedAt.match(text);
    ASSERT_TRUE(failed.hasMatch()) << text.toStdString();
    const int line = failed.captured(1).toInt();
    EXPECT_TRUE(line == 4 || line == 5) << text.toStdString();
    EXPECT_EQ(controller.Transfers().Program(), "OLD=1\r");
    QByteArray reply;
    // A leftover '?' would be read as part of this command's answer. The reply must therefore
    // contain none and must end in its own ':'.
    EXPECT_EQ(page.client.SendCommand("MG 1\r", reply), 0);
    EXPECT_FALSE(reply.contains('?')) << reply.constData();
    EXPECT_TRUE(reply.endsWith(':')) << reply.constData();
}

// The parameter is the device text, so each case runs once over TCP and once over UDP. Tests call
// OpenPage themselves, after any preparation of the controller.
class EthernetTransferTest : public simservice::EthernetServiceTest,
                             public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        simservice::EthernetServiceTest::SetUp();
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        // The page disconnects its client and destroys its worker before the base class takes down
        // the service they talk to.
        page.reset();
        simservice::EthernetServiceTest::TearDown();
    }
    void OpenPage()
    {
        page = std::make_unique<TransferPage>(GetParam());
        ASSERT_EQ(page->Open(), 0);
    }

    QTemporaryDir files;
    std::unique_ptr<TransferPage> page;
};

TEST_P(EthernetTransferTest, ProgramDownloadedAndUploadedBack)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    DownloadAndUploadBack(*page, files.path());
}

TEST_P(EthernetTransferTest, ProgramEndingInAQueryIsUploaded)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    ProgramEndingInAQueryIsUploaded(*page, controller, files.path());
}

TEST_P(EthernetTransferTest, RefusedLineKeepsTheOldProgram)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    RefusedLineKeepsTheOldProgram(*page, controller);
}

TEST_P(EthernetTransferTest, ArrayFileDownloadedAndUploadedAgainIsTheSame)
{
    REQUIRE_PRIVATE_NETWORK();
    // Different lengths on purpose for the table: from row 4 on POS has no value while SPD goes on
    // to row 120.
    controller.Transfers().Arrays().Define("POS", 3);
    controller.Transfers().Arrays().SetValues("POS", {1.5, -2.25, 3.0});
    controller.Transfers().Arrays().Define("SPD", 120);
    controller.Transfers().Arrays().SetValues("SPD", std::vector<double>(120, 7.0));
    OpenPage();
    const QString first = files.filePath(L1("first.csv"));
    ASSERT_TRUE(page->worker.StartArrayUpload(&page->client, first) && page->WaitForDone());
    ASSERT_EQ(page->worker.ResultCode(), 0);

    QStringList names;
    QList<QStringList> values;
    ArrayTable::Parse(ReadFile(first), names, values);
    // Guards the indexing below, which needs exactly two columns in this order. The extra
    // parentheses keep the comma of the list from splitting the macro's arguments.
    ASSERT_EQ(names, (QStringList{L1("POS"), L1("SPD")}));
    // "$10" is hexadecimal and must come back as 16.0000; the other two come back with four
    // decimals, "4" as 4.0000.
    values[0] = QStringList{L1("4"), L1("-5.5"), L1("$10")};
    for (QString& value : values[1])
        value = L1("8.125");
    ASSERT_TRUE(page->worker.StartArrayDownload(&page->client, names, values) &&
                page->WaitForDone());
    ASSERT_EQ(page->worker.ResultCode(), 0) << page->worker.ResultText().toStdString();

    const QString second = files.filePath(L1("second.csv"));
    ASSERT_TRUE(page->worker.StartArrayUpload(&page->client, second) && page->WaitForDone());
    const QByteArray table = ReadFile(second);
    // Row 4 begins with a comma because POS has ended after three values. Only four of the 120
    // rows are spelled out, hence the comparison of the start.
    EXPECT_TRUE(table.startsWith(
        "POS,SPD\r\n4.0000,8.1250\r\n-5.5000,8.1250\r\n16.0000,8.1250\r\n,8.1250\r\n"));

    // The second table is sent back without edits. An equal third upload shows that the
    // four-decimal text and the empty POS cells survive a full round trip unchanged.
    ArrayTable::Parse(table, names, values);
    ASSERT_TRUE(page->worker.StartArrayDownload(&page->client, names, values) &&
                page->WaitForDone());
    const QString third = files.filePath(L1("third.csv"));
    ASSERT_TRUE(page->worker.StartArrayUpload(&page->client, third) && page->WaitForDone());
    EXPECT_EQ(ReadFile(third), table);
}

INSTANTIATE_TEST_SUITE_P(Links, EthernetTransferTest,
                         testing::Values(simservice::kTcpDevice, simservice::kUdpDevice),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Compares the text and not the pointers. The result becomes part of
                             // the test's name, where GoogleTest accepts letters, digits and
                             // underscores and needs each name to be different.
                             return std::string(
                                 info.param == std::string(simservice::kTcpDevice) ? "Tcp" : "Udp");
                         });

// Reuses the page and the folder of the Ethernet fixture. The cases of the base suite don't run
// again here, as GoogleTest ties them to the suite they were written for.
class FirmwareTransferEndToEndTest : public EthernetTransferTest
{
protected:
    QString WriteImage(std::uint8_t model, const char* revision)
    {
        // The body is 3000 equal filler bytes; the cases below vary the model and rely on the
        // revision.
        const std::vector<std::uint8_t> image =
            BuildFirmwareImage(model, revision, std::vector<std::uint8_t>(3000, 0x3C));
        const QString path = files.filePath(L1("image.bin"));
        QFile file(path);
        // EXPECT and not ASSERT, because the function returns a value. The file is closed on
        // return, before the worker opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
        return path;
    }
    // A new page once the controller is back, and the revision it reports.
    QString RevisionAfterReconnect()
    {
        // The old page gives up its connection before the new one tries to connect.
        page.reset();
        TransferPage fresh(GetParam());
        QElapsedTimer waited;
        waited.start();
        // The first attempt is made at once. A failed Open may have reached the service but not
        // the device, so the client is disconnected before the next try. The pause processes
        // events instead of sleeping.
        while (fresh.Open() != 0 && !waited.hasExpired(kReconnectLimitMs)) {
            fresh.client.Disconnect();
            testsupport::ProcessEventsFor(kReconnectPauseMs);
        }
        DeviceInfo info;
        QString reply;
        // The loop doesn't tell whether it ended by success or by the time limit; this result
        // does, because it must be 0.
        EXPECT_EQ(fresh.client.GetDeviceInfo(info, reply, QString()), 0) << reply.toStdString();
        return info.identityReply;
    }
};

TEST_P(FirmwareTransferEndToEndTest, ValidImageRebootsTheControllerIntoItsRevision)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    // The model id is taken from the simulated controller, so the image matches it whatever model
    // is being simulated.
    const QString path = WriteImage(controller.GetIdentity().ModelId, "9.8.7");
    ASSERT_TRUE(page->worker.StartFirmwareDownload(&page->client, path, false) &&
                page->WaitForDone());
    EXPECT_EQ(page->worker.ResultCode(), 0) << page->worker.ResultText().toStdString();
    EXPECT_EQ(page->statuses.last(), L1("Firmware downloaded successfully"));
    // The revision is read over a new connection, so it is what the controller reports after the
    // reboot and not something kept by the old page.
    EXPECT_TRUE(RevisionAfterReconnect().contains(L1("Rev 9.8.7")));
}

TEST_P(FirmwareTransferEndToEndTest, ImageForAnotherModelFailsAndTheRevisionStays)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    const QString path =
        WriteImage(static_cast<std::uint8_t>(controller.GetIdentity().ModelId + 1), "9.8.7");
    ASSERT_TRUE(page->worker.StartFirmwareDownload(&page->client, path, false) &&
                page->WaitForDone());
    // The job starts and ends normally, and the refusal appears as a negative result and in the
    // last status.
    EXPECT_LT(page->worker.ResultCode(), 0);
    EXPECT_TRUE(page->statuses.last().startsWith(L1("Download failed: ")))
        << page->statuses.last().toStdString();
    // Asked in the same way as after a successful download, so the check holds whether or not the
    // controller restarted.
    const QString revision = RevisionAfterReconnect();
    EXPECT_TRUE(revision.contains(L1(ctlsim::kDefaultVersion))) << revision.toStdString();
}

// The name is fixed because there is a single parameter; a second device would need a name of its
// own.
INSTANTIATE_TEST_SUITE_P(Links, FirmwareTransferEndToEndTest,
                         testing::Values(simservice::kTcpDevice),
                         [](const testing::TestParamInfo<const char*>&) {
                             return std::string("Tcp");
                         });

// Runs the same three program cases as the Ethernet suite through the shared helpers. There is one
// serial device, so the tests take no parameter.
class SerialTransferTest : public locallink::SerialLinkFixture
{
protected:
    void SetUp() override
    {
        locallink::SerialLinkFixture::SetUp();
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        // As on Ethernet, the page has to go before the base class ends the service and the serial
        // link.
        page.reset();
        locallink::SerialLinkFixture::TearDown();
    }
    void OpenPage()
    {
        page = std::make_unique<TransferPage>(locallink::kSerialDevice);
        ASSERT_EQ(page->Open(), 0);
    }

    QTemporaryDir files;
    std::unique_ptr<TransferPage> page;
};

TEST_F(SerialTransferTest, ProgramDownloadedAndUploadedBack)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    // The expected bytes are those of the Ethernet case: the kind of link must not change the
    // uploaded program.
    DownloadAndUploadBack(*page, files.path());
}

TEST_F(SerialTransferTest, ProgramEndingInAQueryIsUploaded)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    ProgramEndingInAQueryIsUploaded(*page, controller, files.path());
}

TEST_F(SerialTransferTest, RefusedLineKeepsTheOldProgram)
{
    REQUIRE_PRIVATE_NETWORK();
    OpenPage();
    RefusedLineKeepsTheOldProgram(*page, controller);
}

}  // namespace

/*
 * Lets a test start a job on the worker, run the event loop until the job reports its end, and
 * then compare the recorded signals with the DATA requests that reached the fake service. The
 * waiting helpers process events because the recorder's slots run in the test's thread. Files for
 * a job live in a temporary folder that goes away with the fixture.
 */
#pragma once
// A transfer worker and a client connected to the fake service, whose transfer side the fake
// device scripts. The recorder keeps the worker's signals in the test's thread.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "ClientTestFixture.h"
#include "common/ProtocolCodes.h"
#include "client/transfer/CProcCommand.h"
#include "support/suite/FakeTransferDevice.h"

// The signals of one worker, in arrival order, received in the test's thread.
class TransferRecorder : public QObject
{
public:
    // Passing this as the context object makes Qt run the lambdas in the recorder's thread.
    // Signals sent from another thread are queued until the test processes events, so the
    // containers need no lock.
    explicit TransferRecorder(CProcCommand& worker)
    {
        connect(&worker, &CProcCommand::FireUpdateStatus, this,
                [this](QString text) { statuses << text; });
        connect(&worker, &CProcCommand::FireSetTotalSize, this,
                [this](int total) { totals.push_back(total); });
        connect(&worker, &CProcCommand::FireDataSent, this,
                [this](int done) { sent.push_back(done); });
        connect(&worker, &CProcCommand::FireBufTotal, this,
                [this](int total) { bufTotals.push_back(total); });
        connect(&worker, &CProcCommand::FireCompressionMessage, this,
                [this](int line, int, QString text) {
                    compression.push_back({line, text});
                });
        connect(&worker, &CProcCommand::FireProcessDone, this, [this] { ++done; });
    }

    QStringList statuses;
    std::vector<int> totals;
    std::vector<int> sent;
    std::vector<int> bufTotals;
    std::vector<std::pair<int, QString>> compression;
    // Counts up over the whole life of the recorder and is not reset between jobs.
    int done = 0;
};

// One request as the test looks at it.
struct SeenRequest {
    char ioMode;
    int wait;
    QByteArray data;
    bool operator==(const SeenRequest& other) const
    {
        return ioMode == other.ioMode && wait == other.wait && data == other.data;
    }
};

// GoogleTest finds this operator when a comparison fails and prints the request in readable form.
inline std::ostream& operator<<(std::ostream& out, const SeenRequest& r)
{
    return out << "{'" << r.ioMode << "', " << r.wait << ", \"" << r.data.toStdString() << "\"}";
}

class TransferTestFixture : public ClientTestFixture
{
protected:
    static constexpr int kJobLimitMs = 20000;

    void SetUp() override
    {
        ClientTestFixture::SetUp();
        // A failed assertion leaves SetUp here, so no connection is made without a usable folder.
        ASSERT_TRUE(folder.isValid());
        Connect();
    }
    void TearDown() override
    {
        // The worker goes first, while the base fixture's client and service still exist. The time
        // limits are static and would otherwise carry over from a test that changed them into the
        // next one.
        worker.reset();
        CProcCommand::SetTimeLimitsForTesting(0, 0);
        ClientTestFixture::TearDown();
    }

    // The count is the total since the fixture was built: after a second job a test has to wait
    // for 2, since 1 is already reached. False means the time limit ran out.
    bool WaitForDone(int count = 1)
    {
        return testsupport::ProcessEventsUntil([&] { return recorder.done >= count; }, kJobLimitMs);
    }
    // The DATA requests after the connect, in order.
    std::vector<SeenRequest> DataRequests() const
    {
        std::vector<SeenRequest> seen;
        for (const testsupport::FakeRequest& request : RequestsAfterConnect())
            if (request.Header.Cmd == tervo::CMD_DATA)
                seen.push_back(
                    {static_cast<char>(request.Header.IoMode), request.Header.Wait, request.Data});
        return seen;
    }
    std::size_t CountData() const { return DataRequests().size(); }
    bool WaitForDataRequests(std::size_t count)
    {
        return testsupport::ProcessEventsUntil([&] { return CountData() >= count; }, kJobLimitMs);
    }
    QString PathOf(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    QByteArray ReadFile(const QString& path) const
    {
        QFile file(path);
        // The marker tells a file that can't be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Returns void because ASSERT_TRUE needs it. The file is closed when the helper returns, so a
    // job started afterwards reads the complete bytes.
    void WriteFile(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    testsupport::FakeTransferDevice device{service};
    std::unique_ptr<CProcCommand> worker = std::make_unique<CProcCommand>();
    // Declared after the worker because it is built from it; the order of these members matters.
    TransferRecorder recorder{*worker};
};

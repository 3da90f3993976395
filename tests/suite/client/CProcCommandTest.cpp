// Rules of the transfer worker that hold whatever the job: a receiver of its signals may call
// the worker back, so no signal leaves while the worker's lock is held.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "common/FirmwareImage.h"
#include "TransferTestFixture.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

// Asked from another thread, so that a held lock cannot hang the test: that thread's call
// completes once the lock is free (after the emit, at the latest), and the answer says whether
// it was free within the bound.
bool WorkerLockIsFree(CProcCommand& worker)
{
    constexpr std::chrono::seconds kBound(2);
    auto called = std::make_shared<std::promise<void>>();
    std::future<void> call = called->get_future();
    std::thread([&worker, called] {
        worker.SetTempDirectory(QString());
        called->set_value();
    }).detach();
    return call.wait_for(kBound) == std::future_status::ready;
}

class CProcCommandTest : public TransferTestFixture
{
protected:
    void SetUp() override
    {
        TransferTestFixture::SetUp();
        // Direct: the probe runs in the emitting thread, at the moment of the emit.
        QObject::connect(
            worker.get(), &CProcCommand::FireUpdateStatus, &recorder,
            [this](QString text) {
                probes.push_back({text, WorkerLockIsFree(*worker)});
            },
            Qt::DirectConnection);
        QObject::connect(
            worker.get(), &CProcCommand::FireSetTotalSize, &recorder,
            [this](int total) {
                probes.push_back(
                    {L1("total ") + QString::number(total), WorkerLockIsFree(*worker)});
            },
            Qt::DirectConnection);
    }

    QString WriteImage(const QByteArray& bytes)
    {
        const QString path = PathOf("image.bin");
        WriteFile(path, bytes);
        return path;
    }

    std::vector<std::pair<QString, bool>> probes;
};

TEST_F(CProcCommandTest, ReceiversMayCallTheWorkerBackFromEveryReport)
{
    const std::vector<std::uint8_t> image =
        tervo::BuildFirmwareImage(0x24, "2.1", std::vector<std::uint8_t>(600, 1));
    const QByteArray validImage(reinterpret_cast<const char*>(image.data()),
                                static_cast<int>(image.size()));
    struct Case {
        const char* Name;
        std::function<bool()> Start;
        bool Started;
    };
    const std::vector<Case> cases{
        {"array refused",
         [&] { return worker->StartArrayDownload(&client, {L1("A;B")}, {{L1("1")}}); }, false},
        {"no firmware",
         [&] {
             return worker->StartFirmwareDownload(&client, WriteImage(QByteArray("\0", 1)), false);
         },
         false},
        {"invalid firmware",
         [&] {
             return worker->StartFirmwareDownload(&client, WriteImage("not an image\r\n"), false);
         },
         false},
        {"firmware total",
         [&] { return worker->StartFirmwareDownload(&client, WriteImage(validImage), false); },
         true},
        {"stop refused",
         [&] {
             device.SetCommandAnswer("ST\r", "?");
             return worker->StartProgramDownload(&client, 0x10, 4, "A=1\r", L1("prog.dmc"), false);
         },
         false},
    };
    int jobs = 0;
    for (const Case& entry : cases) {
        probes.clear();
        EXPECT_EQ(entry.Start(), entry.Started) << entry.Name;
        if (entry.Started) {
            ASSERT_TRUE(WaitForDone(++jobs)) << entry.Name;
        }
        ASSERT_FALSE(probes.empty()) << entry.Name;
        for (const auto& probe : probes)
            EXPECT_TRUE(probe.second) << entry.Name << ": " << probe.first.toStdString();
    }
}

}  // namespace

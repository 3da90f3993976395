// The Watch and the Source tool in the GUI thread. The Watch follows three connections, each a
// client attached to the tests' scripted stand-in of the service, whose controllers stream
// records at "DR 25" (about 41 a second each, from a thread of their own, every value changing
// in every record) to 100 data-record rows each: the GUI thread's busy time in every 50 ms
// tick (the records handed over, the refresh, the repaint and the launcher's channel call once
// a second) over 60 s, and the resident memory after 5 s and after 60 s. Then a drop of a whole
// map set, and the Source's merge of an "LA" reply (changed and unchanged). Prints medians and
// 99th percentiles; targets: tick p99 at most 5 ms with the memory flat, the drop and the merge
// at most 100 ms each.

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/EventCodes.h"
#include "tools/monitor/source/ToolSource.h"
#include "tools/monitor/watch/ToolWatch.h"

#include "Percentiles.h"
#include "ResidentMemory.h"
#include "support/suite/FakeTervoService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kConnections = 3;
constexpr int kRunMs = 60000;
constexpr int kWarmUpMs = 5000;
constexpr int kTickMs = ToolWatch::kRefreshPeriodMs;
constexpr int kRecordsPerSecond = 41;  // "DR 25"
constexpr int kRecordLength = 364;     // the eight-axis model's record
constexpr int kRecordHeader = 4;
constexpr int kArrayCount = 16;
constexpr int kArraySize = 1000;  // 16,000 elements in all
// Per window: the eight axes (96 rows), the sample counter and three general-status items.
const char* const kWindowKeys[] = {"MAP_M8:Axis", "MAP_M8:Header", "MAP_M8:GeneralStatus:ErrorCode",
                                   "MAP_M8:GeneralStatus:ThreadStatus",
                                   "MAP_M8:GeneralStatus:AmplifierStatus"};

double MicrosecondsOf(QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1000.0;
}

void Print(const char* what, const std::vector<double>& samples)
{
    const benchfigures::Percentiles figures = benchfigures::Measure(samples);
    std::printf("%-44s median %9.1f us   p99 %9.1f us\n", what, figures.P50, figures.P99);
}

double ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Adds up the time the GUI thread spends handling events, per 50 ms slot of the run: the
// wall-clock time, and the thread's CPU time, which other work on a busy machine does not
// inflate.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    void StartSlots()
    {
        m_clock.start();
        m_slots.assign(kRunMs / kTickMs, 0.0);
        m_cpuSlots.assign(kRunMs / kTickMs, 0.0);
    }
    const std::vector<double>& Slots() const { return m_slots; }
    const std::vector<double>& CpuSlots() const { return m_cpuSlots; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || !m_clock.isValid()) return QApplication::notify(receiver, event);
        const qint64 start = m_clock.nsecsElapsed();
        const double cpuStart = ThreadCpuNs();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const std::size_t slot = std::size_t(start / (qint64(kTickMs) * 1000000));
        if (slot < m_slots.size()) {
            m_slots[slot] += double(m_clock.nsecsElapsed() - start) / 1e3;
            m_cpuSlots[slot] += (ThreadCpuNs() - cpuStart) / 1e3;
        }
        return result;
    }

private:
    QElapsedTimer m_clock;
    std::vector<double> m_slots;     // microseconds per slot
    std::vector<double> m_cpuSlots;  // CPU microseconds per slot
    int m_depth = 0;
};

// One connection page: the stand-in service, the client attached to its device connection,
// and the channel record the launcher hands out for it.
class Page
{
public:
    explicit Page(int window)
        : m_connectionId(quint16(1000 + window)),
          m_connection(QByteArrayLiteral("eth:tcp:127.0.0.") + QByteArray::number(1 + window) +
                       QByteArrayLiteral(":23"))
    {
        m_service.SetHandler([this](const testsupport::FakeRequest& request) {
            using testsupport::FakeTervoService;
            if (request.Header.Cmd == tervo::CMD_INFO)
                return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    FakeTervoService::ClientInfoPayload(2000 + m_connectionId - 1000,
                                                        m_connectionId, m_connection.constData())));
            return FakeTervoService::DefaultAnswer(request);
        });
        client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        connected = client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply) == 0 &&
                    m_service.WaitForRegistration(2000);
        record.status.window = window;
        record.status.dataRecords = 1;
        record.client = &client;
        record.worker = &worker;
        record.commandEnabled = true;
        record.controller.mapSet = QStringLiteral("MAP_M8");
    }
    ~Page() { client.Disconnect(); }

    // A record in which every value differs from the one before.
    void SendRecord(int count)
    {
        QByteArray data(kRecordLength, '\0');
        data[0] = char(0x80);
        data[2] = char(kRecordLength & 0xFF);
        data[3] = char(kRecordLength >> 8);
        for (int k = kRecordHeader; k + 4 <= kRecordLength; k += 4) {
            const quint32 value = quint32(count) * 2654435761u + quint32(k);
            for (int b = 0; b < 4; ++b)
                data[k + b] = char(value >> (8 * b));
        }
        m_service.SendEvent(tervo::EVT_DATA_RECORD, m_connectionId, 0, data);
    }

    CTervoClient client;
    CProcCommand worker;
    ChannelRecord record;
    bool connected = false;

private:
    const quint16 m_connectionId;
    const QByteArray m_connection;
    testsupport::FakeTervoService m_service;
};

void BenchWatchRefresh(TimedApplication& application)
{
    std::vector<std::unique_ptr<Page>> pages;
    QList<ChannelRecord> records;
    for (int window = 1; window <= kConnections; ++window) {
        pages.push_back(std::make_unique<Page>(window));
        if (!pages.back()->connected) {
            std::printf("bench_watch: connection %d to the stand-in service failed\n", window);
            return;
        }
        records.append(pages.back()->record);
    }

    ToolWatch watch;
    watch.resize(712, 625);
    watch.show();
    watch.SetViewState(CTervoTool::ViewShown);
    watch.SetConnected(true);
    for (int window = 1; window <= kConnections; ++window)
        for (const char* key : kWindowKeys)
            watch.AddDataRecordItem(window, QLatin1String(key));
    int rows = 0;
    for (QTreeWidgetItemIterator it(watch.DataRecordTree()); *it; ++it)
        if ((*it)->parent() != nullptr) ++rows;
    // The launcher hands the channels out once a second, when the Watch asks.
    QObject::connect(&watch, &CTervoTool::FireRequestAllChannel, &watch,
                     [&watch, &records](CTervoTool*) { watch.ApplyCommandChannels(records); });
    watch.ApplyCommandChannels(records);
    if (watch.RecordChannelCount() != kConnections) {
        std::printf("bench_watch: the Watch subscribed %d of %d connections\n",
                    watch.RecordChannelCount(), kConnections);
        return;
    }

    std::atomic<bool> stop{false};
    std::thread feeder([&pages, &stop] {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds(1000000 / kRecordsPerSecond);
        auto next = Clock::now();
        for (int count = 0; !stop; ++count) {
            for (int page = 0; page < kConnections && !stop; ++page) {
                // The three controllers' records spread over the period.
                std::this_thread::sleep_until(next + page * period / kConnections);
                pages[page]->SendRecord(count);
            }
            next += period;
        }
    });

    long residentAfterWarmUp = 0;
    QTimer::singleShot(kWarmUpMs, &watch, [&residentAfterWarmUp] {
        residentAfterWarmUp = benchfigures::ResidentKib();
    });
    QTimer::singleShot(kRunMs, &application, &QCoreApplication::quit);
    application.StartSlots();
    application.exec();
    stop = true;
    feeder.join();

    const QTreeWidgetItem* shown = watch.DataRecordTree()->topLevelItem(0)->child(0);
    std::printf("Watch: %d data-record rows over %d connections, %d records a second each, "
                "%d s\n",
                rows, kConnections, kRecordsPerSecond, kRunMs / 1000);
    std::printf("  a row after the run: %s = %s\n", qPrintable(shown->text(0)),
                qPrintable(shown->text(1)));
    Print("GUI time per 50 ms tick", application.Slots());
    Print("GUI thread's CPU time per 50 ms tick", application.CpuSlots());
    std::printf("%-44s %9ld KiB after 5 s, %ld KiB after 60 s\n", "resident memory",
                residentAfterWarmUp, benchfigures::ResidentKib());
}

void BenchMapSetDrop()
{
    ToolWatch watch;
    watch.SetViewState(CTervoTool::ViewShown);
    QElapsedTimer timer;
    timer.start();
    watch.AddDataRecordItem(1, QStringLiteral("MAP_M8"));
    std::printf("%-44s %9.1f us\n", "drop of the whole map set MAP_M8", MicrosecondsOf(timer));
}

void BenchSourceMerge()
{
    ToolSource source;
    source.SetViewState(CTervoTool::ViewHidden);
    ControllerInfo model;
    model.flag = 1;
    model.mapSet = QStringLiteral("MAP_M8");
    source.SetDeviceInfo(model, CommandNameSet());
    source.OnReloadCurrentDeviceInfo();
    QList<SourceListEntry> arrays;
    for (int array = 0; array < kArrayCount; ++array)
        arrays.append({QStringLiteral("A%1").arg(array, 2, 10, QLatin1Char('0')),
                       QString::number(kArraySize)});
    QElapsedTimer timer;
    timer.start();
    source.MergeArrays(arrays);
    std::printf("%-44s %9.1f us\n", "LA merge, 16 arrays of 1,000 elements", MicrosecondsOf(timer));
    timer.restart();
    source.MergeArrays(arrays);
    std::printf("%-44s %9.1f us\n", "LA merge, the same reply again", MicrosecondsOf(timer));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (qEnvironmentVariableIsEmpty("TERVO_DATA_DIR"))
        qputenv("TERVO_DATA_DIR", QByteArrayLiteral(TERVO_SOURCE_DIR "/data"));
    TimedApplication application(argc, argv);
    BenchWatchRefresh(application);
    BenchMapSetDrop();
    BenchSourceMerge();
    std::fflush(stdout);
    return 0;
}

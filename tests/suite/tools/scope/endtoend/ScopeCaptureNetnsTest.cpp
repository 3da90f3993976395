// The capture engine fed by a client of the real service with records of the simulated
// controller (TM 125, a record every 10 samples): sample indexes across the counter's wrap,
// a Single trigger on the sample counter, and an axis field decoded as the simulator wrote it.
#include "support/service/ServiceFixture.h"
#include "client/channel/CTervoClient.h"
#include "support/suite/CoreApplicationFixture.h"
#include "tools/scope/engine/CRecordDbHolder.h"

#include <QtEndian>

namespace {

using namespace tervo;

const QString kServiceHost = QStringLiteral("127.0.0.1");
const QString kDevice = QString::fromLatin1(simservice::kTcpDevice);
const QString kTime = QStringLiteral("TIME");
const QString kMotor = QStringLiteral("_TPA");
constexpr int kWindowId = 1;
constexpr int kRecordPeriod = 10;  // the simulated model's smallest "DR" period
constexpr double kTm = 125.0;
constexpr double kPlotTimeMs = 500.0;  // 4096 samples
constexpr double kTriggerOffsetMs = 250.0;
constexpr int kWaitMs = 20000;
// Somewhat more than one turn of the 16-bit counter.
constexpr int kSamplesPastWrap = 70000;

struct Seen {
    quint16 counter = 0;
    int index = 0;
    qint64 motorDecoded = 0;
    qint32 motorInRecord = 0;
};

class ScopeCaptureTest : public simservice::EthernetServiceTest
{
protected:
    void SetUp() override
    {
        simservice::EthernetServiceTest::SetUp();
        if (!ethernet) return;
        client = std::make_unique<CTervoClient>();
        for (const ctlsim::RecordItem& item : controller.GetModel().Items) {
            if (item.Key == "Header:Sample") counterOffset = item.Offset;
            if (item.Key == "Axis:AxisA:Motor") motorOffset = item.Offset;
        }
    }
    void TearDown() override
    {
        if (client) client->Disconnect();
        client.reset();
        simservice::EthernetServiceTest::TearDown();
    }

    void Open()
    {
        QString text;
        ASSERT_EQ(client->Connect(kServiceHost, CLIENT_TCP_PORT, text), 0) << text.toStdString();
        ASSERT_EQ(client->OpenDevice(kDevice, text), 0) << text.toStdString();
        QByteArray reply;
        ASSERT_EQ(client->SendCommand("TM 125\r", reply), 0) << reply.constData();

        holder.SetPlotTime(kPlotTimeMs);
        ASSERT_TRUE(holder.AssignWindow(kWindowId, kDevice, kTime, 0, QString(), {}));
        ASSERT_TRUE(holder.AssignWindow(kWindowId, kDevice, kMotor, 1, QString(), {}));
        ControllerInfo info;
        info.mapSet = QStringLiteral("MAP_M4");
        holder.LockForWrite();
        holder.ApplyDeviceInfo(kWindowId, info);
        holder.Unlock();
        ASSERT_EQ(holder.Window(0).CounterField().offset, counterOffset);
        holder.SetTimeBase(kWindowId, kTm);
        holder.SetPlotTime(kPlotTimeMs);
        holder.SetTriggerOffset(kTriggerOffsetMs);
        holder.SetDeviceId(kWindowId,
                           static_cast<qint16>(client->GetConnectionInfo().connectionId));

        QObject::connect(
            client.get(), &CTervoClient::EventDataRecord, &receiver,
            [this](TervoId sender, QByteArray record) { Take(sender, record); },
            Qt::QueuedConnection);
        client->RequestDataRecord(QStringLiteral("DR %1\r").arg(kRecordPeriod), kRecordPeriod, 0);
        ASSERT_EQ(client->ApplyDataRecord(reply), 0) << reply.constData();
        holder.SetRecording(true);
    }

    // What the Scope does with a record, and what the test keeps of it.
    void Take(TervoId sender, const QByteArray& record)
    {
        const bool wasRecording = holder.Window(0).Recording();
        holder.DispatchDataRecord(sender, record);
        if (!wasRecording || record.size() < motorOffset + 4) return;
        const CDbDataRecord& window = holder.Window(0);
        Seen seen;
        seen.counter = qFromLittleEndian<quint16>(record.constData() + counterOffset);
        seen.index = window.Index();
        if (window.Live().size() == 2 && window.Live()[1]->count > 0)
            seen.motorDecoded = window.Live()[1]->samples[window.Live()[1]->count - 1].value;
        seen.motorInRecord = qFromLittleEndian<qint32>(record.constData() + motorOffset);
        seen_.push_back(seen);
    }

    QCoreApplication& application = testsupport::CoreApplication();
    QObject receiver;
    std::unique_ptr<CTervoClient> client;
    CRecordDbHolder holder;
    int counterOffset = -1;
    int motorOffset = -1;
    std::vector<Seen> seen_;
};

TEST_F(ScopeCaptureTest, IndexesFollowTheCounterAcrossItsWrapAndASingleTriggerFreezesTheSpan)
{
    REQUIRE_PRIVATE_NETWORK();
    Open();
    ASSERT_TRUE(testsupport::ProcessEventsUntil(
        [&] { return !seen_.empty() && seen_.back().index > kSamplesPastWrap; }, kWaitMs));

    // Every step of the index is the counter's step, a whole number of record periods.
    bool wrapped = false;
    size_t singlePeriods = 0;
    for (size_t k = 1; k < seen_.size(); ++k) {
        const int step = seen_[k].index - seen_[k - 1].index;
        const auto counterStep = static_cast<quint16>(seen_[k].counter - seen_[k - 1].counter);
        ASSERT_EQ(step, counterStep) << "record " << k;
        ASSERT_EQ(step % kRecordPeriod, 0) << "record " << k;
        wrapped = wrapped || seen_[k].counter < seen_[k - 1].counter;
        if (step == kRecordPeriod) ++singlePeriods;
    }
    EXPECT_TRUE(wrapped);
    // The simulator sends every record, also when its poll comes late; only a long stall of a
    // busy machine could overflow a queue on the way. Most come one period apart.
    EXPECT_GE(singlePeriods, seen_.size() / 2);
    for (const Seen& s : seen_)
        ASSERT_EQ(s.motorDecoded, s.motorInRecord);

    // A Single trigger on the counter at a level a second or two ahead.
    const quint16 now = seen_.back().counter;
    quint16 level = static_cast<quint16>(now + 16384);
    if (level > 60000) level = 1000;
    int plotDone = 0;
    QObject::connect(&holder, &CRecordDbHolder::FireTriggerPlotDone, [&] { ++plotDone; });
    ScopeTriggerSettings trigger;
    trigger.mode = TriggerModeSingle;
    trigger.windowId = kWindowId;
    trigger.plotId = 0;
    trigger.operand = kTime;
    trigger.edge = TriggerEdgeRising;
    trigger.level = level;
    holder.SetTriggerSettings(trigger);
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return plotDone > 0; }, kWaitMs));
    EXPECT_FALSE(holder.Window(0).Recording());

    ChannelBufferList frozen;
    holder.LockForWrite();
    holder.Snapshot(kWindowId, frozen);
    holder.Unlock();
    ASSERT_EQ(frozen.size(), 2u);
    const RecordChannelBuffer& counter = *frozen[0];
    ASSERT_EQ(counter.name, kTime);
    int crossing = -1;
    for (int k = 1; k < counter.count && crossing < 0; ++k) {
        if (counter.samples[k - 1].value < level && counter.samples[k].value >= level)
            crossing = counter.samples[k].time;
    }
    const int pretrigger = holder.Window(0).Pretrigger();
    EXPECT_LE(crossing, pretrigger + 1);
    EXPECT_GT(crossing, pretrigger + 1 - kRecordPeriod);
    EXPECT_EQ(counter.samples[counter.count - 1].time, holder.Window(0).Span());
}

}  // namespace

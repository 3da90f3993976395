// A full program download with the transfer worker, against the service and the simulator in
// a private network namespace, beside the road itself: the same update-mode requests pushed
// through the same service and simulator by the tests' binary client, 20 ahead of the last
// status and waking on every status; and a direct write of the same bytes to the simulator.
//
// Ethernet over TCP and over UDP (whose transfers take the service's update link). The program
// is the default model's largest: maxProgLine lines of maxProgCol - 1 characters, which fits
// unchanged. Prints the median of several runs and the median of the worker-to-road ratios of
// runs taken in pairs; target: the worker within 10% of the road.
// Arguments name the links to measure ("tcp", "udp", "serial"); none measures all three.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/EventPacket.h"
#include "device/DeviceIoThread.h"
#include "devicelink/DeviceNameDirectory.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "sim/SerialFrontEnd.h"
#include "support/BinaryClient.h"
#include "support/PrivateNetwork.h"

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
// The default model's catalogue limits (VXR7040): 2000 lines, lines shorter than 80.
constexpr int kMaxProgLine = 2000;
constexpr int kMaxProgCol = 80;
constexpr int kRuns = 25;
constexpr int kLinesAhead = 20;
constexpr int kJobLimitMs = 120000;
constexpr int kStatusWaitMs = 5000;
constexpr std::uint16_t kEndWait = 15000;
constexpr double kTargetRatio = 1.10;
// The serial line: a pseudo-terminal whose simulator end paces its bytes at this rate. A serial
// download takes tens of seconds, so it runs fewer times.
constexpr std::uint32_t kSerialBaud = 115200;
constexpr const char* kSerialDevice = "ser:COM7:115200";
constexpr int kSerialRuns = 2;
// What the service allows on a paced link: 600 ms after the first piece ("DL"), 20 ms after
// every piece of up to 450 bytes, and after each block 1 ms (under 100 bytes) or size x 10 us.
constexpr double kFirstPiecePause = 0.600;
constexpr double kPiecePause = 0.020;
constexpr std::size_t kPieceSize = 450;
constexpr std::size_t kSmallBlock = 100;
constexpr double kBitsPerByte = 10;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

std::vector<std::string> ProgramLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < kMaxProgLine; ++i) {
        std::string line = "V" + std::to_string(i) + "=" + std::to_string(i);
        line += std::string(static_cast<std::size_t>(kMaxProgCol - 1) - line.size(), '0');
        lines.push_back(line + "\r");
    }
    return lines;
}

// The requests of a download through the binary client, paced by the statuses.
bool RoadDownload(binclient::BinaryClient& client, const std::vector<std::string>& lines,
                  std::uint32_t total)
{
    client.SendData("DL\r", tervo::IO_UPDATE, 0);
    std::size_t next = 0;
    int sent = 1;
    tervo::IoStatusData status;
    while (status.BytesWritten < total) {
        while (next < lines.size() && sent < status.RequestsDone + kLinesAhead) {
            client.SendData(lines[next++], tervo::IO_UPDATE, 0);
            ++sent;
        }
        binclient::Event event;
        if (!client.WaitEvent(tervo::EVT_IO_STATUS, event, kStatusWaitMs)) {
            std::printf("no status after %u bytes\n", status.BytesWritten);
            return false;
        }
        tervo::ReadIoStatusData(reinterpret_cast<const std::uint8_t*>(event.Data.data()),
                                event.Data.size(), status);
        if (status.Result != 0) {
            std::printf("status %d after %u bytes\n", status.Result, status.BytesWritten);
            return false;
        }
    }
    client.SendData("\\", tervo::IO_NORMAL, kEndWait);
    for (;;) {
        const binclient::Reply reply = client.ReadPacket();
        if (!reply.Received) {
            std::printf("no answer to the end of the download\n");
            return false;
        }
        // The answers to the lines carry no data; the controller's answer to the end does.
        if (!reply.Data.empty()) return reply.Data.find(':') != std::string::npos;
    }
}

// The same bytes written straight to the simulator's command port.
bool DirectDownload(const std::string& bytes)
{
    const int link = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in sim = testsupport::Ipv4Address(kSimAddress, 23);
    bool done = connect(link, reinterpret_cast<sockaddr*>(&sim), sizeof sim) == 0;
    if (done)
        done = send(link, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    std::string reply;
    char buffer[64];
    while (done && reply.find(':') == std::string::npos &&
           testsupport::Readable(link, kStatusWaitMs)) {
        const ssize_t got = recv(link, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(link);
    return done && reply.find(':') != std::string::npos;
}

// One link: the worker's downloads, the road's and the direct ones.
// The serial limit of a download: per line the larger of its pauses and its time on the line.
double SerialLimit(const std::vector<std::string>& lines)
{
    double limit = kFirstPiecePause;
    for (const std::string& line : lines) {
        const double pieces = static_cast<double>((line.size() + kPieceSize - 1) / kPieceSize);
        const double blockPause =
            line.size() < kSmallBlock ? 0.001 : std::floor(line.size() * 10.0 / 1000) / 1000;
        const double onLine = line.size() * kBitsPerByte / kSerialBaud;
        limit += std::max(pieces * kPiecePause + blockPause, onLine);
    }
    return limit;
}

// The suite's client and a transfer worker attached to the device, with the model's limits.
class WorkerPage
{
public:
    bool Open(const char* name, const std::string& device)
    {
        QString reply;
        if (m_client.Connect(QStringLiteral("127.0.0.1"), tervo::CLIENT_TCP_PORT, reply) != 0 ||
            m_client.OpenDevice(QString::fromStdString(device), reply) != 0) {
            std::printf("%s: the suite's client could not attach: %s\n", name,
                        reply.toLatin1().constData());
            return false;
        }
        CVxrCompress limits(kMaxProgLine, kMaxProgCol, 2);
        limits.tickContinuation = true;
        m_worker.SetCompressor(limits);
        // In the worker's thread, as the job ends.
        QObject::connect(
            &m_worker, &CProcCommand::FireProcessDone, &m_worker,
            [this] {
                m_end = Clock::now();
                ++m_done;
            },
            Qt::DirectConnection);
        return true;
    }
    ~WorkerPage() { m_client.Disconnect(); }

    // One download, from the starter's return to FireProcessDone; 0 when it failed.
    double Download(const char* name, const std::string& program)
    {
        const int target = m_done + 1;
        // The wait sleeps in an event loop: a busy wait would take a core from the service.
        QEventLoop loop;
        QObject::connect(&m_worker, &CProcCommand::FireProcessDone, &loop, &QEventLoop::quit);
        QTimer::singleShot(kJobLimitMs, &loop, &QEventLoop::quit);
        if (!m_worker.StartProgramDownload(&m_client, 0, 4, QByteArray::fromStdString(program),
                                           QStringLiteral("bench.dmc"), false))
            return 0;
        const Clock::time_point start = Clock::now();
        loop.exec();
        if (m_done < target || m_worker.ResultCode() != 0) {
            std::printf("%s: download failed: %s\n", name,
                        m_worker.ResultText().toLatin1().constData());
            return 0;
        }
        return std::chrono::duration<double>(m_end.load() - start).count();
    }

private:
    CTervoClient m_client;
    CProcCommand m_worker;
    std::atomic<int> m_done{0};
    std::atomic<Clock::time_point> m_end{};
};

// Worker, road and direct write take turns, so that a busy machine slows them alike.
void MeasureLink(const char* name, const std::string& device, const std::vector<std::string>& lines)
{
    std::string program;
    for (const std::string& line : lines)
        program += line;
    const std::uint32_t total = static_cast<std::uint32_t>(program.size() + 3);

    WorkerPage page;
    binclient::BinaryClient raw;
    if (!page.Open(name, device)) return;
    if (!raw.Open() || raw.Connect(device).Error != 0) {
        std::printf("%s: the binary client could not attach\n", name);
        return;
    }
    std::vector<double> workerRuns;
    std::vector<double> roadRuns;
    std::vector<double> ratios;
    std::vector<double> directRuns;
    // The first pair warms caches, buffers and the service's spins up and is not counted.
    for (int run = -1; run < kRuns; ++run) {
        // Each run pairs a worker's download with the road's, back to back and first one then the
        // other going first, so that both meet the same load; the ratio is the median pair's.
        double seconds = 0;
        double roadSeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (run % 2 == 0)) {
                seconds = page.Download(name, program);
                if (seconds <= 0) return;
                continue;
            }
            const Clock::time_point start = Clock::now();
            if (!RoadDownload(raw, lines, total)) {
                std::printf("%s: the road's download failed\n", name);
                return;
            }
            roadSeconds = Seconds(start);
        }
        if (run < 0) continue;
        workerRuns.push_back(seconds);
        roadRuns.push_back(roadSeconds);
        ratios.push_back(seconds / roadSeconds);
        const Clock::time_point direct = Clock::now();
        if (DirectDownload("DL\r" + program + "\\")) directRuns.push_back(Seconds(direct));
    }

    const double measured = Median(workerRuns);
    const double road = Median(roadRuns);
    const double ratio = Median(ratios);
    std::printf(
        "%s: %u bytes, %d lines: worker %.3f s (%.0f bytes/s), limit (the road) %.3f s, ratio %.3f "
        "(target <= %.2f: %s; paired runs %.3f to %.3f); direct write %.3f s\n",
        name, total, kMaxProgLine, measured, measured > 0 ? total / measured : 0.0, road, ratio,
        kTargetRatio, ratio > 0 && ratio <= kTargetRatio ? "met" : "NOT met",
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), Median(directRuns));
}

void MeasureSerial(ctlsim::Controller& controller, const std::vector<std::string>& lines)
{
    std::string program;
    for (const std::string& line : lines)
        program += line;
    WorkerPage page;
    if (!page.Open("Serial", kSerialDevice)) return;
    std::vector<double> runs;
    for (int run = 0; run < kSerialRuns; ++run) {
        const double seconds = page.Download("Serial", program);
        if (seconds <= 0) return;
        runs.push_back(seconds);
    }
    const double measured = Median(runs);
    const double limit = SerialLimit(lines);
    const double ratio = measured / limit;
    const std::size_t total = program.size() + 3;
    std::printf(
        "Serial (pty at %u baud, paced): %zu bytes, %d lines: worker %.3f s (%.0f bytes/s), limit %.3f s, "
        "ratio %.3f (target <= %.2f: %s)\n",
        kSerialBaud, total, kMaxProgLine, measured, total / measured, limit, ratio, kTargetRatio,
        ratio <= kTargetRatio ? "met" : "NOT met");
    (void)controller;
}

// The links named on the command line ("tcp", "udp", "serial"), or all of them.
bool Wanted(int argc, char** argv, const char* link)
{
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], link) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string why;
    if (!testsupport::EnterPrivateNetwork(why)) {
        std::printf("bench_program_download: skipped, needs a private network namespace: %s\n",
                    why.c_str());
        return 0;
    }
    QCoreApplication application(argc, argv);
    ctlsim::Controller controller;
    ctlsim::EthernetConfig config;
    config.Address = kSimAddress;
    ctlsim::EthernetFrontEnd ethernet(controller, config);
    if (!ethernet.Start(why)) {
        std::printf("bench_program_download: the simulator did not start: %s\n", why.c_str());
        return 0;
    }
    // The serial controller's line is named in a device-name folder of this run.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "TervoBenchDevicesXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::printf("bench_program_download: no device-name folder\n");
        return 0;
    }
    const std::filesystem::path devices = pattern;
    setenv(platform::kDeviceDirVariable, devices.c_str(), 1);
    ctlsim::Controller serialController;
    ctlsim::SerialFrontEnd serial(serialController);
    serial.SetLineRate(kSerialBaud);
    if (StartTervoService() != 0) {
        std::printf("bench_program_download: the service did not start\n");
        return 0;
    }
    Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
    const std::vector<std::string> lines = ProgramLines();
    if (Wanted(argc, argv, "tcp")) MeasureLink("Ethernet TCP", "eth:tcp:127.0.0.2:23", lines);
    if (Wanted(argc, argv, "udp")) MeasureLink("Ethernet UDP", "eth:udp:127.0.0.2:23", lines);
    if (Wanted(argc, argv, "serial")) {
        if (serial.Start(why)) {
            const int slave = open(serial.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            std::filesystem::create_symlink(serial.PortPath(), devices / "COM7");
            MeasureSerial(serialController, lines);
            if (slave >= 0) close(slave);
            serial.Stop();
        } else {
            std::printf("Serial: the line did not open: %s\n", why.c_str());
        }
    }
    StopTervoService();
    WaitForDeviceThreads(10000);
    ethernet.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(devices, ignored);
    std::fflush(stdout);
    return 0;
}

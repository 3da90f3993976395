// One suite per user: a second start hands its program files to the first and quits, a first
// instance that was killed does not lock out the next start, and a peer that trickles or floods
// the message channel is dropped while the GUI goes on answering.

#include <gtest/gtest.h>

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "shell/platform/SingleApplication.h"

#include "support/suite/framework/EventLoopWait.h"

namespace {

constexpr int kWaitMs = 10000;
const QString kProbe = QStringLiteral(SINGLE_INSTANCE_PROBE);

class SingleApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The platform plugin's screen, which Qt never frees, is recognised by its full call
        // stack only; the fast unwinder stops inside Qt's libraries.
        const QString leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
        if (!leakOptions.isEmpty())
            environment.insert(QStringLiteral("LSAN_OPTIONS"),
                               leakOptions + QStringLiteral(":fast_unwind_on_malloc=0"));
    }
    void TearDown() override
    {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }

    QProcess& Start(const QStringList& arguments)
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kProbe, arguments);
        EXPECT_TRUE(process.waitForStarted(kWaitMs));
        return process;
    }

    // Starts a first instance and waits until it serves.
    QProcess& StartFirst()
    {
        QProcess& first = Start({});
        EXPECT_TRUE(WaitForLine(first, QStringLiteral("ready")));
        return first;
    }

    bool WaitForLine(QProcess& process, const QString& line)
    {
        while (!output[&process].contains(line)) {
            if (!process.canReadLine() && !process.waitForReadyRead(kWaitMs)) return false;
            while (process.canReadLine())
                output[&process].append(QString::fromUtf8(process.readLine()).trimmed());
        }
        return true;
    }

    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> processes;
    std::map<QProcess*, QStringList> output;
};

TEST_F(SingleApplicationTest, SecondStartDeliversItsFilesAndExitsZero)
{
    QProcess& first = StartFirst();
    const QString accented = QString::fromUtf8("/home/j\xc3\xbcrgen/Pr\xc3\xbc"
                                               "fstand \xc3\xa9t\xc3\xa9.vxr");
    QProcess& second = Start({QStringLiteral("/tmp/one.vxr"), accented});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitForLine(first, QStringLiteral("/tmp/one.vxr")));
    EXPECT_TRUE(WaitForLine(first, accented));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleApplicationTest, StartAfterTheFirstWasKilledWorks)
{
    QProcess& first = StartFirst();
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(kWaitMs));

    QProcess& next = StartFirst();
    QProcess& second = Start({QStringLiteral("after.vxr")});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitForLine(next, QStringLiteral("after.vxr")));
}

TEST_F(SingleApplicationTest, SilentConnectionGivesNoMessage)
{
    QProcess& first = StartFirst();
    QLocalSocket silent;
    silent.connectToServer(QDir(runtime.path()).filePath(QStringLiteral("TervoSuite.socket")));
    ASSERT_TRUE(silent.waitForConnected(kWaitMs));
    QProcess& second = Start({QStringLiteral("real.vxr")});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_TRUE(WaitForLine(first, QStringLiteral("real.vxr")));
    EXPECT_EQ(output[&first], (QStringList{QStringLiteral("ready"), QStringLiteral("real.vxr")}));
}

// The first instance in this test program, in a runtime folder of its own. Kept to the end of
// the program, as the suite keeps its own: Qt's offscreen screen is never freed once an
// application has been destroyed.
QString InProcessRuntimeFolder()
{
    static QTemporaryDir* const folder = new QTemporaryDir;
    return folder->path();
}

SingleApplication& InProcessFirstInstance()
{
    static SingleApplication* const application = [] {
        QFile::setPermissions(InProcessRuntimeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", InProcessRuntimeFolder().toLocal8Bit());
        static int argc = 1;
        static char name[] = "single-instance";
        static char* argv[] = {name, nullptr};
        return new SingleApplication(argc, argv, QStringLiteral("TervoSuite"));
    }();
    return *application;
}

TEST(SingleApplication, FirstInstanceSendsNothing)
{
    SingleApplication& application = InProcessFirstInstance();
    EXPECT_FALSE(application.isRunning());
    EXPECT_FALSE(application.sendMessage(QStringLiteral("x.vxr")));
    EXPECT_TRUE(
        QFile::exists(QDir(InProcessRuntimeFolder()).filePath(QStringLiteral("TervoSuite.lock"))));
}

// A peer of the message channel that is not a second start of the suite: a plain local socket
// in a thread of its own, which writes as it is told until the instance drops it.
class RoguePeer
{
public:
    struct Plan {
        int chunkBytes;
        int pauseMs;        // between chunks
        qint64 totalBytes;  // then it closes its end
        int patienceMs;     // it gives up (and closes) after this
    };

    explicit RoguePeer(const Plan& plan) : m_plan(plan)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~RoguePeer() { m_thread.join(); }

    bool Finished() const { return m_finished; }
    // The instance closed the connection before the peer was done.
    bool CutOff() const { return m_cutOff; }
    qint64 Written() const { return m_written; }

private:
    void Run()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(
            QDir(InProcessRuntimeFolder()).filePath(QStringLiteral("TervoSuite.socket")));
        std::memcpy(address.sun_path, path.constData(),
                    std::min<size_t>(path.size(), sizeof(address.sun_path) - 1));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            m_finished = true;
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::string chunk(std::size_t(m_plan.chunkBytes), 'a');
        while (m_written < m_plan.totalBytes) {
            if (std::chrono::steady_clock::now() - start >
                std::chrono::milliseconds(m_plan.patienceMs))
                break;
            const std::size_t size =
                std::size_t(std::min<qint64>(m_plan.chunkBytes, m_plan.totalBytes - m_written));
            const ssize_t sent = ::send(fd, chunk.data(), size, MSG_NOSIGNAL);
            if (sent < 0) {
                m_cutOff = true;
                break;
            }
            m_written += sent;
            if (m_plan.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_plan.pauseMs));
        }
        ::close(fd);
        m_finished = true;
    }

    Plan m_plan;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cutOff{false};
    std::atomic<qint64> m_written{0};
    std::thread m_thread;
};

class SingleApplicationPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SingleApplication& application = InProcessFirstInstance();
        ASSERT_FALSE(application.isRunning());
        QObject::connect(&application, &SingleApplication::messageAvailable, &m_receiver,
                         [this](const QString& message) { m_messages.append(message); });
    }

    QObject m_receiver;
    QStringList m_messages;
};

TEST_F(SingleApplicationPeerTest, ATricklingPeerIsDroppedWhileTheGuiKeepsAnswering)
{
    // A byte every 50 ms, for far longer than the instance waits.
    RoguePeer peer({1, 50, 1000, 20000});
    // Counts the turns of the event loop once the peer is well into its message: a GUI thread
    // that waited on the peer would not turn until the peer gave up.
    int turnsWhileTrickling = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (peer.Written() >= 3 && !peer.Finished()) ++turnsWhileTrickling;
    });
    heartbeat.start(10);
    ASSERT_TRUE(WaitWithEvents([&] { return peer.Finished(); }, 30000));
    RunEventsFor(100);
    EXPECT_TRUE(peer.CutOff()) << "written: " << peer.Written();
    EXPECT_GE(turnsWhileTrickling, 2);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char(',')).size();
}

TEST_F(SingleApplicationPeerTest, AMessageUpToTheCapArrivesAndALongerOneIsDropped)
{
    const struct {
        qint64 bytes;
        bool delivered;
    } cases[] = {
        {SingleApplication::kMaxMessageBytes, true},
        {SingleApplication::kMaxMessageBytes + 1, false},
        {400LL * 1024 * 1024, false},  // a flood: cut off long before it is written
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bytes);
        m_messages.clear();
        RoguePeer peer({64 * 1024, 0, row.bytes, 20000});
        ASSERT_TRUE(WaitWithEvents([&] { return peer.Finished(); }, 30000));
        if (row.delivered) {
            ASSERT_TRUE(WaitWithEvents([&] { return !m_messages.isEmpty(); }));
            EXPECT_EQ(m_messages, QStringList{QString(int(row.bytes), QLatin1Char('a'))});
        } else {
            RunEventsFor(SingleApplication::kWaitMs + 200);
            EXPECT_TRUE(m_messages.isEmpty());
            if (row.bytes > 1024 * 1024) {
                EXPECT_TRUE(peer.CutOff()) << "written: " << peer.Written();
            }
        }
    }
}

}  // namespace

// The tervo-sim program as a user runs it: "ready" once it listens, an answer over TCP,
// a clean exit on SIGTERM, and a --help that documents every option.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LoopbackClient.h"
#include "support/PrivateNetwork.h"
#include "support/WaitFor.h"

using namespace simtest;

namespace {

// Starts tervo-sim as a child process and uses it from outside: arguments in, standard output over
// a pipe, and TCP to loopback addresses. The tests that connect first ask for a private network,
// then wait for "ready" before they open a client. They end the program with a signal and check
// its exit code. The help and bad-option tests need only the output and the exit code.
constexpr int kStartWaitMs = 10000;

// From TERVO_BUILD_DIR; without it, beside this test program (both live in <tree>/bin).
std::string SimPath()
{
    if (const char* build = std::getenv("TERVO_BUILD_DIR"))
        return std::string(build) + "/bin/tervo-sim";
    char self[4096] = {};
    // readlink adds no terminating zero and returns -1 on failure, so the length decides. On
    // failure the path is empty and the bare name "tervo-sim" is left.
    ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string here(self, size > 0 ? static_cast<std::size_t>(size) : 0);
    return here.substr(0, here.rfind('/') + 1) + "tervo-sim";
}

// The program with its standard output on a pipe.
class SimProcess
{
public:
    explicit SimProcess(const std::vector<std::string>& args)
    {
        int out[2];
        // With no pipe, pid_ and out_ stay at -1 and the destructor has nothing to do.
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // After dup2 the child closes both pipe descriptors, so its standard output is the one
            // write end it still holds.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            std::string path = SimPath();
            argv.push_back(path.data());
            // execv takes pointers to writable text. The copy is complete before its pointers are
            // taken, as later growth could move the strings.
            std::vector<std::string> copy = args;
            for (std::string& arg : copy)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the stdio buffers inherited from the test program.
            _exit(127);
        }
        // The parent must give up its write end, or ReadOutput would not see end of file when the
        // child exits.
        close(out[1]);
        out_ = out[0];
    }
    ~SimProcess()
    {
        // A child that was already waited for must not be signalled: its process id may belong to
        // another process by then.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    // Standard output until it closes or timeoutMs pass without output.
    std::string ReadOutput(int timeoutMs, const std::string& until = std::string())
    {
        std::string all;
        char buffer[4096];
        // The time limit starts anew for each read, so it bounds the silence and not the whole
        // wait.
        while (testsupport::Readable(out_, timeoutMs)) {
            ssize_t got = read(out_, buffer, sizeof buffer);
            if (got <= 0) break;
            all.append(buffer, static_cast<std::size_t>(got));
            // Searched in all the text so far, as `until` may arrive split over two reads. Bytes
            // read along with it are returned too.
            if (!until.empty() && all.find(until) != std::string::npos) break;
        }
        return all;
    }
    int Stop(int signal)
    {
        kill(pid_, signal);
        return Wait();
    }
    int Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Tells the destructor that the child has been reaped.
        exited_ = true;
        // -1 stands for an end by signal; a real exit code is 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
};

TEST(TervoSimProgram, SaysReadyAnswersOverTcpAndStopsCleanly)
{
    REQUIRE_PRIVATE_NETWORK();
    SimProcess sim({"--eth", "127.0.0.2", "--model", "VXR4080", "--serial", "4242"});
    // Stopping at the first line end keeps the call from waiting for a program that goes on
    // running.
    EXPECT_EQ(sim.ReadOutput(kStartWaitMs, "\n"), "ready\n");

    TcpClient tcp("127.0.0.2", 23);
    ASSERT_TRUE(tcp.Connected());
    EXPECT_EQ(tcp.Ask("\x12\x16\r"), "VXR4080 Rev 2.1.0\r\n:");
    // Two commands on one line give two answers, each with its own colon. The first shows the
    // number given with --serial.
    EXPECT_EQ(tcp.Ask("MG_BN;WH\r", 2), " 4242\r\n:IHA\r\n:");
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    // At exit it tells how many data records it sent (none were asked for).
    EXPECT_EQ(sim.ReadOutput(kStartWaitMs), "records sent: 0\n");
}

TEST(TervoSimProgram, TakesItsSampleTimeAndRemoteIoVariantFromTheCommandLine)
{
    REQUIRE_PRIVATE_NETWORK();
    SimProcess sim(
        {"--eth", "127.0.0.2", "--model", "ZEB-Q400", "--io-variant", "3", "--tm", "500"});
    EXPECT_EQ(sim.ReadOutput(kStartWaitMs, "\n"), "ready\n");
    TcpClient tcp("127.0.0.2", 23);
    ASSERT_TRUE(tcp.Connected());
    // The program finds our data files in its build tree, as the suite does.
    EXPECT_EQ(tcp.Ask("QZ\r"), " 0, 8, 60, 0\r\n:");
    EXPECT_EQ(tcp.Ask("MG_TM\r"), " 500.0000\r\n:");
    EXPECT_EQ(tcp.Ask("QP\r"), "PR,40,200,0\r\n:");
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(TervoSimProgram, StopsOnSigintAndWritesTheTranscript)
{
    REQUIRE_PRIVATE_NETWORK();
    std::string transcript = testing::TempDir() + "tervo-sim-transcript.txt";
    // A file left by an earlier run must not supply the line read below.
    std::remove(transcript.c_str());
    SimProcess sim(
        {"--eth", "127.0.0.3:2300", "--event-ports", "none", "--transcript", transcript});
    EXPECT_EQ(sim.ReadOutput(kStartWaitMs, "\n"), "ready\n");
    TcpClient tcp("127.0.0.3", 2300);
    EXPECT_EQ(tcp.Ask("WH\r"), "IHA\r\n:");
    EXPECT_EQ(sim.Stop(SIGINT), 0);

    std::FILE* file = std::fopen(transcript.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    // The transcript shows the CR as a backslash and an r, which is why the backslash is doubled
    // here.
    EXPECT_NE(std::string(line).find(" A via 0: WH\\r"), std::string::npos) << line;
}

TEST(TervoSimProgram, HelpDocumentsEveryOption)
{
    SimProcess sim({"--help"});
    // Read to the end before waiting: a child blocked on a full pipe would not exit.
    std::string help = sim.ReadOutput(kStartWaitMs);
    EXPECT_EQ(sim.Wait(), 0);
    // This list is kept by hand, so a new option is checked only once it is added here.
    for (const char* option : {"--eth",
                               "--event-ports",
                               "--model",
                               "--serial",
                               "--revision",
                               "--reply-delay",
                               "--split-replies",
                               "--mute",
                               "--refuse",
                               "--garbage",
                               "--drop-link-after",
                               "--handle-answer",
                               "--reboot-time",
                               "--transcript",
                               "--tm",
                               "--io-variant",
                               "--help",
                               "--time-scale",
                               "--plant",
                               "--freeze-axis",
                               "--reverse-offset",
                               "--array-space",
                               "--program",
                               "--demo-jog",
                               "--reply",
                               "--drop-records",
                               "--slow",
                               "--chatter",
                               "--analog-demo"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// What the README has a user try: a program of their own stored at start, run with "XQ", its
// axis jogging for a second of controller time (here twenty times faster than the clock).
TEST(TervoSimProgram, RunsTheProgramOfItsCommandLine)
{
    REQUIRE_PRIVATE_NETWORK();
    const std::string path = testing::TempDir() + "tervo-sim-demo.prg";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // WT1000 is 1000 ms of controller time, about 50 ms of real time at a scale of 20.
    std::fputs("#A\nSHA\nJGA=2000\nBGA\nWT1000\nSTA\nEN\n", file);
    std::fclose(file);
    SimProcess sim({"--eth", "127.0.0.2", "--program", path, "--time-scale", "20"});
    EXPECT_EQ(sim.ReadOutput(kStartWaitMs, "\n"), "ready\n");
    TcpClient tcp("127.0.0.2", 23);
    ASSERT_TRUE(tcp.Connected());
    EXPECT_EQ(tcp.Ask("MG_TPA\r"), " 0.0000\r\n:");
    // XQ answers as soon as the program is started, so its end has to be waited for.
    EXPECT_EQ(tcp.Ask("XQ\r"), ":");
    // The program ends, and the axis stops.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return tcp.Ask("MG_XQ;MG_BGA\r", 2) == "-1.0000\r\n: 0.0000\r\n:"; }, kStartWaitMs));
    const double position = std::atof(tcp.Ask("MG_TPA\r").c_str());
    // 2000 counts a second for one second make about 2000 counts; the test allows 100 either way.
    EXPECT_NEAR(position, 2000, 100);
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    std::remove(path.c_str());
}

TEST(TervoSimProgram, BadOptionsAreRejected)
{
    // Each row is refused for its own reason, such as an unknown model, a port above 65535, a
    // variant without a model that has any, a switch without its value, or no arguments at all.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--eth", "127.0.0.2", "--model", "NOPE"},
          {"--eth", "127.0.0.2:99999"},
          {"--eth", "127.0.0.2", "--tm", "31.2"},
          {"--eth", "127.0.0.2", "--io-variant", "2"},
          {"--frobnicate", "1"},
          {"--eth", "127.0.0.2", "--reply", "=x"},
          {"--eth", "127.0.0.2", "--analog-demo", "maybe"},
          {"--serial"},
          {}}) {
        SimProcess sim(args);
        EXPECT_EQ(sim.ReadOutput(kStartWaitMs), "");
        // A refused command line exits with 2, which differs from the 127 of a program that could
        // not be started.
        EXPECT_EQ(sim.Wait(), 2);
    }
}

}  // namespace

// The built TervoTray program: it keeps running without a system tray, says so once, and
// ends cleanly with result 0 when asked to by SIGTERM or SIGINT.

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/PrivateNetwork.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: the sanitizer build starts slowly, and the real service's stop pauses ~3.1 s.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kExitLimit = std::chrono::seconds(30);
constexpr auto kPollStep = std::chrono::milliseconds(20);
const std::string kNoTrayNotice = "TervoTray: no system tray available";
// For the sanitizer build: Qt 5.15's offscreen plugin never frees the screen and cursor it
// creates (so does an empty QApplication). The allocations are only recognisable with full
// stacks, since Qt's libraries have no frame pointers for the fast unwinder to follow.
const std::string kOffscreenLeaks = "leak:QGuiApplicationPrivate::createPlatformIntegration\n";

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// A file in the temporary folder, removed with the object.
class TemporaryFile
{
public:
    ~TemporaryFile()
    {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }

    bool Write(const std::string& content, std::string& why)
    {
        std::string pattern = EnvOr("TMPDIR", "/tmp") + "/tervo-tray-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            why = std::string("mkstemp: ") + std::strerror(errno);
            return false;
        }
        m_path = pattern;
        const bool ok =
            ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(fd);
        if (!ok) why = "cannot write " + m_path;
        return ok;
    }

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// TervoTray started offscreen with its standard error captured.
class TrayProgram
{
public:
    ~TrayProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stderr >= 0) ::close(m_stderr);
    }

    bool Start(std::string& why)
    {
        const std::string program = BinDir() + "/TervoTray";
        if (!m_suppressions.Write(kOffscreenLeaks, why)) return false;
        std::vector<std::string> environment = ChildEnvironment(m_suppressions.Path());
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            why = std::string("pipe2: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_stderr = pipeFds[0];
        if (rc != 0) {
            m_pid = -1;
            why = program + ": " + std::strerror(rc);
            return false;
        }
        return true;
    }

    // Reads standard error until `text` shows up, the program closes it, or time runs out.
    bool WaitForOutput(const std::string& text, Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        while (m_output.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    // Waits for the program to end; the wait status, or -1 when it is still running.
    int WaitForExit(Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(kPollStep);
        }
        m_pid = -1;
        while (ReadSome(0)) {
        }
        return status;
    }

    pid_t Pid() const { return m_pid; }
    const std::string& Output() const { return m_output; }

private:
    // The build's bin/ folder; the test programs live there too, should the variable be lost.
    static std::string BinDir()
    {
        const std::string buildDir = EnvOr("TERVO_BUILD_DIR", "");
        if (!buildDir.empty()) return buildDir + "/bin";
        char self[PATH_MAX] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
        return path.substr(0, path.rfind('/'));
    }

    static std::vector<std::string> ChildEnvironment(const std::string& suppressionsPath)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("ASAN_OPTIONS=", 0) != 0 &&
                text.rfind("LSAN_OPTIONS=", 0) != 0)
                environment.push_back(text);
        }
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        // Only read by the sanitizer build; see kOffscreenLeaks.
        const std::string asan = EnvOr("ASAN_OPTIONS", "");
        environment.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") +
                              "fast_unwind_on_malloc=0");
        const std::string lsan = EnvOr("LSAN_OPTIONS", "");
        environment.push_back("LSAN_OPTIONS=" + lsan + (lsan.empty() ? "" : ":") +
                              "suppressions=" + suppressionsPath);
        return environment;
    }

    bool ReadSome(int timeoutMs)
    {
        pollfd readable{m_stderr, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t count = ::read(m_stderr, buffer, sizeof buffer);
        if (count <= 0) return false;
        m_output.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    TemporaryFile m_suppressions;
    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_output;
};

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(TrayProgram, RunsWithoutATrayAndEndsCleanlyOnQuitSignals)
{
    REQUIRE_PRIVATE_NETWORK();
    const struct {
        const char* name;
        std::vector<int> signalsSent;
    } cases[] = {
        {"SIGTERM", {SIGTERM}},
        {"SIGINT", {SIGINT}},
        {"SIGTERM twice", {SIGTERM, SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayProgram tray;
        std::string why;
        ASSERT_TRUE(tray.Start(why)) << why;
        // The notice comes once the program is set up, signal handling included.
        ASSERT_TRUE(tray.WaitForOutput(kNoTrayNotice, kStartLimit)) << tray.Output();

        for (int signalNumber : c.signalsSent)
            ASSERT_EQ(::kill(tray.Pid(), signalNumber), 0);
        const int status = tray.WaitForExit(kExitLimit);
        ASSERT_NE(status, -1) << "still running after the quit signal; output:\n" << tray.Output();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                       << tray.Output();
        EXPECT_EQ(WEXITSTATUS(status), 0) << tray.Output();
        EXPECT_EQ(CountOf(tray.Output(), kNoTrayNotice), 1) << tray.Output();
    }
}

}  // namespace

// Loads the built service library as the tray does, starts and stops it, and follows what it
// did through its log.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/PrivateNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
using ServiceCall = std::int16_t (*)();

// The stop sequence pauses 100 ms in the client step and 3000 ms before the watchdog.
constexpr auto kStopPauses = std::chrono::milliseconds(3100);
// Far above anything a healthy stop takes; only catches a hang.
constexpr auto kStopLimit = std::chrono::seconds(20);

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The build tree named by the environment, else the one this program was built in (bin/ of it).
std::string BuildTree()
{
    if (const char* build = std::getenv("TERVO_BUILD_DIR"); build != nullptr && *build != '\0')
        return build;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
    std::string path = self;
    for (int up = 0; up < 2 && path.find('/') != std::string::npos; ++up)
        path.erase(path.rfind('/'));
    return path;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A fresh folder for the log, the environment naming a log file there at level ENTRY, and the
// library loaded from the build tree.
class ServiceLifetime : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        const std::string build = BuildTree();
        ASSERT_FALSE(build.empty()) << "TERVO_BUILD_DIR names the build tree";
        char pattern[] = "/tmp/tervo-lifetime-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        logPath_ = folder_ + "/service.log";
        setenv("TERVO_SRV_LOG", logPath_.c_str(), 1);
        setenv("TERVO_SRV_LOG_LEVEL", "0", 1);
        libraryPath_ = build + "/lib/libTervoSrv.so";
    }

    void TearDown() override
    {
        Unload();
        unsetenv("TERVO_SRV_LOG");
        unsetenv("TERVO_SRV_LOG_LEVEL");
        unsetenv("TERVO_SRV_LOG_ROTATE");
        for (const std::string& name : LogFiles())
            std::remove((folder_ + "/" + name).c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }

    void Load()
    {
        library_ = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        start_ = reinterpret_cast<ServiceCall>(dlsym(library_, "StartTervoService"));
        stop_ = reinterpret_cast<ServiceCall>(dlsym(library_, "StopTervoService"));
        ASSERT_NE(start_, nullptr);
        ASSERT_NE(stop_, nullptr);
    }

    void Unload()
    {
        if (library_ != nullptr) dlclose(library_);
        library_ = nullptr;
    }

    // Stops the service, checking that the call returns 0 after the specified pauses.
    void StopAndCheckPauses()
    {
        auto begin = Clock::now();
        EXPECT_EQ(stop_(), 0);
        auto took = Clock::now() - begin;
        EXPECT_GE(took, kStopPauses);
        EXPECT_LT(took, kStopLimit);
    }

    // The service log file and every file it was rotated into, oldest first.
    std::vector<std::string> LogFiles() const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            }
            closedir(dir);
        }
        // "TervoSrv_<local time>" sorts by time, and before "service.log".
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            bool firstA = a == "service.log", firstB = b == "service.log";
            return firstA != firstB ? firstA : a < b;
        });
        return names;
    }

    std::string Log() const
    {
        std::string text;
        for (const std::string& name : LogFiles())
            text += ReadFile(folder_ + "/" + name);
        return text;
    }

    bool WaitForLog(const std::string& what, std::size_t times = 1) const
    {
        auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Count(Log(), what) < times) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string folder_;
    std::string logPath_;
    std::string libraryPath_;
    void* library_ = nullptr;
    ServiceCall start_ = nullptr;
    ServiceCall stop_ = nullptr;
};

constexpr const char* kStarted = "|INFO   |9900||Watchdog Process started";
constexpr const char* kStopped = "|INFO   |9900||Watchdog Process stopped";
constexpr const char* kWatchdogUp = "|INFO   |9910||Server watchdog started";
constexpr const char* kWatchdogExit = "|TRACE  |9910|ProcSrvWatchdog|Exit with 0";

}  // namespace

TEST_F(ServiceLifetime, WatchdogTicksWhileRunningAndStopTwiceIsHarmless)
{
    // A one-character limit makes the watchdog's first tick rotate the log, which shows the tick.
    setenv("TERVO_SRV_LOG_ROTATE", "1", 1);
    Load();
    EXPECT_EQ(start_(), 0);
    ASSERT_TRUE(WaitForLog(kStarted));
    ASSERT_TRUE(WaitForLog(kWatchdogUp));
    EXPECT_TRUE(WaitForLog("|INFO   |9910|CTervoLogger::OnWatchDogTick|Switch to log file " +
                           folder_ + "/TervoSrv_"));

    StopAndCheckPauses();
    std::string log = Log();
    EXPECT_EQ(Count(log, kStopped), 1u);
    EXPECT_EQ(Count(log, kWatchdogExit), 1u);
    // The sequence, in order.
    const char* steps[] = {
        "|ENTRY  |9900|StartTervoService|",
        "|ENTRY  |9900|ProcControllerStart|",
        "|ENTRY  |9900|ProcClientStart|",
        kStarted,
        "|ENTRY  |9900|StopTervoService|",
        "|ENTRY  |9900|ProcClientStop|",
        "|ENTRY  |9900|ProcControllerStop|",
        "Disconnect all device event received from NonClient:NULL_ID[DISCONNECTED]",
        kWatchdogExit,
        kStopped};
    std::size_t at = 0;
    for (const char* step : steps) {
        std::size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step;
        at = found;
    }

    // Stopping a stopped service takes the same path after the same pauses.
    StopAndCheckPauses();
    log = Log();
    EXPECT_EQ(Count(log, kStopped), 2u);
    EXPECT_EQ(Count(log, kWatchdogExit), 1u);
}

TEST_F(ServiceLifetime, StartsAgainAfterStopAndIgnoresASecondStart)
{
    Load();
    EXPECT_EQ(start_(), 0);
    ASSERT_TRUE(WaitForLog(kWatchdogUp));
    StopAndCheckPauses();

    EXPECT_EQ(start_(), 0);
    // The watchdog's record is used again: a new watchdog that keeps running.
    ASSERT_TRUE(WaitForLog(kWatchdogUp, 2));
    EXPECT_EQ(start_(), 0);
    EXPECT_TRUE(WaitForLog("|WARNING|9900||Service is already running; start ignored"));
    EXPECT_EQ(Count(Log(), kStarted), 2u);
    EXPECT_EQ(Count(Log(), kWatchdogExit), 1u);

    StopAndCheckPauses();
    const std::string log = Log();
    EXPECT_EQ(Count(log, kWatchdogUp), 2u);
    EXPECT_EQ(Count(log, kWatchdogExit), 2u);
    EXPECT_EQ(Count(log, kStopped), 2u);
}

TEST_F(ServiceLifetime, UnloadWithoutStopEndsTheWatchdogBeforeTheLogger)
{
    Load();
    EXPECT_EQ(start_(), 0);
    ASSERT_TRUE(WaitForLog(kWatchdogUp));
    Unload();
    void* still = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "the library stayed loaded after its last dlclose";
    if (still != nullptr) dlclose(still);
    // The watchdog's last line still reached the log: it ended while the logger was there.
    EXPECT_EQ(Count(Log(), kWatchdogExit), 1u);
}

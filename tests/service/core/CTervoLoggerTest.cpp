/*
 * Checks the logger against real files in temporary folders: line format, level threshold, dump
 * layout, rotation by size, settings from the environment, and the free functions that write
 * through the service logger. Most tests use a fixture that opens a log in a new folder and reads
 * it back as lines. Rotation happens in two steps: a limit is set, then OnWatchDogTick compares
 * the byte count with it. The last two tests change process-wide state, so they unset the
 * variables or close the service logger when they finish.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/CTervoLogger.h"

namespace {

// Matches exactly 23 characters, seventeen digits and six separators; tests that compare the rest
// of a line cut it off with substr(23).
const std::string kStamp = R"(\d{4}\.\d{2}\.\d{2}\.\d{2}:\d{2}:\d{2}\.\d{3})";

// Binary mode keeps the string's size equal to the bytes on disk, which the BytesWritten checks
// rely on. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A logger writing to a file of its own in a fresh folder, rotated files beside it.
class LoggerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/tervo-logger-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/service.log";
        // Rotated files are named from this prefix, so pointing it into the test folder lets
        // Files() and TearDown find them.
        logger_.SetPrefix((folder_ + "/TervoSrv").c_str());
        logger_.SetLevel(LOG_ENTRY);
        ASSERT_TRUE(logger_.Open(path_.c_str()));
    }

    void TearDown() override
    {
        // rmdir removes only an empty folder, so the files go first. logger_ is destroyed after
        // TearDown and may still have its file open, which POSIX allows for a removed file.
        for (const std::string& name : Files())
            std::remove((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            }
            closedir(dir);
        }
        return names;
    }

    // Reads the file opened in SetUp. After a rotation that is the old file, and newer lines must
    // be read under the rotated name.
    std::vector<std::string> LogLines() const { return Lines(ReadFile(path_)); }

    std::string folder_;
    std::string path_;
    CTervoLogger logger_;
};

}  // namespace

TEST_F(LoggerFixture, EachLevelHasItsLineFormat)
{
    // The function name "Dropped" marks the levels, WARNING and INFO, whose function field stays
    // empty. Ids are padded to four digits, so 7 becomes 0007, while 65535 keeps its five.
    const struct {
        int level;
        TervoId id;
        const char* function;
        const char* text;
        const char* rest;
    } cases[] = {
        {LOG_ENTRY, 9900, "StartTervoService", "", R"(\|ENTRY  \|9900\|StartTervoService\|)"},
        {LOG_TRACE, 9910, "ProcSrvWatchdog", "Exit with 0",
         R"(\|TRACE  \|9910\|ProcSrvWatchdog\|Exit with 0)"},
        {LOG_DEBUG, 7, "F", "d", R"(\|DEBUG  \|0007\|F\|d)"},
        {LOG_WARNING, 2001, "Dropped", "w x", R"(\|WARNING\|2001\|\|w x)"},
        {LOG_INFO, 9900, "Dropped", "Watchdog Process started",
         R"(\|INFO   \|9900\|\|Watchdog Process started)"},
        {LOG_ERROR, 1000, "CClient::Send", "e", R"(\|ERROR  \|1000\|CClient::Send\|e)"},
        {LOG_SYSTEM, 65535, "S", "s", R"(\|SYSTEM \|65535\|S\|s)"},
    };
    for (const auto& c : cases)
        logger_.Write(c.level, c.id, c.function, c.text);

    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(kStamp + cases[i].rest))) << lines[i];
    }
    EXPECT_EQ(static_cast<std::size_t>(logger_.BytesWritten()), ReadFile(path_).size());
}

TEST_F(LoggerFixture, OnlyLevelsFromTheThresholdUpAreWritten)
{
    logger_.SetLevel(LOG_INFO);
    // Goes one past LOG_SYSTEM, so an invalid level is offered too. Just INFO, ERROR and SYSTEM
    // come through, which also shows that WARNING ranks below INFO.
    for (int level = LOG_ENTRY; level <= LOG_SYSTEM + 1; ++level)
        logger_.Write(level, 1, "F", "t");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("|INFO   |"), std::string::npos);
    EXPECT_NE(lines[1].find("|ERROR  |"), std::string::npos);
    EXPECT_NE(lines[2].find("|SYSTEM |"), std::string::npos);

    logger_.SetLevel(42);  // out of range: kept
    EXPECT_EQ(logger_.Level(), LOG_INFO);
}

TEST(CTervoLogger, WithoutFileNothingIsWrittenOrCounted)
{
    CTervoLogger logger;
    EXPECT_FALSE(logger.IsOpen());
    EXPECT_EQ(logger.Level(), LOG_ERROR);
    logger.Write(LOG_SYSTEM, 1, "F", "t");
    logger.SetDumpEnabled(true);
    logger.Dump("label", 1, "abc", 3);
    logger.OnWatchDogTick();
    EXPECT_EQ(logger.BytesWritten(), 0);
    // A failed Open leaves the logger closed, as it was before.
    EXPECT_FALSE(logger.Open("/nonexistent-folder/x.log"));
    EXPECT_FALSE(logger.IsOpen());
}

TEST_F(LoggerFixture, DumpShowsSixteenBytesPerRowAndBlanksPastTheEnd)
{
    logger_.SetDumpEnabled(true);
    const unsigned char data[20] = {'A', 'B', 'C', 'D', 'E', 'F', 'G',  'H',  'I', 'J',
                                    'K', 'L', 'M', 'N', 'O', 'P', 0x00, 0x7F, ' ', 0xC1};
    logger_.Dump("Reply", 1001, data, sizeof data);

    // The 20 bytes make one row of 16 and one of 4, the second at hexadecimal offset 00010. Its
    // four bytes take 8 digits, and 24 blanks stand in for the 12 absent bytes. In the text column
    // 0x00, 0x7F and 0xC1 become dots, the space stays, and 12 blanks follow.
    const std::vector<std::string> expected = {
        "DUMP   |1001|Reply|size=20",
        "       | 0 1 2 3 4 5 6 7 8 9 A B C D E F  0123456789ABCDEF|",
        "       |--------------------------------  ----------------|",
        "  00000|4142434445464748494A4B4C4D4E4F50  ABCDEFGHIJKLMNOP|",
        "  00010|007F20C1" + std::string(24, ' ') + "  .. ." + std::string(12, ' ') + "|",
    };
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(static_cast<std::size_t>(logger_.BytesWritten()), ReadFile(path_).size());
}

TEST_F(LoggerFixture, DumpNeedsTheFlagAndALevelBelowWarning)
{
    const char data[] = "abc";
    logger_.Dump("off", 1, data, 3);  // flag clear
    logger_.SetDumpEnabled(true);
    logger_.SetLevel(LOG_WARNING);
    logger_.Dump("high", 1, data, 3);
    EXPECT_TRUE(LogLines().empty());

    logger_.SetLevel(LOG_DEBUG);
    // With a null pointer the given length of 5 is ignored and the size is shown as 0.
    logger_.Dump("empty", 2, nullptr, 5);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);  // the heading lines, no rows
    EXPECT_EQ(lines[0], "DUMP   |0002|empty|size=0");
}

TEST_F(LoggerFixture, RotatesOnlyPastTheLimit)
{
    logger_.Write(LOG_ERROR, 1, "F", "first");
    const std::int32_t written = logger_.BytesWritten();
    // A count equal to the limit does not rotate; with the limit one lower, the same count does.
    logger_.SetRotateLimit(written);
    logger_.OnWatchDogTick();
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(logger_.BytesWritten(), written);

    logger_.SetRotateLimit(written - 1);
    logger_.OnWatchDogTick();
    ASSERT_EQ(Files().size(), 2u);
    // The count starts again at 0 for the new file, because the switch notice went into the old
    // one.
    EXPECT_EQ(logger_.BytesWritten(), 0);

    std::string rotated;
    for (const std::string& name : Files()) {
        if (name != "service.log") rotated = folder_ + "/" + name;
    }
    EXPECT_TRUE(
        std::regex_match(rotated, std::regex(folder_ + R"(/TervoSrv_\d{4}(\.\d{2}){5}\.log)")))
        << rotated;
    const std::vector<std::string> old = LogLines();
    ASSERT_EQ(old.size(), 2u);
    // This notice carries its function name, although an INFO line passed to Write has that field
    // empty.
    EXPECT_EQ(old[1].substr(23),
              "|INFO   |9910|CTervoLogger::OnWatchDogTick|Switch to log file " + rotated);

    logger_.Write(LOG_ERROR, 2, "F", "second");
    const std::vector<std::string> fresh = Lines(ReadFile(rotated));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0].find("|0002|F|second"), std::string::npos);
    // The extra 1 is the line's newline, which getline removed.
    EXPECT_EQ(static_cast<std::size_t>(logger_.BytesWritten()), fresh[0].size() + 1);
}

TEST_F(LoggerFixture, RotationThatCannotOpenTheNewFileEndsLogging)
{
    logger_.SetPrefix("/nonexistent-folder/TervoSrv");
    // With a limit of 0, one written line is enough to make the next tick rotate.
    logger_.SetRotateLimit(0);
    logger_.Write(LOG_ERROR, 1, "F", "before");
    logger_.OnWatchDogTick();
    EXPECT_FALSE(logger_.IsOpen());
    logger_.Write(LOG_ERROR, 1, "F", "after");
    const std::vector<std::string> lines = LogLines();
    // The two lines are "before" and the switch notice, which reaches the old file even though the
    // new one cannot be opened. "after" is dropped because the logger is closed by then.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("Switch to log file /nonexistent-folder/TervoSrv_"), std::string::npos);
}

TEST_F(LoggerFixture, ReopenedFileKeepsCountingFromItsSize)
{
    logger_.Write(LOG_ERROR, 1, "F", "one");
    const std::int32_t written = logger_.BytesWritten();
    CTervoLogger second;
    ASSERT_TRUE(second.Open(path_.c_str()));
    // Counting from 0 would let a reopened file grow past the limit by its earlier size before it
    // rotated.
    EXPECT_EQ(second.BytesWritten(), written);
}

TEST(CTervoLogger, EnvironmentNamesFileLevelAndLimit)
{
    char pattern[] = "/tmp/tervo-logenv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/env.log";

    // Levels "0" and "6" are accepted; "7", "2x" and the empty text leave LOG_ERROR. Only the
    // limit "1" leads to a rotation: "0", "-5", "abc" and an unset variable do not, although
    // SetRotateLimit(0) does.
    const struct {
        const char* level;
        const char* limit;
        int expectedLevel;
        bool rotates;
    } cases[] = {
        {"0", "1", LOG_ENTRY, true},   {"6", nullptr, LOG_SYSTEM, false},
        {"7", "0", LOG_ERROR, false},  {"2x", "-5", LOG_ERROR, false},
        {"", "abc", LOG_ERROR, false},
    };
    for (const auto& c : cases) {
        setenv(kLogFileVariable, path.c_str(), 1);
        setenv(kLogLevelVariable, c.level, 1);
        if (c.limit != nullptr)
            setenv(kLogRotateVariable, c.limit, 1);
        else
            unsetenv(kLogRotateVariable);
        {
            // The inner block destroys the logger before the folder is searched and its files are
            // removed.
            CTervoLogger logger;
            logger.OpenFromEnvironment();
            ASSERT_TRUE(logger.IsOpen()) << c.level;
            EXPECT_EQ(logger.Level(), c.expectedLevel) << c.level;
            logger.Write(LOG_SYSTEM, 1, "F", "text");
            logger.OnWatchDogTick();
            // A line has just been written, so a count of 0 can only mean that the tick rotated.
            EXPECT_EQ(logger.BytesWritten() == 0, c.rotates) << c.level;
        }
        // Rotated files land beside the named one.
        if (DIR* dir = opendir(folder.c_str())) {
            int rotated = 0;
            while (dirent* entry = readdir(dir)) {
                if (std::strncmp(entry->d_name, "TervoSrv_", 9) == 0) {
                    ++rotated;
                    std::remove((folder + "/" + entry->d_name).c_str());
                }
            }
            closedir(dir);
            EXPECT_EQ(rotated, c.rotates ? 1 : 0) << c.level;
        }
        // Removed in each round, since the next logger would otherwise start counting from the
        // size of the leftover file.
        std::remove(path.c_str());
    }

    unsetenv(kLogFileVariable);
    CTervoLogger off;
    // The level variable is still set here, so it is the absent file name that keeps the logger
    // closed.
    off.OpenFromEnvironment();
    EXPECT_FALSE(off.IsOpen());
    unsetenv(kLogLevelVariable);
    unsetenv(kLogRotateVariable);
    rmdir(folder.c_str());
}

TEST(ServiceLog, FreeFunctionsWriteThroughTheServiceLogger)
{
    CTervoLogger* logger = ServiceLogger();
    ASSERT_NE(logger, nullptr);
    char pattern[] = "/tmp/tervo-servicelog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/service.log";
    ASSERT_TRUE(logger->Open(path.c_str()));
    logger->SetLevel(LOG_ENTRY);

    TervoLogEntry(9900, "StartTervoService");
    TervoLog(LOG_ERROR, 2001, "CClient::Send", "Send failed due to %i", -14);
    // Of the 600 characters 511 remain, as the terminating null takes the last place in the
    // buffer.
    TervoLog(LOG_INFO, 9900, "Ignored", "%s", std::string(600, 'x').c_str());

    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(kStamp + R"(\|ENTRY  \|9900\|StartTervoService\|)")));
    EXPECT_TRUE(std::regex_match(
        lines[1],
        std::regex(kStamp + R"(\|ERROR  \|2001\|CClient::Send\|Send failed due to -14)")));
    // Texts are cut to their 512-byte buffer.
    EXPECT_EQ(lines[2], lines[2].substr(0, 23) + "|INFO   |9900||" + std::string(511, 'x'));

    // The free functions share this logger with the whole process, so its level is put back and
    // its file closed before the folder goes.
    logger->SetLevel(LOG_ERROR);
    logger->Close();
    std::remove(path.c_str());
    rmdir(pattern);
}

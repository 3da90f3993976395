// The communication log: file names, the record layout, and records of two threads.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "transport/CommLog.h"

namespace {

namespace fs = std::filesystem;

// Matches the time stamp inside a record. File names arrange date and time differently and need a
// pattern of their own.
constexpr const char* kTimeStampPattern = R"(\d{4}\.\d{2}\.\d{2}\.\d{2}:\d{2}:\d{2}\.\d{3})";
constexpr const char* kMaskedTimeStamp = "YYYY.MM.DD.hh:mm:ss.mmm";

// Binary mode keeps each byte as written. A file that cannot be opened gives an empty string, so
// callers that need the file must check for that.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MaskTimeStamps(const std::string& text)
{
    // Putting fixed text in place of each time stamp lets whole records be compared exactly.
    return std::regex_replace(text, std::regex(kTimeStampPattern), kMaskedTimeStamp);
}

fs::path SourceDir()
{
    // The variable lets the tests find their data when the source tree is not where it was at
    // build time. Without it, the path the compiler recorded for this source is used.
    if (const char* dir = std::getenv("TERVO_SOURCE_DIR"))
        return fs::path(dir) / "tests/service/transport";
    return fs::path(__FILE__).parent_path();
}

class CommLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "CommLogTestXXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer, and
        // pattern holds the real folder afterwards. Each test gets a folder of its own, which lets
        // the tests count files.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        // The log is closed before its folder is removed. The error_code form of remove_all
        // reports trouble without throwing, so cleaning up cannot end the test run.
        log_.Close();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> files;
        for (const auto& item : fs::directory_iterator(folder_))
            files.push_back(item.path());
        return files;
    }
    // Opens the log in the test's folder and returns its path.
    fs::path OpenLog()
    {
        MakeCommLogName(log_, folder_.c_str(), "10.0.0.5");
        const auto files = Files();
        // An empty path means that there was not exactly one file, so a test can detect a failed
        // open.
        return files.size() == 1 ? files[0] : fs::path();
    }

    std::string folder_;
    CommLogFile log_;
};

struct NameCase {
    const char* name;
    const char* folder;
    const char* address;
    const char* expected;
};

// GoogleTest finds this function by its argument type and prints the short case name in place of
// the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommLogName : public testing::TestWithParam<NameCase>
{};

TEST_P(CommLogName, IsFolderProductAddressAndLocalTime)
{
    // The small numbers show the padding: month 3 becomes 03, and 45 milliseconds become 045.
    const CommLogTime time{2024, 3, 7, 9, 5, 2, 45};
    char name[kCommLogNameSize];
    FormatCommLogName(name, sizeof(name), GetParam().folder, GetParam().address, time);
    EXPECT_STREQ(name, GetParam().expected);
}

// Only the address is cleaned. Slash, backslash, colon, tab and 0x7f each become an underscore,
// while dots stay. In the last case the replaced 0x7f is followed by the separator, hence the two
// underscores after d. The folder keeps its slashes and spaces, and a null folder counts as an
// empty one.
INSTANTIATE_TEST_SUITE_P(
    CommLog, CommLogName,
    testing::Values(
        NameCase{"InFolder", "/var/log/tervo", "192.168.0.20",
                 "/var/log/tervo/TervoSuite_192.168.0.20_2024.03.07_09.05.02.045.log"},
        NameCase{"EmptyFolder", "", "COM3", "TervoSuite_COM3_2024.03.07_09.05.02.045.log"},
        NameCase{"NoFolder", nullptr, "HXPCI0", "TervoSuite_HXPCI0_2024.03.07_09.05.02.045.log"},
        NameCase{"SlashInAddress", "/home/a user/.config", "../x",
                 "/home/a user/.config/TervoSuite_.._x_2024.03.07_09.05.02.045.log"},
        NameCase{"UnsafeCharacters", "logs", "a:b\\c\td\x7f",
                 "logs/TervoSuite_a_b_c_d__2024.03.07_09.05.02.045.log"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(CommLogTest, OpensOneFileNamedAfterTheAddressAndTheTimeOfOpening)
{
    const fs::path path = OpenLog();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(log_.IsOpen());
    EXPECT_TRUE(std::regex_match(
        path.filename().string(),
        std::regex(
            R"(TervoSuite_10\.0\.0\.5_\d{4}\.\d{2}\.\d{2}_\d{2}\.\d{2}\.\d{2}\.\d{3}\.log)")));

    // A second connect to the same device keeps writing into the same file.
    MakeCommLogName(log_, folder_.c_str(), "10.0.0.5");
    // The name contains the time of opening, so a log that was opened anew would normally show up
    // as a second file.
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(CommLogTest, WithoutAFolderTheFileGoesToTheCurrentDirectory)
{
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    MakeCommLogName(log_, "", "COM3");
    // The working directory belongs to the whole process. It is put back before the assertions,
    // because a failing ASSERT leaves the function and later tests would run in a deleted folder.
    fs::current_path(before);

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("TervoSuite_COM3_", 0), 0u);
}

TEST_F(CommLogTest, AFileThatCannotBeCreatedTurnsTheLogOff)
{
    // The log does not create a missing folder, so the open fails and the log stays closed.
    MakeCommLogName(log_, (folder_ + "/missing").c_str(), "10.0.0.5");
    EXPECT_FALSE(log_.IsOpen());
    CommLogWrite("XY\r", 3, &log_);  // must be harmless
    EXPECT_TRUE(Files().empty());
}

TEST_F(CommLogTest, TwoLetterCommandIsSizeThreeWithADot)
{
    const fs::path path = OpenLog();
    CommLogWrite("XY\r", 3, &log_);
    // The size counts the carriage return, which is shown as a dot. The file is read while the log
    // is still open, so a record must have reached it by the time the call returns.
    EXPECT_EQ(MaskTimeStamps(ReadFile(path)),
              std::string("  Dev <- Client ") + kMaskedTimeStamp + " Size=3\nXY.\n");
}

TEST_F(CommLogTest, LongResponseStandsInLinesOfEightyCharacters)
{
    const fs::path path = OpenLog();
    // 200 characters make lines of 80, 80 and 40. A different letter for each stretch shows a
    // break in the wrong place, which equal letters would hide.
    std::string response(200, 'a');
    std::fill(response.begin() + 80, response.begin() + 160, 'b');
    std::fill(response.begin() + 160, response.end(), 'c');
    CommLogRead(response.data(), static_cast<int>(response.size()), &log_);

    std::istringstream lines(ReadFile(path));
    std::string header;
    std::getline(lines, header);
    EXPECT_TRUE(std::regex_match(
        header, std::regex(std::string(R"(  Dev -> Client )") + kTimeStampPattern + " Size=200")))
        << header;
    std::vector<std::string> data;
    // The loop collects everything up to the end of the file, so an extra blank line after the
    // record would fail the comparison too.
    for (std::string line; std::getline(lines, line);)
        data.push_back(line);
    EXPECT_EQ(data, (std::vector<std::string>{std::string(80, 'a'), std::string(80, 'b'),
                                              std::string(40, 'c')}));
}

TEST_F(CommLogTest, NothingIsWrittenWithoutBytesOrCount)
{
    const fs::path path = OpenLog();
    // The four calls cover null data, a count of zero, a negative count and a null log. None of
    // them may leave even a header behind.
    CommLogWrite(nullptr, 3, &log_);
    CommLogWrite("XY\r", 0, &log_);
    CommLogRead("XY\r", -1, &log_);
    CommLogRead("XY\r", 3, nullptr);
    EXPECT_EQ(ReadFile(path), "");
}

// A connect-time exchange, compared with the expected file (time stamps masked).
TEST_F(CommLogTest, ExchangeMatchesTheGoldenFile)
{
    const fs::path path = OpenLog();
    const std::string revision = "\x12\x16\r";
    const std::string reply = "TM0037 Rev 2.1.0\r\n:";
    // The explicit length of 4 is needed because the literal contains zero bytes, and the usual
    // constructor would stop at the first one.
    std::string record("\x82\x00\xdc\x00", 4);  // a binary block with the top bit set
    // This brings the record to 4 + 90 + 4 = 98 bytes, so it runs past the 80-character line.
    // Where char is signed, 0x82, 0xdc and 0xff are negative, which tests how the log decides what
    // is printable.
    record += std::string(90, 'Z') + "\xff~ \t";

    CommLogWrite("\r\r", 2, &log_);
    CommLogRead("::", 2, &log_);
    CommLogWrite("EO0\r", 4, &log_);
    CommLogRead(":", 1, &log_);
    CommLogWrite(revision.data(), static_cast<int>(revision.size()), &log_);
    CommLogRead(reply.data(), static_cast<int>(reply.size()), &log_);
    CommLogRead(record.data(), static_cast<int>(record.size()), &log_);
    CommLogClose(&log_);
    EXPECT_FALSE(log_.IsOpen());

    const std::string expected = ReadFile(SourceDir() / "data/CommLogExchange.log");
    // ReadFile gives an empty string for a file it cannot find, so this check separates a missing
    // golden file from a real difference.
    ASSERT_FALSE(expected.empty()) << "golden file missing";
    EXPECT_EQ(MaskTimeStamps(ReadFile(path)), expected);
}

// The I/O thread and the background reader log into the same file at the same time.
TEST_F(CommLogTest, RecordsOfTwoThreadsNeverInterleave)
{
    constexpr int kRecords = 300;
    const fs::path path = OpenLog();
    // 170 characters fill lines of 80, 80 and 10. With its header a record takes four lines, so
    // two threads writing without a common lock could mix them.
    const std::string sent(170, 'S');
    const std::string read(170, 'R');
    std::thread writer([&] {
        for (int i = 0; i < kRecords; ++i)
            CommLogWrite(sent.data(), 170, &log_);
    });
    std::thread reader([&] {
        for (int i = 0; i < kRecords; ++i)
            CommLogRead(read.data(), 170, &log_);
    });
    writer.join();
    reader.join();

    std::istringstream lines(ReadFile(path));
    int records = 0;
    for (std::string header; std::getline(lines, header); ++records) {
        // The arrow in the header tells which thread wrote the record, and so which letter its
        // three data lines must hold.
        const char letter = header.find("<-") != std::string::npos ? 'S' : 'R';
        const std::vector<std::string> expected{std::string(80, letter), std::string(80, letter),
                                                std::string(10, letter)};
        for (const std::string& want : expected) {
            std::string line;
            std::getline(lines, line);
            // The check stops at the first torn record, because after it headers and data lines
            // would no longer be in step.
            ASSERT_EQ(line, want) << "record " << records << " torn";
        }
    }
    // Intact records are not enough. All 600 must be there, so a record that was dropped when the
    // threads met is noticed as well.
    EXPECT_EQ(records, 2 * kRecords);
}

}  // namespace

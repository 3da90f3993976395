// The option words of a connection string: parser, writer and description.

#include "core/ConnectionOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// understood is the expected return value: 1 when every word was recognised, 0 when at least one
// was not. The flags are checked in both cases, because recognised words take effect even beside
// an unknown one.
struct OptionsCase {
    const char* text;
    int understood;
    std::uint8_t silent, dataRecord, interrupt, message, commLog;
    const char* path;
};

// GoogleTest calls this to show the parameter in its messages. Null needs its own text, as
// streaming a null char pointer is undefined.
void PrintTo(const OptionsCase& c, std::ostream* os)
{
    *os << '"' << (c.text ? c.text : "null") << '"';
}

class ParseConnectionOptionsTest : public testing::TestWithParam<OptionsCase>
{};

TEST_P(ParseConnectionOptionsTest, SetsTheFlags)
{
    const OptionsCase& c = GetParam();
    ConnectionOptions options;
    options.Silent = 1;  // the parse starts from the defaults
    // A leftover path shows that the parse clears the folder too, not just the flags.
    std::strcpy(options.CommLogPath, "stale");
    EXPECT_EQ(ParseConnectionOptions(options, c.text), c.understood);
    EXPECT_EQ(options.Silent, c.silent);
    EXPECT_EQ(options.DataRecord, c.dataRecord);
    EXPECT_EQ(options.Interrupt, c.interrupt);
    EXPECT_EQ(options.Message, c.message);
    EXPECT_EQ(options.CommLog, c.commLog);
    EXPECT_STREQ(options.CommLogPath, c.path);
}

// Without any words the result is 0, 1, 1, 1, 0 and an empty path, so each row differs from that
// only where a word acted. In the last two rows -commlog still sets its flag, but the folder text
// is then read as a word of its own and is not recognised, which gives 0 and an empty path.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseConnectionOptionsTest,
    testing::Values(
        OptionsCase{nullptr, 1, 0, 1, 1, 1, 0, ""}, OptionsCase{"", 1, 0, 1, 1, 1, 0, ""},
        OptionsCase{"-s", 1, 1, 1, 1, 1, 0, ""}, OptionsCase{"-droff -cfoff", 1, 0, 0, 1, 0, 0, ""},
        OptionsCase{"  -eioff   -droff  ", 1, 0, 0, 0, 1, 0, ""},
        // Letter case counts, and an unknown word is skipped without stopping the rest.
        OptionsCase{"-DROFF", 0, 0, 1, 1, 1, 0, ""},
        OptionsCase{"-DROFF -eioff", 0, 0, 1, 0, 1, 0, ""},
        OptionsCase{"droff -s", 0, 1, 1, 1, 1, 0, ""}, OptionsCase{"-drof", 0, 0, 1, 1, 1, 0, ""},
        OptionsCase{"-droffx", 0, 0, 1, 1, 1, 0, ""},
        // A word is looked at from its first '-' on.
        OptionsCase{"x-droff", 1, 0, 0, 1, 1, 0, ""}, OptionsCase{"-commlog", 1, 0, 1, 1, 1, 1, ""},
        OptionsCase{"-commlog \"C:\\logs\"", 1, 0, 1, 1, 1, 1, "C:\\logs"},
        OptionsCase{"-commlog \"/var/log/my logs\" -droff", 1, 0, 0, 1, 1, 1, "/var/log/my logs"},
        OptionsCase{"-commlog \"/tmp/a\"-droff", 1, 0, 0, 1, 1, 1, "/tmp/a"},
        OptionsCase{"-commlog \"/tmp/open ended", 1, 0, 1, 1, 1, 1, "/tmp/open ended"},
        // An empty quoted folder is an empty folder; the words after it still count.
        OptionsCase{"-commlog \"\" -droff -eioff", 1, 0, 0, 0, 1, 1, ""},
        // Only a quote right after the word's blank starts a folder.
        OptionsCase{"-commlog  \"/tmp\"", 0, 0, 1, 1, 1, 1, ""},
        OptionsCase{"-commlog /tmp", 0, 0, 1, 1, 1, 1, ""}));

TEST(ConnectionOptionsTest, CommLogFolderIsCutTo255Characters)
{
    const std::string folder(400, 'f');
    // The 400 characters are cut to 255, yet -cfoff after the closing quote must still count, so
    // the parser has to read on to the quote and not stop at the cut.
    const std::string text = "-commlog \"" + folder + "\" -cfoff";
    ConnectionOptions options;
    EXPECT_EQ(ParseConnectionOptions(options, text.c_str()), 1);
    EXPECT_EQ(std::string(options.CommLogPath), folder.substr(0, kCommLogPathSize - 1));
    EXPECT_EQ(options.Message, 0);
}

// The first six fields are the options to write; the last two are the texts expected from the two
// functions.
struct FormatCase {
    std::uint8_t silent, dataRecord, interrupt, message, commLog;
    const char* path;
    const char* words;
    const char* description;
};

class FormatConnectionOptionsTest : public testing::TestWithParam<FormatCase>
{};

TEST_P(FormatConnectionOptionsTest, WritesWordsAndDescription)
{
    const FormatCase& c = GetParam();
    ConnectionOptions options;
    options.Silent = c.silent;
    options.DataRecord = c.dataRecord;
    options.Interrupt = c.interrupt;
    options.Message = c.message;
    options.CommLog = c.commLog;
    std::strcpy(options.CommLogPath, c.path);
    char out[kOptionsTextSize];
    // Filling the buffer with 'x' shows that each function ends its text itself. In the row with
    // default options, a missing terminator would make the expected empty string fail.
    std::memset(out, 'x', sizeof(out));
    EXPECT_STREQ(FormatConnectionOptions(options, out), c.words);
    std::memset(out, 'x', sizeof(out));
    EXPECT_STREQ(DescribeConnectionOptions(options, out), c.description);
}

// Silent hides the rest: the third row has every other option changed too, yet gives only "-s".
// Otherwise the order is fixed as data record, interrupt, message, log, with blanks between words
// and commas in the description. The folder appears in the words, quoted even when empty, but not
// in the description.
INSTANTIATE_TEST_SUITE_P(
    Options, FormatConnectionOptionsTest,
    testing::Values(
        FormatCase{0, 1, 1, 1, 0, "", "", ""},
        FormatCase{1, 1, 1, 1, 0, "", "-s", "Option: Silent"},
        FormatCase{1, 0, 0, 0, 1, "/tmp", "-s", "Option: Silent"},
        FormatCase{0, 0, 1, 1, 0, "", "-droff", "Option: Data Record Off"},
        FormatCase{0, 1, 0, 1, 0, "", "-eioff", "Option: Interrupt Off"},
        FormatCase{0, 1, 1, 0, 0, "", "-cfoff", "Option: Message Off"},
        FormatCase{0, 0, 1, 0, 0, "", "-droff -cfoff", "Option: Data Record Off, Message Off"},
        FormatCase{0, 1, 1, 1, 1, "C:\\logs", "-commlog \"C:\\logs\"", "Option: Log Communication"},
        FormatCase{0, 1, 1, 1, 1, "", "-commlog \"\"", "Option: Log Communication"},
        FormatCase{0, 0, 0, 0, 1, "/var/log/a b", "-droff -eioff -cfoff -commlog \"/var/log/a b\"",
                   "Option: Data Record Off, Interrupt Off, Message Off, Log Communication"}));

// Silent stays 0 here, because with it set only "-s" would be written and the other settings would
// be lost on the way back. The folder contains a blank, so the trip also depends on its quotes.
TEST(ConnectionOptionsTest, WrittenWordsParseBackToTheSameOptions)
{
    ConnectionOptions written;
    written.DataRecord = 0;
    written.Message = 0;
    written.CommLog = 1;
    std::strcpy(written.CommLogPath, "/var/log/tervo comm");
    char words[kOptionsTextSize];
    FormatConnectionOptions(written, words);

    ConnectionOptions read;
    // A result of 1 means that the parser recognised everything the writer produced; the
    // comparisons below then check the values.
    ASSERT_EQ(ParseConnectionOptions(read, words), 1);
    EXPECT_EQ(read.Silent, written.Silent);
    EXPECT_EQ(read.DataRecord, written.DataRecord);
    EXPECT_EQ(read.Interrupt, written.Interrupt);
    EXPECT_EQ(read.Message, written.Message);
    EXPECT_EQ(read.CommLog, written.CommLog);
    EXPECT_STREQ(read.CommLogPath, written.CommLogPath);
}

}  // namespace

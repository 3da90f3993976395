// The suite's result texts and the reply clean-up that every error line of the tools goes through.

#include <gtest/gtest.h>

#include "client/errors/ErrorText.h"

namespace {

struct CodeCase {
    TervoError Code;
    const char* Text;
};

TEST(ErrorText, TableTextsKeepTheirSpellings)
{
    // Spellings such as "unknow" and "resetted" are part of the expected text. Correcting them
    // here alone makes the test fail.
    const CodeCase cases[] = {
        {0, "Operation successful"},
        {-400, "General OS failure due to unknow reason."},
        {-503, "Server resources locked for dedicated use"},
        {-505, "Resources is queued for deletion"},
        {-506, "Server closed or resetted"},
        {-596, "Server timed out"},
        {-620, "Failed to compress program"},
    };
    for (const CodeCase& entry : cases)
        EXPECT_EQ(ErrorText(entry.Code), QString::fromLatin1(entry.Text)) << entry.Code;
}

TEST(ErrorText, CodesWithoutTextGiveEmptyText)
{
    for (TervoError code : {-204, -509, -510, -592, 1, 5})
        EXPECT_TRUE(ErrorText(code).isEmpty()) << code;
}

TEST(ErrorText, ErrorWithReplyJoinsTextCodeAndCleanedReply)
{
    EXPECT_EQ(ErrorWithReply(-503, QByteArray()),
              QStringLiteral("Server resources locked for dedicated use (-503)"));
    // Code -592 has no text, so the line starts with the space that would have separated text and
    // code.
    EXPECT_EQ(ErrorWithReply(-592, QByteArray()), QStringLiteral(" (-592)"));
    // The colon goes first and then the CR LF, which leaves "?" as the reply. An empty reply, as
    // above, drops the "with reply" part.
    EXPECT_EQ(ErrorWithReply(-10, QByteArrayLiteral("?\r\n:")),
              QStringLiteral("Operation not supported (-10) with reply: ?"));
}

// Reply is a QByteArray with its own length because one case holds a NUL byte in the middle.
struct CleanCase {
    QByteArray Reply;
    bool StripColon;
    bool StripPrompt;
    const char* Expected;
};

TEST(CleanReply, RemovesOnePromptAndTrims)
{
    // Only one prompt character is taken: "::" becomes ":". CR LF turns into LF, the text ends at
    // a NUL, and bytes are read as Latin-1, so 0xE9 comes out as the two UTF-8 bytes C3 A9.
    const CleanCase cases[] = {
        {QByteArrayLiteral("?\r\n:"), true, false, "?"},
        {QByteArrayLiteral(" 1.0000\r\n:"), true, false, "1.0000"},
        {QByteArrayLiteral("::"), true, false, ":"},
        {QByteArrayLiteral("ABC>"), true, true, "ABC"},
        {QByteArrayLiteral("ABC:"), false, true, "ABC:"},
        {QByteArrayLiteral("A\r\nB\r\n:"), true, false, "A\nB"},
        {QByteArray("OK\0junk:", 8), true, false, "OK"},
        {QByteArrayLiteral("caf\xe9:"), true, false, "caf\xc3\xa9"},
    };
    for (const CleanCase& entry : cases)
        EXPECT_EQ(CleanReply(entry.Reply, entry.StripColon, entry.StripPrompt),
                  QString::fromUtf8(entry.Expected))
            << entry.Reply.toHex().constData();
}

}  // namespace

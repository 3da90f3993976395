/*
 * Turns option words into ConnectionOptions and back. Parsing cuts a local copy of the text at
 * blanks, classifies each word and applies it to options that start from the defaults; only
 * "-commlog" may also consume the quoted text behind it. Formatting uses the same word constants,
 * so what it writes can be parsed again. The description is a separate, one-way text.
 */
#include "core/ConnectionOptions.h"

#include <cstring>

#include "core/BoundedFormat.h"

namespace {

constexpr std::size_t kMaxOptionsInput = 1023;
constexpr char kBlank = ' ';
constexpr char kQuote = '"';

constexpr const char* kWordSilent = "-s";
constexpr const char* kWordDataRecordOff = "-droff";
constexpr const char* kWordInterruptOff = "-eioff";
constexpr const char* kWordMessageOff = "-cfoff";
constexpr const char* kWordCommLog = "-commlog";

// Appends text to out (kOptionsTextSize bytes), after a blank when out is not empty.
void AppendWord(char* out, const char* word)
{
    // The end is found by length on each call, so out must already be terminated;
    // FormatConnectionOptions clears it first.
    const std::size_t used = std::strlen(out);
    FormatTo(out + used, kOptionsTextSize - used, "%s%s", used > 0 ? " " : "", word);
}

// Reads the quoted folder that may follow "-commlog" at `cursor` (the character right
// after the blank that ended the word). Returns where the next word may start.
char* ReadCommLogPath(ConnectionOptions& options, char* cursor)
{
    // Only a quote directly at the cursor starts a folder; after a second blank the quoted text is
    // read as ordinary words.
    if (*cursor != kQuote) return cursor;
    char* path = cursor + 1;
    char* closing = std::strchr(path, kQuote);
    // The folder runs to the closing quote, not to a blank: for "/tmp/a b" in quotes the length is
    // 8. Without a closing quote it takes the rest of the text.
    const std::size_t length =
        closing != nullptr ? static_cast<std::size_t>(closing - path) : std::strlen(path);
    const std::size_t kept = length < kCommLogPathSize - 1 ? length : kCommLogPathSize - 1;
    std::memcpy(options.CommLogPath, path, kept);
    options.CommLogPath[kept] = '\0';
    // Resumes after the full length, even when only the first 255 characters were kept, so the
    // cut-off tail is not mistaken for option words.
    return closing != nullptr ? closing + 1 : path + length;
}

enum class OptionWord {
    Unknown,
    Silent,
    DataRecordOff,
    InterruptOff,
    MessageOff,
    CommLog
};

// What a word means, looked at from its first '-' on (letter case counts).
OptionWord ClassifyWord(const char* word)
{
    // Text before the first '-' is ignored: "x-s" counts as "-s", while "-S" is unknown.
    const char* option = std::strchr(word, '-');
    if (option == nullptr) return OptionWord::Unknown;
    if (std::strcmp(option, kWordSilent) == 0) return OptionWord::Silent;
    if (std::strcmp(option, kWordDataRecordOff) == 0) return OptionWord::DataRecordOff;
    if (std::strcmp(option, kWordInterruptOff) == 0) return OptionWord::InterruptOff;
    if (std::strcmp(option, kWordMessageOff) == 0) return OptionWord::MessageOff;
    if (std::strcmp(option, kWordCommLog) == 0) return OptionWord::CommLog;
    return OptionWord::Unknown;
}

// Applies one word that ended at a blank (more follows) or at the end of the text; returns
// where the next word may start, or nullptr when the word was not understood.
char* ApplyWord(ConnectionOptions& options, const char* word, char* next, bool moreFollows)
{
    switch (ClassifyWord(word)) {
    case OptionWord::Silent:
        options.Silent = 1;
        return next;
    case OptionWord::DataRecordOff:
        options.DataRecord = 0;
        return next;
    case OptionWord::InterruptOff:
        options.Interrupt = 0;
        return next;
    case OptionWord::MessageOff:
        options.Message = 0;
        return next;
    case OptionWord::CommLog:
        options.CommLog = 1;
        // A repeated "-commlog" drops the folder an earlier one set.
        options.CommLogPath[0] = '\0';
        return moreFollows ? ReadCommLogPath(options, next) : next;
    case OptionWord::Unknown:
        break;
    }
    return nullptr;
}

}  // namespace

void SetDefaultConnectionOptions(ConnectionOptions& options)
{
    options = ConnectionOptions{};
}

bool WantsEvents(const ConnectionOptions& options)
{
    return options.Silent == 0 &&
           (options.DataRecord != 0 || options.Interrupt != 0 || options.Message != 0);
}

int ParseConnectionOptions(ConnectionOptions& options, const char* text)
{
    SetDefaultConnectionOptions(options);
    if (text == nullptr) return 1;

    // Words are ended in place by overwriting the blank after them, so the parse needs a writable
    // copy.
    char copy[kMaxOptionsInput + 1] = {};
    CopyText(copy, text);

    int understood = 1;
    char* cursor = copy;
    while (*cursor != '\0') {
        if (*cursor == kBlank) {
            ++cursor;
            continue;
        }
        char* word = cursor;
        char* end = std::strchr(word, kBlank);
        const bool moreFollows = end != nullptr;
        if (moreFollows) *end = '\0';
        char* next = moreFollows ? end + 1 : word + std::strlen(word);
        char* resume = ApplyWord(options, word, next, moreFollows);
        // An unknown word only lowers the result: "-s foo -droff" returns 0, yet Silent is 1 and
        // DataRecord is 0.
        if (resume == nullptr) understood = 0;
        cursor = resume != nullptr ? resume : next;
    }
    return understood;
}

char* FormatConnectionOptions(const ConnectionOptions& options, char* out)
{
    std::memset(out, 0, kOptionsTextSize);
    // The other switches are not written when silent, so "-s -droff" comes back as "-s" and parses
    // with DataRecord at 1. WantsEvents is false either way.
    if (options.Silent != 0) {
        AppendWord(out, kWordSilent);
        return out;
    }
    if (options.DataRecord == 0) AppendWord(out, kWordDataRecordOff);
    if (options.Interrupt == 0) AppendWord(out, kWordInterruptOff);
    if (options.Message == 0) AppendWord(out, kWordMessageOff);
    // An empty folder is written as two quotes, which ReadCommLogPath reads back as empty. With
    // all three "off" words and a 255-character folder the text is 21 + 266 = 287 characters, well
    // within kOptionsTextSize.
    if (options.CommLog == 1) {
        Format512 commLog("%s %c%s%c", kWordCommLog, kQuote, options.CommLogPath, kQuote);
        AppendWord(out, commLog);
    }
    return out;
}

char* DescribeConnectionOptions(const ConnectionOptions& options, char* out)
{
    std::memset(out, 0, kOptionsTextSize);
    if (options.Silent != 0) {
        FormatTo(out, kOptionsTextSize, "Option: Silent");
        return out;
    }
    const char* items[4] = {};
    int count = 0;
    if (options.DataRecord == 0) items[count++] = "Data Record Off";
    if (options.Interrupt == 0) items[count++] = "Interrupt Off";
    if (options.Message == 0) items[count++] = "Message Off";
    if (options.CommLog == 1) items[count++] = "Log Communication";
    for (int i = 0; i < count; ++i) {
        const std::size_t used = std::strlen(out);
        // The heading goes out with the first item, so options at their defaults leave out empty.
        FormatTo(out + used, kOptionsTextSize - used, "%s%s", i == 0 ? "Option: " : ", ", items[i]);
    }
    return out;
}

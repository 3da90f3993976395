/*
 * Appends time-stamped lines and hex dumps to one log file and moves on to a new file once enough
 * has been written. TervoLog drops a message that the level or a closed log rules out before
 * formatting it; Write then stamps the text and prints it. AddWritten keeps the size of the
 * current file as lines and dumps go out, and OnWatchDogTick compares that size with the limit and
 * switches files. The file and its count are shared between threads and guarded by lock_.
 */
#include "core/CTervoLogger.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "core/BoundedFormat.h"
#include "core/ServiceNames.h"

namespace {

constexpr std::size_t kTimeStampSize = 32;
constexpr int kDumpRowBytes = 16;
constexpr std::int32_t kMaxWritten = std::numeric_limits<std::int32_t>::max();

// One line format per level, in level order. WARNING and INFO lines carry no function name.
constexpr const char* kLineFormats[] = {
    "%s|ENTRY  |%4.4i|%s|%s\n", "%s|TRACE  |%4.4i|%s|%s\n", "%s|DEBUG  |%4.4i|%s|%s\n",
    "%s|WARNING|%4.4i||%s\n",   "%s|INFO   |%4.4i||%s\n",   "%s|ERROR  |%4.4i|%s|%s\n",
    "%s|SYSTEM |%4.4i|%s|%s\n",
};
// Taken from the table, so IsLevel admits just the indexes 0 to 6 that have a line format.
constexpr int kLevelCount = static_cast<int>(sizeof kLineFormats / sizeof kLineFormats[0]);

constexpr const char* kDumpHeader = "       | 0 1 2 3 4 5 6 7 8 9 A B C D E F  0123456789ABCDEF|\n";
constexpr const char* kDumpRule = "       |--------------------------------  ----------------|\n";

struct LocalTime {
    std::tm fields;
    int milliseconds;
};

LocalTime Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    LocalTime local{};
    localtime_r(&now.tv_sec, &local.fields);
    local.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return local;
}

void FormatTimeStamp(char (&out)[kTimeStampSize])
{
    // The tm fields count years from 1900 and months from 0: 124, 0 and 5 print as 2024.01.05. A
    // full stamp such as 2024.01.05.13:07:09.042 has 23 characters and fits the buffer.
    const LocalTime t = Now();
    FormatTo(out, sizeof out, "%4.4i.%2.2i.%2.2i.%2.2i:%2.2i:%2.2i.%3.3i", t.fields.tm_year + 1900,
             t.fields.tm_mon + 1, t.fields.tm_mday, t.fields.tm_hour, t.fields.tm_min,
             t.fields.tm_sec, t.milliseconds);
}

bool IsLevel(int level)
{
    return level >= 0 && level < kLevelCount;
}

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// The hex and text columns of one dump row; places past the end of the data are blank.
void FormatDumpRow(const unsigned char* row, int count, char (&hex)[2 * kDumpRowBytes + 1],
                   char (&text)[kDumpRowBytes + 1])
{
    // Runs over all 16 places even for a short row, so the columns stay aligned. Byte 0x41 gives
    // "41" and "A"; byte 0x0A gives "0A" and a dot.
    for (int i = 0; i < kDumpRowBytes; ++i) {
        if (i < count) {
            Format16 byte("%2.2X", row[i]);
            std::memcpy(&hex[2 * i], byte.c_str(), 2);
            text[i] = (row[i] >= 32 && row[i] <= 126) ? static_cast<char>(row[i]) : '.';
        } else {
            hex[2 * i] = hex[2 * i + 1] = ' ';
            text[i] = ' ';
        }
    }
    hex[2 * kDumpRowBytes] = '\0';
    text[kDumpRowBytes] = '\0';
}

}  // namespace

CTervoLogger::CTervoLogger()
{
    FormatTo(prefix_, sizeof prefix_, "%s", kDefaultLogPrefix);
}

CTervoLogger::~CTervoLogger()
{
    platform::CriticalSectionLock guard(lock_);
    CloseFile();
    level_ = kDefaultLogLevel;
}

bool CTervoLogger::Open(const char* path)
{
    if (path == nullptr || *path == '\0') return false;
    platform::CriticalSectionLock guard(lock_);
    // The current file is closed first, so a path that cannot be opened leaves the logger without
    // a file.
    CloseFile();
    file_ = std::fopen(path, "a");
    if (file_ == nullptr) return false;
    // An appended file keeps counting towards the rotation limit from its current size.
    std::fseek(file_, 0, SEEK_END);
    // A failed ftell gives -1, which AddWritten leaves out, so the count then starts at 0.
    long size = std::ftell(file_);
    bytesWritten_ = 0;
    AddWritten(size > kMaxWritten ? kMaxWritten : static_cast<int>(size));
    open_ = true;
    return true;
}

void CTervoLogger::Close()
{
    platform::CriticalSectionLock guard(lock_);
    CloseFile();
}

void CTervoLogger::OpenFromEnvironment()
{
    const char* path = std::getenv(kLogFileVariable);
    // A log that is already open keeps its file and its settings.
    if (path == nullptr || *path == '\0' || IsOpen()) return;

    const char* levelText = std::getenv(kLogLevelVariable);
    if (levelText != nullptr && *levelText != '\0') {
        char* end = nullptr;
        long level = std::strtol(levelText, &end, 10);
        // The whole text must be a number: "3" is taken, while "3x" leaves the level as it was.
        if (*end == '\0' && IsLevel(static_cast<int>(level))) SetLevel(static_cast<int>(level));
    }
    const char* limitText = std::getenv(kLogRotateVariable);
    if (limitText != nullptr && *limitText != '\0') {
        char* end = nullptr;
        long limit = std::strtol(limitText, &end, 10);
        // The variable can lower the rotation limit but not raise it above the default.
        if (*end == '\0' && limit > 0 && limit <= kDefaultRotateLimit)
            SetRotateLimit(static_cast<std::int32_t>(limit));
    }
    // Rotated files go beside the named one: the process's folder may not be writable.
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        // The slash is kept: "/tmp/a.log" gives the folder "/tmp/", to which the default prefix is
        // added. A path without a slash leaves the prefix alone.
        std::string folder(path, static_cast<std::size_t>(slash - path + 1));
        Format2048 prefix("%s%s", folder.c_str(), kDefaultLogPrefix);
        SetPrefix(prefix);
    }
    Open(path);
}

bool CTervoLogger::Passes(int level) const
{
    return IsOpen() && IsLevel(level) && level >= Level();
}

void CTervoLogger::Write(int level, TervoId id, const char* function, const char* text)
{
    // Tested before any work, so a dropped line costs neither a time stamp nor the lock.
    if (!Passes(level)) return;
    char stamp[kTimeStampSize];
    FormatTimeStamp(stamp);

    platform::CriticalSectionLock guard(lock_);
    // Tested again because the file may have been closed, or the level raised, before the lock was
    // obtained.
    if (file_ == nullptr || !Passes(level)) return;
    const char* format = kLineFormats[level];
    // These two formats have one text place fewer, so the arguments must follow the table; with
    // the function passed as well, its name would be printed as the message.
    int written = (level == LOG_WARNING || level == LOG_INFO)
                      ? std::fprintf(file_, format, stamp, id, OrEmpty(text))
                      : std::fprintf(file_, format, stamp, id, OrEmpty(function), OrEmpty(text));
    AddWritten(written);
    // Flushed after each line, so the line is out of the process's own buffer should it end
    // abruptly.
    std::fflush(file_);
}

void CTervoLogger::Dump(const char* label, TervoId id, const void* data, int size)
{
    platform::CriticalSectionLock guard(lock_);
    // Dumps have no level of their own; they appear while the switch is on and the log level is
    // below the dump limit.
    if (!dumpEnabled_ || file_ == nullptr || Level() >= kDumpLevelLimit) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Without usable data the heading is still written, with size=0 and no rows.
    if (bytes == nullptr || size < 0) size = 0;

    AddWritten(std::fprintf(file_, "DUMP   |%4.4i|%s|size=%i\n", id, OrEmpty(label), size));
    AddWritten(std::fprintf(file_, "%s", kDumpHeader));
    AddWritten(std::fprintf(file_, "%s", kDumpRule));
    // A size of 20 gives two rows: offset 00000 with 16 bytes, and offset 00010 with 4 bytes and
    // 12 blank places.
    for (int offset = 0; offset < size; offset += kDumpRowBytes) {
        char hex[2 * kDumpRowBytes + 1];
        char text[kDumpRowBytes + 1];
        int count = size - offset < kDumpRowBytes ? size - offset : kDumpRowBytes;
        FormatDumpRow(bytes + offset, count, hex, text);
        AddWritten(
            std::fprintf(file_, "  %5.5X|%s  %s|\n", static_cast<unsigned>(offset), hex, text));
    }
    std::fflush(file_);
}

void CTervoLogger::OnWatchDogTick()
{
    char stamp[kTimeStampSize];
    FormatTimeStamp(stamp);
    const LocalTime t = Now();

    platform::CriticalSectionLock guard(lock_);
    // The limit is compared just here, so a file can grow past it between two ticks. A count equal
    // to the limit does not rotate yet.
    if (file_ == nullptr || bytesWritten_ <= rotateLimit_) return;
    Format2048 name("%s_%4.4i.%2.2i.%2.2i.%2.2i.%2.2i.%2.2i.log", prefix_, t.fields.tm_year + 1900,
                    t.fields.tm_mon + 1, t.fields.tm_mday, t.fields.tm_hour, t.fields.tm_min,
                    t.fields.tm_sec);
    // The old file ends with the name of its successor, so a reader can follow the chain. Printed
    // directly because Write would drop an INFO line at a higher log level.
    std::fprintf(file_, "%s|INFO   |%4.4i|%s|Switch to log file %s\n", stamp, ID_WATCHDOG,
                 "CTervoLogger::OnWatchDogTick", name.c_str());
    CloseFile();
    file_ = std::fopen(name, "w");
    bytesWritten_ = 0;
    // When the new file cannot be created the log counts as closed, and lines are dropped until a
    // later Open succeeds.
    open_ = file_ != nullptr;
}

void CTervoLogger::SetLevel(int level)
{
    // A level outside the table is ignored and the present one stays.
    if (IsLevel(level)) level_ = level;
}

void CTervoLogger::SetDumpEnabled(bool enabled)
{
    platform::CriticalSectionLock guard(lock_);
    dumpEnabled_ = enabled;
}

void CTervoLogger::SetRotateLimit(std::int32_t limit)
{
    platform::CriticalSectionLock guard(lock_);
    rotateLimit_ = limit;
}

void CTervoLogger::SetPrefix(const char* prefix)
{
    platform::CriticalSectionLock guard(lock_);
    FormatTo(prefix_, sizeof prefix_, "%s", OrEmpty(prefix));
}

std::int32_t CTervoLogger::BytesWritten() const
{
    platform::CriticalSectionLock guard(lock_);
    return bytesWritten_;
}

// Callers hold lock_. Works without an open file too, so it can be called at any time.
void CTervoLogger::CloseFile()
{
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    open_ = false;
}

// Callers hold lock_. A negative count from a failed fprintf is left out. The room left is found
// by subtraction, since adding first could overflow.
void CTervoLogger::AddWritten(int count)
{
    // Without a running watchdog nothing rotates, so the count must stop rather than wrap.
    if (count > 0)
        bytesWritten_ = count > kMaxWritten - bytesWritten_ ? kMaxWritten : bytesWritten_ + count;
}

void TervoLog(int level, TervoId id, const char* function, const char* format, ...)
{
    CTervoLogger* logger = ServiceLogger();
    // Tested before formatting, so a message below the level costs little; Write repeats the test
    // under the lock.
    if (logger == nullptr || !logger->Passes(level)) return;
    Format512 text;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), Format512::kSize, format, args);
    va_end(args);
    logger->Write(level, id, function, text);
}

void TervoLogEntry(TervoId id, const char* function)
{
    TervoLog(LOG_ENTRY, id, function, "%s", "");
}

void TervoDump(const char* label, TervoId id, const void* data, int size)
{
    CTervoLogger* logger = ServiceLogger();
    // Dump makes its own tests under the lock, so only a missing logger is caught here.
    if (logger != nullptr) logger->Dump(label, id, data, size);
}

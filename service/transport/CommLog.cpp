/*
 * Writes the traffic with a device as readable text records, each a header with direction, local
 * time and byte count followed by the data. MakeCommLogName builds a file name from the address
 * and the current time and opens the file; CommLogWrite and CommLogRead then append to it through
 * WriteRecord, and CommLogClose ends it. The caller owns the CommLogFile, and no state is kept
 * here between calls.
 */
#include "transport/CommLog.h"

#include <ctime>
#include <string>

#include "core/BoundedFormat.h"

namespace {

// Direction arrows of the record headers.
constexpr const char* kSent = "<-";
constexpr const char* kRead = "->";
// Data stands in lines of this many characters.
constexpr int kDataLineLength = 80;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;
constexpr unsigned char kDeleteCharacter = 0x7F;
constexpr char kUnprintable = '.';
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr int kFirstYear = 1900;

// Separators are replaced so that an address such as /dev/ttyS0 stays one file name instead of
// naming folders. Taking the byte as unsigned keeps values from 0x80 up out of the control range,
// so they are left alone.
bool IsUnsafeInName(unsigned char c)
{
    return c == '/' || c == '\\' || c == ':' || c < kFirstPrintable || c == kDeleteCharacter;
}

std::string SafeAddress(const char* address)
{
    std::string safe(address != nullptr ? address : "");
    for (char& c : safe) {
        if (IsUnsafeInName(static_cast<unsigned char>(c))) c = kCommLogNameReplacement;
    }
    return safe;
}

void AppendData(std::string& record, const unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        // The break goes before a character, not after: 80 bytes make one line and 81 make two,
        // with no blank line at the end. Line ends in the data become dots, so a newline here is
        // only layout.
        if (i > 0 && i % kDataLineLength == 0) record += '\n';
        const unsigned char c = bytes[i];
        record +=
            (c >= kFirstPrintable && c <= kLastPrintable) ? static_cast<char>(c) : kUnprintable;
    }
    record += '\n';
}

void WriteRecord(const char* arrow, const void* bytes, int count, CommLogFile* file)
{
    // A negative count, such as a failed read's result, is dropped here before it can reach the
    // size arithmetic below.
    if (bytes == nullptr || file == nullptr || count <= 0) return;
    const CommLogTime t = CommLogNow();
    Format128 stamp("%4.4i.%2.2i.%2.2i.%2.2i:%2.2i:%2.2i.%3.3i", t.year, t.month, t.day, t.hour,
                    t.minute, t.second, t.millisecond);
    Format128 line("  Dev %s Client %s Size=%i\n", arrow, stamp.c_str(), count);
    std::string record(line.c_str());
    record.reserve(record.size() + count + count / kDataLineLength + 1);
    AppendData(record, static_cast<const unsigned char*>(bytes), count);
    // Header and data go out in a single call, so they are not handed to the file as separate
    // parts.
    file->Append(record.data(), record.size());
}

}  // namespace

CommLogTime CommLogNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    CommLogTime time;
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 stand for January 2000.
    time.year = local.tm_year + kFirstYear;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    // The division rounds down, so the result stays within 0 to 999 and fits the three digits of
    // the stamp.
    time.millisecond = static_cast<int>(now.tv_nsec / kNanosecondsPerMillisecond);
    return time;
}

void FormatCommLogName(char* out, std::size_t size, const char* folder, const char* address,
                       const CommLogTime& t)
{
    const std::string safe = SafeAddress(address);
    // A null or empty folder gives a bare name, without the leading slash that would place it in
    // the root directory.
    if (folder != nullptr && folder[0] != '\0') {
        FormatTo(out, size, "%s/TervoSuite_%s_%4.4i.%2.2i.%2.2i_%2.2i.%2.2i.%2.2i.%3.3i.log",
                 folder, safe.c_str(), t.year, t.month, t.day, t.hour, t.minute, t.second,
                 t.millisecond);
    } else {
        FormatTo(out, size, "TervoSuite_%s_%4.4i.%2.2i.%2.2i_%2.2i.%2.2i.%2.2i.%3.3i.log",
                 safe.c_str(), t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    }
}

void MakeCommLogName(CommLogFile& file, const char* folder, const char* address)
{
    // A log already open is kept, so a repeated call does not split one connection's records over
    // two files.
    if (file.IsOpen()) return;
    char name[kCommLogNameSize];
    FormatCommLogName(name, sizeof(name), folder, address, CommLogNow());
    file.Open(name);
}

void CommLogWrite(const void* bytes, int count, CommLogFile* file)
{
    WriteRecord(kSent, bytes, count, file);
}

void CommLogRead(const void* bytes, int count, CommLogFile* file)
{
    WriteRecord(kRead, bytes, count, file);
}

void CommLogClose(CommLogFile* file)
{
    if (file != nullptr) file->Close();
}

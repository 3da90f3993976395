#pragma once
// The service log: one line per event, "time|LEVEL  |id|function|text", written only while a
// file is open and the line's level passes the threshold. No file is open unless the
// environment names one (TERVO_SRV_LOG), so by default logging costs one check per call.
// Whether a file is open never changes what clients or controllers see.
//
// Everyone logs through the free functions at the bottom:
//
//     TervoLogEntry(ID_SERVER_SYSTEM, "StartTervoService");
//     TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "StartTervoService", "Watchdog Process started");
//     TervoLog(LOG_ERROR, id, "CClient::Send", "Send failed due to %i", code);
//
// The log lock is the innermost lock of the service: nothing else is ever locked while it is held.

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "common/TervoTypes.h"
#include "platform/CriticalSection.h"

enum LogLevel : int {
    LOG_ENTRY = 0,
    LOG_TRACE = 1,
    LOG_DEBUG = 2,
    LOG_WARNING = 3,
    LOG_INFO = 4,
    LOG_ERROR = 5,
    LOG_SYSTEM = 6,
};

constexpr int kDefaultLogLevel = LOG_ERROR;
// Dumps are written only below this level.
constexpr int kDumpLevelLimit = LOG_WARNING;
// Characters after which the watchdog switches to a new file.
constexpr std::int32_t kDefaultRotateLimit = 0x20000000;
constexpr const char* kDefaultLogPrefix = "TervoSrv";
constexpr std::size_t kLogPrefixSize = 1024;

// The log file to open (off when unset or empty).
constexpr const char* kLogFileVariable = "TERVO_SRV_LOG";
// The level threshold, 0 (ENTRY) to 6 (SYSTEM); anything else keeps 5.
constexpr const char* kLogLevelVariable = "TERVO_SRV_LOG_LEVEL";
// A positive rotation limit in characters, so tests can see the watchdog rotate.
constexpr const char* kLogRotateVariable = "TERVO_SRV_LOG_ROTATE";

class CTervoLogger
{
public:
    CTervoLogger();
    // Closes the file and sets the level back to the default.
    ~CTervoLogger();
    CTervoLogger(const CTervoLogger&) = delete;
    CTervoLogger& operator=(const CTervoLogger&) = delete;

    // Opens path for appending as the log file, replacing one that is open; false when it
    // cannot be opened (the logger then has no file).
    bool Open(const char* path);
    // Opens the file named by the environment, when one is named and no file is open yet, and
    // takes the level and rotation limit from it. Rotated files go beside the named file.
    void OpenFromEnvironment();
    bool IsOpen() const { return open_.load(std::memory_order_relaxed); }
    // Closes the log file; logging stops until a file is opened again.
    void Close();

    // True when a line of this level would reach a file, so callers can skip formatting it.
    bool Passes(int level) const;
    // Writes one line; the time stamp is taken here. Nothing happens when it does not pass.
    void Write(int level, TervoId id, const char* function, const char* text);
    // Hex dump of a buffer, only while dumps are enabled, a file is open and the level is
    // below WARNING.
    void Dump(const char* label, TervoId id, const void* data, int size);
    // Called every second by the watchdog: switches to a new file named after the prefix and
    // the local time once the current one holds more characters than the limit.
    void OnWatchDogTick();

    void SetLevel(int level);
    int Level() const { return level_.load(std::memory_order_relaxed); }
    void SetDumpEnabled(bool enabled);
    void SetRotateLimit(std::int32_t limit);
    // Prefix of rotated file names, a folder included ("/var/log/tervo/TervoSrv").
    void SetPrefix(const char* prefix);
    std::int32_t BytesWritten() const;

private:
    void CloseFile();
    void AddWritten(int count);

    std::FILE* file_ = nullptr;                 // the open log file, or none
    mutable platform::CriticalSection lock_;    // guards every field below and the file
    std::atomic<int> level_{kDefaultLogLevel};  // lines below this level are not written
    std::atomic<bool> open_{false};             // a file is open: lets callers skip formatting
    bool dumpEnabled_ = false;                  // dumps are off unless enabled
    std::int32_t bytesWritten_ = 0;             // characters written to the current file
    std::int32_t rotateLimit_ = kDefaultRotateLimit;
    char prefix_[kLogPrefixSize];  // prefix of rotated file names
};

// The service's own logger (none before the library's globals are built or after they are
// torn down; the free functions below then do nothing).
CTervoLogger* ServiceLogger();

// One log line in the service log, the text formatted into a 512-byte buffer.
__attribute__((format(printf, 4, 5))) void TervoLog(int level, TervoId id, const char* function,
                                                    const char* format, ...);
// The ENTRY line of a function (its text field is empty).
void TervoLogEntry(TervoId id, const char* function);
// A hex dump into the service log.
void TervoDump(const char* label, TervoId id, const void* data, int size);

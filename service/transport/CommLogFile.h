#pragma once
// The open file of one connection's communication log, or none. The I/O thread and the
// background reader append to the same file, and the disconnect closes it while either may
// still be writing: every append and the close are therefore serialised, so records never
// interleave and nothing writes into a closed file.

#include <cstddef>
#include <cstdio>
#include <mutex>

class CommLogFile
{
public:
    CommLogFile() = default;
    ~CommLogFile() { Close(); }
    CommLogFile(const CommLogFile&) = delete;
    CommLogFile& operator=(const CommLogFile&) = delete;

    // Creates path (emptying a file of that name) for writing, replacing a file that is
    // open; false, leaving no file open, when it cannot be created.
    bool Open(const char* path);
    bool IsOpen() const;
    void Close();
    // Writes length bytes of text and flushes them as one piece; nothing without a file.
    // Write errors are ignored: the log must never disturb the connection.
    void Append(const char* text, std::size_t length);

private:
    mutable std::mutex mutex_;   // guards file_ and every write to it
    std::FILE* file_ = nullptr;  // the open log file, or none
};

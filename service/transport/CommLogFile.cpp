/*
 * Holds the stdio file behind a connection's log; Open and Close swap it and Append writes to it,
 * all under one mutex.
 */
#include "transport/CommLogFile.h"

namespace {
using Lock = std::lock_guard<std::mutex>;
}

bool CommLogFile::Open(const char* path)
{
    Lock lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = path != nullptr ? std::fopen(path, "w") : nullptr;
    return file_ != nullptr;
}

bool CommLogFile::IsOpen() const
{
    Lock lock(mutex_);
    return file_ != nullptr;
}

void CommLogFile::Close()
{
    Lock lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

void CommLogFile::Append(const char* text, std::size_t length)
{
    Lock lock(mutex_);
    if (file_ == nullptr || text == nullptr) return;
    std::fwrite(text, 1, length, file_);
    // Flushed at each record, so that what was logged survives a crash of the process.
    std::fflush(file_);
}

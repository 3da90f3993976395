/*
 * Keeps received bytes as a list of entries in the order they were recorded and can mirror each
 * new one to a log file. One mutex guards both the list and the file handle; recording appends
 * under it, then wakes the waiters, which check the whole list again. Readers get copies, so later
 * records do not change what they hold.
 */
#include "sim/Transcript.h"

#include <chrono>

namespace ctlsim {

Transcript::~Transcript()
{
    if (file_) std::fclose(file_);
}

void Transcript::Record(const TranscriptEntry& entry)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back(entry);
        if (file_) {
            std::string line = FormatEntry(entry);
            std::fprintf(file_, "%s\n", line.c_str());
            std::fflush(file_);
        }
    }
    changed_.notify_all();
}

std::vector<TranscriptEntry> Transcript::Entries() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

std::string Transcript::Bytes(ChannelId channel) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::string all;
    for (const TranscriptEntry& entry : entries_)
        if (channel == kNoChannel || entry.Channel == channel) all += entry.Bytes;
    return all;
}

void Transcript::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
}

bool Transcript::WaitUntil(const std::function<bool(const std::vector<TranscriptEntry>&)>& check,
                           std::uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    // The check runs with lock_ held, so it must not call this object's locking methods. It is
    // tried before the first wait, so entries already present count.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return check(entries_); });
}

bool Transcript::WaitForBytes(const std::string& text, std::uint32_t timeoutMs) const
{
    return WaitUntil(
        [&](const std::vector<TranscriptEntry>& entries) {
            // Joining first finds text split over entries, such as "AB" then "C" for "ABC"; bytes
            // of another channel recorded in between break the match.
            std::string all;
            for (const TranscriptEntry& entry : entries)
                all += entry.Bytes;
            return all.find(text) != std::string::npos;
        },
        timeoutMs);
}

bool Transcript::WriteTo(const std::string& path)
{
    // Opened before the old file is closed, so a failed open leaves the current log in use.
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (!file) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (file_) std::fclose(file_);
    // Entries recorded earlier are not written to the new file.
    file_ = file;
    return true;
}

std::string Transcript::FormatEntry(const TranscriptEntry& entry)
{
    char head[96];
    // A TimeMs of 12045 prints as 12.045.
    std::snprintf(head, sizeof head, "%llu.%03llu ch%u %c via %u: ",
                  static_cast<unsigned long long>(entry.TimeMs / 1000),
                  static_cast<unsigned long long>(entry.TimeMs % 1000), entry.Channel,
                  entry.Handle ? entry.Handle : '-', entry.Via);
    return head + EscapeBytes(entry.Bytes);
}

std::string EscapeBytes(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\\') {
            // Doubled so that a received backslash followed by r differs from an escaped CR.
            text += "\\\\";
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

}  // namespace ctlsim

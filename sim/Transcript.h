#pragma once
// Every byte the controller received, with when and over which channel, so tests can
// assert exact sequences. Thread-safe: the front end records, tests read and wait.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimOutput.h"

namespace ctlsim {

struct TranscriptEntry {
    std::uint64_t TimeMs = 0;  // controller clock when the bytes arrived
    ChannelId Channel = kNoChannel;
    char Handle = 0;  // the channel's handle letter, 0 when it has none
    ViaTag Via = kViaCommandPort;
    std::string Bytes;
};

class Transcript
{
public:
    Transcript() = default;
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    void Record(const TranscriptEntry& entry);
    std::vector<TranscriptEntry> Entries() const;
    // All bytes received over one channel (kNoChannel: over every channel), in order.
    std::string Bytes(ChannelId channel = kNoChannel) const;
    void Clear();
    // Waits until the check holds for the entries or timeoutMs passes; true when it held.
    bool WaitUntil(const std::function<bool(const std::vector<TranscriptEntry>&)>& check,
                   std::uint32_t timeoutMs) const;
    // Waits until the bytes of all channels contain `text`.
    bool WaitForBytes(const std::string& text, std::uint32_t timeoutMs) const;
    // Also writes each entry as one line to this file (appending); false when it cannot be opened.
    bool WriteTo(const std::string& path);

    // One line per entry: time, channel, handle, via and the bytes with control bytes escaped.
    static std::string FormatEntry(const TranscriptEntry& entry);

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<TranscriptEntry> entries_;
    std::FILE* file_ = nullptr;
};

// Printable form of controller bytes: "\r", "\n", "\xNN" for the others below 0x20 or above 0x7E.
std::string EscapeBytes(const std::string& bytes);

}  // namespace ctlsim

/*
 * Stores IPv4-to-hardware-address entries as small files, so that separate processes can share
 * them without a lock. Publish, Withdraw and Lookup each take the file's path from EntryPath and
 * do nothing further when it is empty. Publish writes the text of FormatMac under a temporary name
 * and then renames it; Lookup reads a bounded number of bytes and hands them to ParseMac, which
 * decides whether they are an entry. The object keeps just the folder's name, so each call works
 * on the files as they are at that moment.
 */
#include "devicelink/LoopbackNeighbours.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "XX:XX:XX:XX:XX:XX" and an optional line feed.
constexpr std::size_t kMacTextLength = 17;
constexpr std::size_t kEntryMaxLength = kMacTextLength + 1;
constexpr char kMacSeparator = ':';
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kEntryMode = 0600;

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The address's own dotted text, so that "127.0.0.02" and the like name no file.
bool CanonicalIpv4(const std::string& address, std::string& canonical)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &parsed, text, sizeof text) == nullptr) return false;
    canonical = text;
    // The address becomes a file name, so just digits and dots may pass. Comparing the full string
    // also refuses text after an embedded NUL, which inet_pton does not see.
    return canonical == address;
}

bool WriteWhole(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t done = write(descriptor, text.data() + written, text.size() - written);
        // An interrupted write took nothing and is tried again; a result of 0 counts as failure,
        // so the loop cannot spin.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        written += static_cast<std::size_t>(done);
    }
    return true;
}

// At most kEntryMaxLength + 1 bytes of a regular file, never blocking on a pipe or a device
// and never following a link.
bool ReadSmallRegularFile(const std::string& path, std::string& text)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file tested is the file read.
    bool read = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    if (read) {
        // One byte more than the longest entry: an overlong file yields 19 bytes, at least 18
        // after ParseMac drops a line feed, and fails its test for 17.
        char buffer[kEntryMaxLength + 1];
        ssize_t got;
        do {
            got = ::read(descriptor, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        read = got >= 0;
        if (read) text.assign(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return read;
}

}  // namespace

LoopbackNeighbours::LoopbackNeighbours()
{
    const char* folder = std::getenv(kNeighbourDirVariable);
    if (folder != nullptr) folder_ = folder;
}

LoopbackNeighbours::LoopbackNeighbours(std::string folder) : folder_(std::move(folder)) {}

std::string LoopbackNeighbours::EntryPath(const std::string& address) const
{
    std::string canonical;
    if (folder_.empty() || !CanonicalIpv4(address, canonical)) return std::string();
    return folder_ + "/" + canonical;
}

bool LoopbackNeighbours::Publish(const std::string& address, const NeighbourMac& mac) const
{
    const std::string path = EntryPath(address);
    if (path.empty()) return false;
    // Creates the last folder level only; a missing parent makes Publish fail.
    if (mkdir(folder_.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    // Written beside the entry and renamed over it, so a reader never sees half an entry.
    const std::string partial = path + ".partial";
    const int descriptor =
        open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kEntryMode);
    if (descriptor < 0) return false;
    const bool written = WriteWhole(descriptor, FormatMac(mac) + "\n");
    // Closed before the results are tested, so a failed write leaks no descriptor, and an error
    // reported by close counts too.
    const bool closed = close(descriptor) == 0;
    if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
        unlink(partial.c_str());
        return false;
    }
    return true;
}

void LoopbackNeighbours::Withdraw(const std::string& address) const
{
    const std::string path = EntryPath(address);
    if (!path.empty()) unlink(path.c_str());
}

bool LoopbackNeighbours::Lookup(const std::string& address, NeighbourMac& mac) const
{
    const std::string path = EntryPath(address);
    std::string text;
    return !path.empty() && ReadSmallRegularFile(path, text) && ParseMac(text, mac);
}

std::string LoopbackNeighbours::FormatMac(const NeighbourMac& mac)
{
    char text[kMacTextLength + 1] = {};
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

bool LoopbackNeighbours::ParseMac(const std::string& text, NeighbourMac& mac)
{
    std::string body = text;
    if (!body.empty() && body.back() == '\n') body.pop_back();
    if (body.size() != kMacTextLength) return false;
    NeighbourMac parsed{};
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const std::size_t at = i * 3;
        const int high = HexValue(body[at]);
        const int low = HexValue(body[at + 1]);
        if (high < 0 || low < 0) return false;
        // Pair i starts at 3 * i, so the last one fills 15 and 16 and has no separator after it.
        if (i + 1 < parsed.size() && body[at + 2] != kMacSeparator) return false;
        parsed[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // Assigned only once all six pairs are valid, so a failed Lookup leaves the caller's mac as it
    // was.
    mac = parsed;
    return true;
}

}  // namespace platform

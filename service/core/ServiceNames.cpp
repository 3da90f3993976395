/*
 * Builds the readable names and previews that go into log lines, each in a buffer the caller
 * supplies and which is zeroed first. A requester's label is made from a kind word, the id's name
 * and the client address, so GetClientStr calls GetIdStr for the middle part. The preview chooses
 * between hex and text by the first byte alone.
 */
#include "core/ServiceNames.h"

#include <cstdio>
#include <cstring>

#include "core/BoundedFormat.h"

namespace {

const char* KindLabel(std::uint32_t kind)
{
    switch (kind) {
    case REQUESTER_IO_CLIENT:
        return "IoClient";
    case REQUESTER_LOG_CLIENT:
        return "LogClient";
    default:
        return "NonClient";
    }
}

bool IsPrintable(unsigned char byte)
{
    return byte >= 32 && byte <= 126;
}

}  // namespace

char* GetIdStr(TervoId id, char* buffer, int size)
{
    if (buffer == nullptr || size < 1) return nullptr;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    const std::size_t length = static_cast<std::size_t>(size);
    // Single ids are matched before the ranges; those from 9900 up lie outside every range, and an
    // id in a gap, such as 5000, ends as "Unknown[5000]".
    switch (id) {
    case ID_NONE:
        return FormatTo(buffer, length, "InvalidID");
    case ID_SERVER_SYSTEM:
        return FormatTo(buffer, length, "ServerSystem");
    case ID_ADMIN_TEXT_CHANNEL:
        return FormatTo(buffer, length, "AdminTextChannel");
    case ID_ADMIN_BINARY_CHANNEL:
        return FormatTo(buffer, length, "AdminBinaryChannel");
    case ID_WATCHDOG:
        return FormatTo(buffer, length, "Watchdog");
    case NULL_ID:
        return FormatTo(buffer, length, "NULL_ID");
    default:
        break;
    }
    if (id >= ID_DEVICE_FIRST && id <= ID_DEVICE_LAST)
        return FormatTo(buffer, length, "Device[%i]", id);
    if (id >= ID_CLIENT_FIRST && id <= ID_CLIENT_LAST)
        return FormatTo(buffer, length, "Client[%i]", id);
    if (id >= ID_SYSTEM_FIRST && id <= ID_SYSTEM_LAST)
        return FormatTo(buffer, length, "System[%i]", id);
    return FormatTo(buffer, length, "Unknown[%i]", id);
}

char* GetClientStr(const RequesterInfo& requester, char* buffer, int size)
{
    if (buffer == nullptr || size < 1) return nullptr;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (requester.Kind == REQUESTER_ID_ONLY) return GetIdStr(requester.Id, buffer, size);

    char idName[128];
    GetIdStr(requester.Id, idName, sizeof idName);
    const std::size_t length = static_cast<std::size_t>(size);
    // An empty Name means there is no client address to show, so the label says DISCONNECTED in
    // its place.
    if (requester.Name[0] == '\0')
        return FormatTo(buffer, length, "%s:%s[DISCONNECTED]", KindLabel(requester.Kind), idName);
    return FormatTo(buffer, length, "%s:%s[%s]", KindLabel(requester.Kind), idName, requester.Name);
}

void FormatDataPreview(char* out, const void* data, int size, int count)
{
    if (out == nullptr) return;
    std::memset(out, 0, kDataPreviewSize);
    if (data == nullptr || size < 1 || count < 1) return;

    const auto* bytes = static_cast<const unsigned char*>(data);
    const int shown = size < count ? size : count;
    constexpr std::size_t kLimit = kDataPreviewSize - 1;  // the text stays below 63 characters
    std::size_t used = 0;

    // A leading carriage return is not printable either, so such data is shown in hex, not as
    // empty text.
    if (!IsPrintable(bytes[0])) {
        std::memcpy(out, "0x ", 3);
        used = 3;
        for (int i = 0; i < shown; ++i) {
            // Each byte takes three characters, with room for a terminator after them. used runs
            // 3, 6 and so on to 60 and stops there, so at most 19 bytes are shown.
            if (used + 3 >= kLimit) break;
            std::snprintf(out + used, 4, "%2.2X ", bytes[i]);
            used += 3;
        }
        return;
    }
    for (int i = 0; i < shown; ++i) {
        // Text may grow to 62 characters; the zero fill supplies the terminator.
        if (bytes[i] == '\r' || used + 1 >= kLimit) break;
        out[used++] = static_cast<char>(bytes[i]);
    }
}

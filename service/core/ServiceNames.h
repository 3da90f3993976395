#pragma once
// The names the service gives ids and requesters in its log lines and text replies,
// the fixed ids of the server's own parts, and the short data preview of log lines.

#include <cstddef>

#include "common/TervoTypes.h"
#include "core/RequesterInfo.h"

// Id ranges and the fixed ids of the server's own parts.
constexpr TervoId ID_NONE = 0;
constexpr TervoId ID_DEVICE_FIRST = 1000;
constexpr TervoId ID_DEVICE_LAST = 1999;
constexpr TervoId ID_CLIENT_FIRST = 2000;
constexpr TervoId ID_CLIENT_LAST = 4999;
constexpr TervoId ID_SYSTEM_FIRST = 9000;
constexpr TervoId ID_SYSTEM_LAST = 9899;
constexpr TervoId ID_SERVER_SYSTEM = 9900;
constexpr TervoId ID_ADMIN_TEXT_CHANNEL = 9901;
constexpr TervoId ID_ADMIN_BINARY_CHANNEL = 9902;
constexpr TervoId ID_WATCHDOG = 9910;
constexpr TervoId NULL_ID = 9999;

// Room for one label of a log line: a client's (GetClientStr), a device's (GetDeviceLabel) or a
// session's (CClient::GetLabel).
constexpr int kLabelSize = 512;

// Room for any id's name that GetIdStr writes.
constexpr int kIdNameSize = 64;

// Writes the id's name ("Device[1001]", "Watchdog", ...) into buffer (cleared first).
// nullptr, writing nothing, when size is below 1.
char* GetIdStr(TervoId id, char* buffer, int size);

// The requester's label for log lines and INFO replies, for example
// "IoClient:Client[2001][cln:tcp:127.0.0.1:50123]". nullptr when there is no buffer.
char* GetClientStr(const RequesterInfo& requester, char* buffer, int size);

// One-line preview of the first min(size, count) bytes into a 64-byte output (cleared
// first): "0x 12 05 " when the first byte is not printable, else the text up to the
// first carriage return. Always below 63 characters.
constexpr std::size_t kDataPreviewSize = 64;
void FormatDataPreview(char* out, const void* data, int size, int count);

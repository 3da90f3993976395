// Connection strings and their options, as a client types them after CONNECT.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ConnectionOptions.h"
#include "core/ConnectionString.h"
#include "core/DeviceRecord.h"

// No result is compared here, so an input fails by crashing or by a sanitizer's report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size > 1024 ? 1024 : size);
    // Cuts the text at its first NUL, so the string holds just what the parsers get through c_str.
    text = text.c_str();
    DeviceRecord record;
    ParseConnectionStr(record, text.c_str());
    IsSameDevice(record, text.c_str());
    if (record.Type != CONN_NONE) {
        char again[kConnectionStrSize];
        ConnectionOptions kept = record.Options;
        MakeConnectionStr(again, record.Type, record.Address, kept);
    }
    // The same text again, now read as options alone on top of the defaults.
    ConnectionOptions options;
    SetDefaultConnectionOptions(options);
    ParseConnectionOptions(options, text.c_str());
    char shown[kOptionsTextSize];
    FormatConnectionOptions(options, shown);
    DescribeConnectionOptions(options, shown);
    return 0;
}

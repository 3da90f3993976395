/*
 * Turns a result code into a fixed English text. A code that counts as success gets one common
 * text without a lookup; the rest are compared with a constant table from top to bottom, and a
 * code without a row gets a fallback. Nothing is written or allocated, so several threads may call
 * it at once and callers must not free the result.
 */
#include "core/ResultText.h"

#include "common/ResultCodes.h"

namespace {

// One row pairs a code with a string literal, which lives as long as the program, so a returned
// pointer stays valid after the call.
struct ResultText {
    TervoError code;
    const char* text;
};

// The texts are what clients have always received, spelling included.
constexpr ResultText kResultTexts[] = {
    {tervo::ERR_NOT_SUPPORTED, "Operation not supported or disabled"},
    {tervo::ERR_NETWORK_SUBSYSTEM, "OS netowrk subsystem failure"},
    {tervo::ERR_ALREADY_OPEN, "Resource is already created/opened"},
    {tervo::ERR_NOT_AVAILABLE, "Resource is not available"},
    {tervo::ERR_CLOSED, "Resource is closed or not initialized"},
    {tervo::ERR_INIT_FAILED, "Failed to initialize resources (most likly handle)"},
    {tervo::ERR_NO_MEMORY, "Failed to allocate memory from heap"},
    {tervo::ERR_SYSTEM, "General system failure"},
    {tervo::ERR_INVALID_ARGUMENT, "Invalid argument(s) or data"},
    {tervo::ERR_BUFFER_TOO_SMALL, "Insufficient buffer space"},
    {tervo::ERR_DATA_DISCARDED, "Buffered data discarded"},
    {tervo::ERR_NOT_FOUND, "Unable to locate controller/device"},
    {tervo::ERR_TIMEOUT, "Timed out"},
    {tervo::ERR_INVALID_SOURCE, "Invalid data source for operation"},
    {tervo::ERR_NO_DATA, "No data available"},
    {tervo::ERR_PREVIOUS_PENDING, "Data from previous operation not processed"},
    {tervo::ERR_CANCELLED, "Read/write cancelled/aborted by user"},
    {tervo::ERR_PENDING, "Read/write pending"},
    {tervo::ERR_LENGTH, "Incorrect read/write length"},
    {tervo::ERR_NO_TERMINATOR, "Data did not end with terminating character"},
    {tervo::ERR_IO_BUS, "OS IO Bus error"},
    {tervo::ERR_IO, "OS IO read/write error"},
    {tervo::ERR_IO_CONFIG, "OS IO configuration error"},
    {tervo::ERR_OS, "OS error"},
    {tervo::ERR_SERVER_LOCKED, "Server resource locked for dedicated use"},
    {tervo::ERR_SERVER_BUSY, "Server resource is not available"},
    {tervo::ERR_NO_RESPONSE, "No response from server or controller"},
    {tervo::ERR_IO_LOCKED, "IO resource is locked for dedicated use"},
    {tervo::ERR_UPDATING_FIRMWARE, "Updating firmware"},
    {tervo::ERR_QUEUED_FOR_DELETION, "Server resource is queued for deletion"},
    {tervo::ERR_SERVER_CLOSED, "Server resource is closed or not started"},
    {tervo::ERR_DEVICE_RESETTING, "Device is resetting"},
    {tervo::ERR_SERVER_RESETTING, "Server is resetting"},
    {tervo::ERR_IP_EXISTS, "IP address already exist in network"},
    {tervo::ERR_IP_NOT_FOUND, "Unable to locate device IP address"},
    {tervo::ERR_PROTOCOL, "Error process data transmission"},
    {tervo::ERR_PROTOCOL_VERSION, "Data transimission version incorrect"},
    {tervo::MORE_DATA, "More data transimission available"},
    {tervo::ERR_SERVER_FAILURE, "Unexpected/general server failure"},
};

}  // namespace

const char* GetErrorStr(TervoError code)
{
    // Success is tested before the table, so a row whose code passes IsSuccess would not be
    // reached.
    if (tervo::IsSuccess(code)) return "Success";
    // The first row with an equal code wins; a second row for the same code would have no effect.
    for (const ResultText& entry : kResultTexts) {
        if (entry.code == code) return entry.text;
    }
    // A failure code without a row above still yields a string, so callers need no null check.
    return "Unknown error code";
}

/*
 * Compares the text GetErrorStr returns for a table of result codes, among them codes that have no
 * text of their own. The rows are independent of each other and need no setup.
 */
#include <gtest/gtest.h>

#include "core/ResultText.h"

TEST(ResultText, EveryCodeHasItsText)
{
    // Zero and the positive values tested all read "Success"; failures are negative. The values
    // 32767 and -32768 are the ends of the signed 16-bit range. The texts are compared character
    // by character, spelling included, so a change of wording in GetErrorStr has to be made here
    // too. A newly defined code needs a row, and if it was listed as unknown, such as -15 or -511,
    // that row must go.
    const struct {
        TervoError code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {5, "Success"},
        {32767, "Success"},
        {-10, "Operation not supported or disabled"},
        {-11, "OS netowrk subsystem failure"},
        {-12, "Resource is already created/opened"},
        {-13, "Resource is not available"},
        {-14, "Resource is closed or not initialized"},
        {-97, "Failed to initialize resources (most likly handle)"},
        {-98, "Failed to allocate memory from heap"},
        {-99, "General system failure"},
        {-100, "Invalid argument(s) or data"},
        {-101, "Insufficient buffer space"},
        {-102, "Buffered data discarded"},
        {-200, "Unable to locate controller/device"},
        {-201, "Timed out"},
        {-202, "Invalid data source for operation"},
        {-203, "No data available"},
        {-204, "Data from previous operation not processed"},
        {-205, "Read/write cancelled/aborted by user"},
        {-206, "Read/write pending"},
        {-207, "Incorrect read/write length"},
        {-208, "Data did not end with terminating character"},
        {-300, "OS IO Bus error"},
        {-301, "OS IO read/write error"},
        {-302, "OS IO configuration error"},
        {-400, "OS error"},
        {-500, "Server resource locked for dedicated use"},
        {-501, "Server resource is not available"},
        {-502, "No response from server or controller"},
        {-503, "IO resource is locked for dedicated use"},
        {-504, "Updating firmware"},
        {-505, "Server resource is queued for deletion"},
        {-506, "Server resource is closed or not started"},
        {-507, "Device is resetting"},
        {-508, "Server is resetting"},
        {-509, "IP address already exist in network"},
        {-510, "Unable to locate device IP address"},
        {-590, "Error process data transmission"},
        {-591, "Data transimission version incorrect"},
        {-595, "More data transimission available"},
        {-599, "Unexpected/general server failure"},
        // Neighbours of known codes and the extremes are unknown.
        {-1, "Unknown error code"},
        {-15, "Unknown error code"},
        {-96, "Unknown error code"},
        {-511, "Unknown error code"},
        {-600, "Unknown error code"},
        {-32768, "Unknown error code"},
    };
    // One test runs through all rows and EXPECT does not stop at a failure, so the code is printed
    // to tell which row went wrong.
    for (const auto& c : cases)
        EXPECT_STREQ(GetErrorStr(c.code), c.text) << c.code;
}

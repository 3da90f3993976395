// The "+++" escape of pass-through sessions, across reads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ClientModeText.h"

namespace {

// What reaches the device for a sequence of reads, one string per request, and whether the
// escape was found (the scan stops there).
struct Forwarded {
    std::vector<std::string> Requests;
    bool Escape = false;
};

Forwarded ScanReads(const std::vector<std::string>& reads)
{
    Forwarded out;
    // The count outlives a single read because an escape may be spread over several: "ab++" leaves
    // two pluses here, and "+" in the next read completes it.
    int plusCount = 0;
    for (const std::string& read : reads) {
        const TextEscapeScan scan =
            ScanTextEscape(reinterpret_cast<const std::uint8_t*>(read.data()),
                           static_cast<int>(read.size()), plusCount);
        if (scan.Escape) {
            out.Escape = true;
            // The scan must clear the count when it finds the escape, or a later scan would start
            // with pluses already counted.
            EXPECT_EQ(plusCount, 0);
            return out;
        }
        // Pluses held from earlier reads were typed before this read, so they go out first, one
        // request for each.
        for (int i = 0; i < scan.HeldEarlier; ++i)
            out.Requests.push_back("+");
        // Only the part before any trailing pluses is forwarded; with nothing to forward no
        // request is recorded, as for a lone "++".
        if (scan.Forward > 0)
            out.Requests.push_back(read.substr(0, static_cast<std::size_t>(scan.Forward)));
    }
    return out;
}

struct EscapeCase {
    std::vector<std::string> Reads;
    std::vector<std::string> Requests;
    bool Escape;
};

// In {"+", "+x+"} the second read releases the held plus as "+", forwards "+x" and holds the last
// plus, which the end of the reads leaves unsent.
const EscapeCase kEscapeCases[] = {
    {{"ab++", "c"}, {"ab", "+", "+", "c"}, false},
    {{"ab++", "+"}, {"ab"}, true},
    {{"a+b"}, {"a+b"}, false},
    {{"+++"}, {}, true},
    {{"xy+++z"}, {}, true},
    {{"+", "+", "+"}, {}, true},
    {{"+", "+x+"}, {"+", "+x"}, false},
    {{"a++", "b++", "c"}, {"a", "+", "+", "b", "+", "+", "c"}, false},
    {{"++", "x+y"}, {"+", "+", "x+y"}, false},
    {{"hello\r"}, {"hello\r"}, false},
    {{"++"}, {}, false},
};

TEST(ScanTextEscape, ForwardsTypedPlusesAndStopsAtTheEscape)
{
    for (const EscapeCase& expected : kEscapeCases) {
        std::string label;
        for (const std::string& read : expected.Reads)
            label += "[" + read + "]";
        SCOPED_TRACE(label);
        const Forwarded got = ScanReads(expected.Reads);
        EXPECT_EQ(got.Escape, expected.Escape);
        EXPECT_EQ(got.Requests, expected.Requests);
    }
}

}  // namespace

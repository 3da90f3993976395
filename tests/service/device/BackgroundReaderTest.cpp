// How much of a data record goes into its event.

#include <gtest/gtest.h>

#include <vector>

#include "device/BackgroundReader.h"

namespace {

std::vector<std::uint8_t> Record(std::uint16_t lengthField, std::size_t received)
{
    std::vector<std::uint8_t> record(received, 0x55);
    if (received >= 4) {
        record[2] = static_cast<std::uint8_t>(lengthField & 0xFF);
        record[3] = static_cast<std::uint8_t>(lengthField >> 8);
    }
    return record;
}

TEST(BackgroundReaderTest, DataRecordEventSizeIsBoundedByItsFieldTheBytesAndTheEvent)
{
    struct Case {
        std::uint16_t LengthField;
        std::size_t Received;
        std::uint16_t Expected;
    };
    const Case cases[] = {
        {220, 220, 220},  {100, 220, 100},  // the record says it is shorter than what came
        {300, 220, 220},              // never more than the bytes received: no stale buffer bytes
        {600, 600, 450},              // never more than one event carries
        {0x1234, 10, 10}, {0, 3, 3},  // too short to hold its length: sent as received
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> record = Record(c.LengthField, c.Received);
        EXPECT_EQ(DataRecordEventSize(record.data(), static_cast<std::uint16_t>(record.size())),
                  c.Expected)
            << c.LengthField << "/" << c.Received;
    }
    EXPECT_EQ(DataRecordEventSize(nullptr, 0), 0);
}

}  // namespace

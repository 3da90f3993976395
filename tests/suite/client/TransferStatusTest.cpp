/*
 * Checks how a transfer status is unpacked from raw bytes, and that a short payload is refused
 * without touching the caller's status.
 */
#include "client/transfer/TransferStatus.h"

#include <gtest/gtest.h>

TEST(TransferStatus, DecodesTheSixBigEndianFieldsOfTheFirstSixteenBytes)
{
    // ff33 is 65331, read as signed 16 bits 65331 - 65536 = -205; 00000384 is 900. The 99 is a
    // seventeenth byte, which must not matter.
    const QByteArray payload = QByteArray::fromHex("ff33"
                                                   "0003"
                                                   "00000384"
                                                   "00000000"
                                                   "0002"
                                                   "03e8"
                                                   "99");
    TransferStatus status;
    ASSERT_TRUE(TransferStatus::Decode(payload, status));
    EXPECT_EQ(status.result, -205);
    EXPECT_EQ(status.requestsHandled, 3);
    EXPECT_EQ(status.bytesWritten, 900u);
    EXPECT_EQ(status.reserved, 0u);
    EXPECT_EQ(status.requestsQueued, 2);
    EXPECT_EQ(status.queueCapacity, 1000);
}

TEST(TransferStatus, FifteenBytesAreNoStatus)
{
    TransferStatus status;
    status.requestsHandled = 7;
    EXPECT_FALSE(TransferStatus::Decode(QByteArray(15, '\1'), status));
    // Storing fields despite the failure would give 0x0101, or 257, here.
    EXPECT_EQ(status.requestsHandled, 7);
}

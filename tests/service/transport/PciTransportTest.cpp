// The PCI transport's reader over a scripted driver: blocks by tag, the status poll over
// everything pending, text runs, and a failing card.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "support/service/PciDriverScripted.h"
#include "transport/PciTransport.h"

namespace {

namespace fs = std::filesystem;

// Feeds blocks to a PCI transport through a scripted driver and reads them back from the
// transport's queues. A test queues blocks on the driver, runs one status poll to sort them, and
// then takes the results with the read calls or looks at the status. The transport owns the
// driver; the fixture keeps only a plain pointer for scripting it, which is valid as long as the
// transport lives.
class PciTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // string, and folder_ is set only afterwards.
        std::string pattern = (fs::temp_directory_path() / "PciFolderXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ / "HXPCI0").put('x');
        auto driver = std::make_unique<platform::PciDriverScripted>();
        // Taken before the move below, after which the local pointer is empty.
        driver_ = driver.get();
        transport_ = std::make_unique<PciTransport>(std::move(driver));
        ASSERT_EQ(transport_->PciOpen(READ_MODE_BACKGROUND, "HXPCI0",
                                      platform::DeviceNameDirectory(folder_.string())),
                  tervo::RESULT_OK);
    }
    void TearDown() override
    {
        transport_->PciClose();
        // With an error code remove_all reports a failure there and does not throw out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    platform::PciDriverScripted* driver_ = nullptr;
    std::unique_ptr<PciTransport> transport_;
};

TEST_F(PciTransportTest, StatusPollReadsEveryPendingBlockAndTheText)
{
    driver_->QueueDataRecord(std::string(20, '\x11'));
    driver_->QueueInterrupt(5);
    // One text block gives two items: the plain characters up to the prompt are the response, and
    // those with the top bit set, such as 'D' | 0x80 = 0xC4, become the message "D\r" with the bit
    // cleared.
    driver_->QueueText(std::string(" 1.5\r\n:") + char('D' | 0x80) + char('\r' | 0x80));
    TransportStatus status;
    // A single poll has to empty the driver of all three blocks, since the reads below find their
    // items already filed.
    EXPECT_EQ(transport_->PciReadStatus(&status), tervo::RESULT_OK);
    EXPECT_EQ(status.Pending[kQueueResponse], 1);
    EXPECT_EQ(status.Pending[kQueueInterrupt], 1);
    EXPECT_EQ(status.Pending[kQueueDataRecord], 1);
    EXPECT_EQ(status.Pending[kQueueMessage], 1);

    char record[kPciDataRecordRoom];
    std::uint16_t size = 0;
    EXPECT_EQ(transport_->PciReadDataRecord(record, &size), tervo::RESULT_OK);
    EXPECT_EQ(size, 20);
    std::uint32_t interrupt = 0;
    EXPECT_EQ(transport_->PciReadInterrupt(&interrupt), tervo::RESULT_OK);
    EXPECT_EQ(interrupt, 5u);
    char text[512];
    std::uint16_t received = 0;
    EXPECT_EQ(transport_->PciReadResponse(text, sizeof text, &received, 0), tervo::RESULT_OK);
    EXPECT_EQ(std::string(text, received), " 1.5\r\n:");
    EXPECT_EQ(transport_->PciReadMessage(text, &received), tervo::RESULT_OK);
    EXPECT_EQ(std::string(text, received), "D\r");
}

TEST_F(PciTransportTest, NothingPendingTimesOutAndAnOverlongRecordIsRefused)
{
    TransportStatus status;
    EXPECT_EQ(transport_->PciReadStatus(&status), tervo::ERR_TIMEOUT);

    // The lengths 4 and 2 are given explicitly because a plain C string would end at the first
    // zero. The block has 4 + 2 + 514 = 520 bytes.
    std::string block =
        std::string("\xBC\0\0\0", 4) + std::string("\x10\x02", 2) + std::string(514, 'r');
    driver_->QueueBlock(block);
    transport_->PciReadStatus(&status);
    // The refused record is not pending; it shows only in the error and the drop count.
    EXPECT_EQ(status.Pending[kQueueDataRecord], 0);
    EXPECT_EQ(status.LastError[kQueueDataRecord], tervo::ERR_LENGTH);
    EXPECT_EQ(status.Dropped[kQueueDataRecord], 1u);
}

TEST_F(PciTransportTest, AFailingCardIsAReadFailure)
{
    driver_->FailIo(EIO);
    TransportStatus status;
    EXPECT_EQ(transport_->PciReadStatus(&status), tervo::ERR_IO);
    // Checked right after the poll, before another call on the card can set it again.
    EXPECT_EQ(transport_->LastOsError(), std::uint32_t(EIO));
    EXPECT_EQ(transport_->PciWrite("RS\r", 3), tervo::ERR_IO);
    char buffer[16];
    EXPECT_EQ(transport_->PciRead(buffer, sizeof buffer, 0), tervo::ERR_CLOSED);
}

TEST_F(PciTransportTest, BinaryReplyIsReadWholeDespitePromptCharacters)
{
    driver_->QueueText("ab:?");
    // Set before the poll that reads the text. The count of 4 takes "ab:?" past its ':', and the
    // poll clears the setting once the reply is complete.
    transport_->SetBinaryReply(4);
    TransportStatus status;
    EXPECT_EQ(transport_->PciReadStatus(&status), tervo::RESULT_OK);
    EXPECT_FALSE(transport_->BinaryReply());
    char text[16];
    std::uint16_t received = 0;
    EXPECT_EQ(transport_->PciReadResponse(text, sizeof text, &received, 0), tervo::RESULT_OK);
    EXPECT_EQ(std::string(text, received), "ab:?");
}

}  // namespace

#pragma once
// A PCI driver with scripted answers, for tests of the PCI transport. Text and blocks are
// queued by the test; a read finds them at once or times out at once (no real waiting), a
// wait for pending output answers with what is queued. Every written byte is kept. Safe to
// use from several threads.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/PciDriver.h"

namespace platform {

class PciDriverScripted : public PciDriver
{
public:
    // Open fails with error (0: succeeds again).
    void FailOpen(int error);
    // Text the card delivers; each call is one read's worth (a read smaller than it leaves
    // the rest for the next read).
    void QueueText(const std::string& text);
    // One data record block (tag 0xBC) holding record.
    void QueueDataRecord(const std::string& record);
    // One interrupt block whose tag is status.
    void QueueInterrupt(std::uint32_t status);
    // One block exactly as given (cut to kPciBlockSize).
    void QueueBlock(const std::string& block);
    void SetInfo(std::uint16_t first, std::uint16_t second, std::uint16_t third);
    // Reads and writes fail with error (0: succeed again).
    void FailIo(int error);

    std::string Written() const;
    // How many WaitPending calls were made.
    int PendingWaits() const;

    int Open(const char* path) override;
    void Close() override;
    bool IsOpen() const override;
    void Cancel() override {}
    PciIoResult Write(const void* bytes, std::size_t count, std::uint32_t timeoutMs) override;
    PciIoResult ReadText(void* buffer, std::size_t size, std::uint32_t timeoutMs) override;
    PciIoResult ReadBlock(std::uint8_t* block, std::uint32_t timeoutMs) override;
    PciIoResult WaitPending(const PciPending& request, PciPending& answer,
                            std::uint32_t timeoutMs) override;
    PciIoResult GetInfo(std::uint16_t info[kPciInfoCount], std::uint32_t timeoutMs) override;

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    int openError_ = 0;
    int ioError_ = 0;
    std::deque<std::string> text_;
    std::deque<std::string> blocks_;
    std::uint16_t info_[kPciInfoCount] = {};
    std::string written_;
    int pendingWaits_ = 0;
};

}  // namespace platform

/*
 * Plays the card's side of the link from two queues, one of text and one of blocks, which a test
 * fills and the read methods drain from the front. All state sits behind one mutex, so a test can
 * queue output while another thread reads. Reads and writes check a closed driver first, then the
 * error set by FailIo, and a read of an empty queue comes last as a timeout. The timeout arguments
 * are unnamed because nothing here waits.
 */
#include "support/service/PciDriverScripted.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Puts the lowest byte first: 0x0102 in 2 bytes gives 02 01. Bytes above the count are dropped,
// and bytes must not exceed 4, the width of value.
std::string LittleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace

void PciDriverScripted::FailOpen(int error)
{
    std::lock_guard<std::mutex> guard(mutex_);
    openError_ = error;
}

void PciDriverScripted::QueueText(const std::string& text)
{
    std::lock_guard<std::mutex> guard(mutex_);
    text_.push_back(text);
}

void PciDriverScripted::QueueDataRecord(const std::string& record)
{
    // A 10-byte record makes a 16-byte block: tag, length, record. The mutex is left to
    // QueueBlock, since locking it here as well would deadlock.
    QueueBlock(LittleEndian(kPciDataRecordTag, 4) +
               LittleEndian(static_cast<std::uint32_t>(record.size()), 2) + record);
}

void PciDriverScripted::QueueInterrupt(std::uint32_t status)
{
    QueueBlock(LittleEndian(status, 4));
}

void PciDriverScripted::QueueBlock(const std::string& block)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // The cut keeps the copy in ReadBlock within the caller's kPciBlockSize bytes.
    blocks_.push_back(block.substr(0, kPciBlockSize));
}

void PciDriverScripted::SetInfo(std::uint16_t first, std::uint16_t second, std::uint16_t third)
{
    std::lock_guard<std::mutex> guard(mutex_);
    info_[0] = first;
    info_[1] = second;
    info_[2] = third;
}

void PciDriverScripted::FailIo(int error)
{
    std::lock_guard<std::mutex> guard(mutex_);
    ioError_ = error;
}

std::string PciDriverScripted::Written() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return written_;
}

int PciDriverScripted::PendingWaits() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return pendingWaits_;
}

int PciDriverScripted::Open(const char* path)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (path == nullptr) return EINVAL;
    if (openError_ != 0) return openError_;
    if (open_) return EBUSY;
    open_ = true;
    return 0;
}

void PciDriverScripted::Close()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Queued output and written bytes survive a close, so a reopened driver carries on with them.
    open_ = false;
}

bool PciDriverScripted::IsOpen() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
}

PciIoResult PciDriverScripted::Write(const void* bytes, std::size_t count, std::uint32_t)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) return MakePciIoResult(PciIoStatus::Failed, 0, EBADF);
    if (ioError_ != 0) return MakePciIoResult(PciIoStatus::Failed, 0, ioError_);
    written_.append(static_cast<const char*>(bytes), count);
    return MakePciIoResult(PciIoStatus::Completed, static_cast<int>(count));
}

PciIoResult PciDriverScripted::ReadText(void* buffer, std::size_t size, std::uint32_t)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) return MakePciIoResult(PciIoStatus::Failed, 0, EBADF);
    if (ioError_ != 0) return MakePciIoResult(PciIoStatus::Failed, 0, ioError_);
    if (text_.empty()) return MakePciIoResult(PciIoStatus::TimedOut);
    std::string& front = text_.front();
    // With "ABCDE" queued, a read of 3 returns "ABC" and the next returns "DE", even if more texts
    // follow: texts are not joined. An empty queued text completes with count 0 instead of timing
    // out.
    const std::size_t count = std::min(size, front.size());
    std::memcpy(buffer, front.data(), count);
    front.erase(0, count);
    if (front.empty()) text_.pop_front();
    return MakePciIoResult(PciIoStatus::Completed, static_cast<int>(count));
}

PciIoResult PciDriverScripted::ReadBlock(std::uint8_t* block, std::uint32_t)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Cleared before the checks, so a failed or timed-out read leaves zeros, and a short block is
    // followed by zeros.
    std::memset(block, 0, kPciBlockSize);
    if (!open_) return MakePciIoResult(PciIoStatus::Failed, 0, EBADF);
    if (ioError_ != 0) return MakePciIoResult(PciIoStatus::Failed, 0, ioError_);
    if (blocks_.empty()) return MakePciIoResult(PciIoStatus::TimedOut);
    const std::string front = blocks_.front();
    blocks_.pop_front();
    std::memcpy(block, front.data(), front.size());
    return MakePciIoResult(PciIoStatus::Completed, static_cast<int>(front.size()));
}

PciIoResult PciDriverScripted::WaitPending(const PciPending&, PciPending& answer, std::uint32_t)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Counted before the checks, so waits that fail or time out count too.
    ++pendingWaits_;
    answer = PciPending();
    if (!open_) return MakePciIoResult(PciIoStatus::Failed, 0, EBADF);
    if (ioError_ != 0) return MakePciIoResult(PciIoStatus::Failed, 0, ioError_);
    if (text_.empty() && blocks_.empty()) return MakePciIoResult(PciIoStatus::TimedOut);
    // Text is a flag and blocks are a count: two texts and three blocks give 1 and 3. Nothing is
    // taken from the queues.
    answer.TextPending = text_.empty() ? 0 : 1;
    answer.BlocksPending = static_cast<std::uint16_t>(blocks_.size());
    return MakePciIoResult(PciIoStatus::Completed, static_cast<int>(kPciPendingSize));
}

PciIoResult PciDriverScripted::GetInfo(std::uint16_t info[kPciInfoCount], std::uint32_t)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) return MakePciIoResult(PciIoStatus::Failed, 0, EBADF);
    for (std::size_t i = 0; i < kPciInfoCount; ++i)
        info[i] = info_[i];
    return MakePciIoResult(PciIoStatus::Completed, static_cast<int>(2 * kPciInfoCount));
}

}  // namespace platform

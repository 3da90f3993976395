#pragma once
// The PCI card's driver as the PCI transport uses it: an exclusive open by device path, text
// written and read as a byte stream, and three requests: read one block (a data record or an
// interrupt status), wait until the card has output pending, and read the card's three
// identifiers. Every call may run while calls of other threads are outstanding on the same
// open card (the I/O thread writes while the background thread waits for output).
//
// The Linux implementation talks to the card's stand-in over a Unix-domain socket
// (PciDriverClient); the scripted one lets tests decide every answer (PciDriverScripted).

#include <cstddef>
#include <cstdint>

#include "devicelink/PciBlock.h"

namespace platform {

enum class PciIoStatus {
    Completed,  // Count bytes transferred
    TimedOut,   // nothing completed within the time-out; the request was cancelled
    Aborted,    // the request was cancelled (Cancel, Close)
    Failed,     // the system or the card failed; SystemError holds the errno
};

struct PciIoResult {
    PciIoStatus Status = PciIoStatus::Failed;
    int Count = 0;        // bytes transferred, also when a late failure followed them
    int SystemError = 0;  // errno of a failure
};

// A result of status with count bytes transferred and the errno of a failure.
inline PciIoResult MakePciIoResult(PciIoStatus status, int count = 0, int error = 0)
{
    PciIoResult result;
    result.Status = status;
    result.Count = count;
    result.SystemError = error;
    return result;
}

// A time-out value that waits until the request completes.
constexpr std::uint32_t kPciWaitForever = 0xFFFFFFFF;

class PciDriver
{
public:
    virtual ~PciDriver() = default;

    // Opens the card at path for this user alone: 0, or the errno (EBUSY for a card in use).
    virtual int Open(const char* path) = 0;
    // Ends every outstanding request (as Aborted) and closes the card.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Ends every outstanding request of every thread as Aborted; the card stays open.
    virtual void Cancel() = 0;

    // Writes count bytes of text.
    virtual PciIoResult Write(const void* bytes, std::size_t count, std::uint32_t timeoutMs) = 0;
    // Reads at most size bytes of the card's text.
    virtual PciIoResult ReadText(void* buffer, std::size_t size, std::uint32_t timeoutMs) = 0;
    // Reads one block into block (kPciBlockSize bytes); Count is the bytes the card filled.
    virtual PciIoResult ReadBlock(std::uint8_t* block, std::uint32_t timeoutMs) = 0;
    // Waits until the card has output pending; answer holds what it has.
    virtual PciIoResult WaitPending(const PciPending& request, PciPending& answer,
                                    std::uint32_t timeoutMs) = 0;
    // The card's identifiers.
    virtual PciIoResult GetInfo(std::uint16_t info[kPciInfoCount], std::uint32_t timeoutMs) = 0;
};

}  // namespace platform

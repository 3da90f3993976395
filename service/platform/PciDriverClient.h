#pragma once
// The PCI driver over the stand-in's socket (see PciSocketProtocol.h). A receiver thread
// takes every answer off the socket and hands it to the thread waiting for that request, so
// a background wait for pending output never holds up the I/O thread's writes.
//
// A request that runs out of time is cancelled at the card and its final answer is still
// awaited (for at most kCancelGraceMs): text or a block that the card sent just before the
// cancel arrived is returned rather than lost. When the card goes away (its socket closes),
// every outstanding and later request fails with EIO.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "devicelink/PciSocketProtocol.h"
#include "platform/PciDriver.h"

namespace platform {

class PciDriverClient : public PciDriver
{
public:
    // How long Open waits for the card's greeting.
    static constexpr std::uint32_t kHelloWaitMs = 1000;
    // How long a cancelled request waits for its final answer.
    static constexpr std::uint32_t kCancelGraceMs = 1000;

    PciDriverClient() = default;
    ~PciDriverClient() override;

    int Open(const char* path) override;
    void Close() override;
    bool IsOpen() const override;
    void Cancel() override;

    PciIoResult Write(const void* bytes, std::size_t count, std::uint32_t timeoutMs) override;
    PciIoResult ReadText(void* buffer, std::size_t size, std::uint32_t timeoutMs) override;
    PciIoResult ReadBlock(std::uint8_t* block, std::uint32_t timeoutMs) override;
    PciIoResult WaitPending(const PciPending& request, PciPending& answer,
                            std::uint32_t timeoutMs) override;
    PciIoResult GetInfo(std::uint16_t info[kPciInfoCount], std::uint32_t timeoutMs) override;

private:
    struct Outstanding {
        bool Answered = false;
        PciFrame Answer;
    };

    // Sends a request and waits for its answer; the answer's payload lands in *answer.
    PciIoResult Transact(std::uint32_t request, std::uint32_t value, const std::string& payload,
                         std::uint32_t timeoutMs, PciFrame* answer);
    bool WaitAnswered(std::unique_lock<std::mutex>& lock, std::uint32_t id,
                      std::uint32_t timeoutMs);
    bool SendFrame(const PciFrame& frame);
    void Receive();
    void FailAll(std::uint8_t status, int error);

    int socket_ = -1;                                   // the card's socket, -1 when closed
    std::thread receiver_;                              // takes the answers off the socket
    mutable std::mutex mutex_;                          // guards everything below
    std::condition_variable answered_;                  // an answer arrived (or the card went away)
    std::map<std::uint32_t, Outstanding> outstanding_;  // requests waiting for their answer
    std::uint32_t nextId_ = 1;                          // id of the next request
    bool gone_ = false;                                 // the card closed the socket
};

}  // namespace platform

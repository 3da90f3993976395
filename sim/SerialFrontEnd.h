#pragma once
// The controller's serial side: the master of a pseudo-terminal pair (or a tty given by
// path), whose slave is the "COM" port the service opens. The line is one channel of the
// controller. A serial controller starts with echo on, and marks its message text by
// setting bit 7 of every character; it sends no interrupts or data records on this line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sim/Controller.h"
#include "sim/SimOutput.h"

namespace ctlsim {

// Opens a new pseudo-terminal pair instead of a given tty.
constexpr const char* kSerialPtyKeyword = "pty";

class SerialFrontEnd : private SimOutput
{
public:
    // path: kSerialPtyKeyword, or a tty to use as the controller's end of the line.
    SerialFrontEnd(Controller& controller, std::string path = kSerialPtyKeyword);
    ~SerialFrontEnd() override;
    SerialFrontEnd(const SerialFrontEnd&) = delete;
    SerialFrontEnd& operator=(const SerialFrontEnd&) = delete;

    // Paces the bytes both ways at 10 bit times per byte of this rate (0, the default: as fast
    // as the pseudo-terminal goes). Set before Start.
    void SetLineRate(std::uint32_t baud) { lineRate_ = baud; }
    // Opens the line and starts the loop; false with the reason when it cannot be opened.
    bool Start(std::string& error);
    void Stop();
    // The tty the service should open (the pseudo-terminal's slave).
    const std::string& PortPath() const { return portPath_; }
    // Message text on the controller's own account, bit 7 set on every byte.
    void SendMessage(const std::string& text);
    // The controller's end of the line goes away: the service sees a hang-up.
    void HangUp();

private:
    // SimOutput
    void SendReply(ChannelId channel, ViaTag via, const std::string& bytes) override;
    void SendUnsolicited(ChannelId channel, UnsolicitedKind kind,
                         const std::string& bytes) override;
    void CloseChannel(ChannelId channel) override;
    void Wake() override;

    void Loop();
    // With a line rate: waits until `count` bytes after those before them have crossed the line.
    void Pace(std::size_t count, std::chrono::steady_clock::time_point& lineFreeAt) const;
    void WriteLine(const std::string& bytes);
    // Closes the controller's end; only where no read of the loop can be using it.
    void CloseLine();
    ChannelId LineChannel();

    Controller& controller_;
    std::string path_;           // kSerialPtyKeyword or a tty path
    std::string portPath_;       // what the service opens
    std::atomic<int> line_{-1};  // the controller's end
    // Held by every write and by the close: a descriptor closed under a writer could be
    // reused by then for anything else. The loop reads without it; it alone closes the line
    // while it runs, asked through hangUp_.
    std::mutex lineLock_;
    std::atomic<bool> hangUp_{false};
    int wake_ = -1;  // eventfd that Wake and Stop signal
    std::atomic<ChannelId> channel_{kNoChannel};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::uint32_t lineRate_ = 0;
    std::chrono::steady_clock::time_point receiveFreeAt_{};  // loop thread only
    std::chrono::steady_clock::time_point sendFreeAt_{};     // under lineLock_
};

}  // namespace ctlsim

#pragma once
// A channel in a transfer mode: after a command that opens one (program or array download,
// firmware update), the bytes that follow on the same channel are not commands but data. The
// controller hands them, one at a time, to the capture that the command left behind, until
// the capture says the transfer is over.

#include <cstdint>
#include <string>

namespace ctlsim {

struct CaptureStep {
    bool Done = false;  // the transfer ended with this byte; the channel takes commands again
    std::string Reply;  // sent at once when not empty (an objection, or the closing answer)
    int Error = 0;      // an objection's error code: what "TC" reports from then on
};

class ByteCapture
{
public:
    virtual ~ByteCapture() = default;
    // One byte of the transfer.
    virtual CaptureStep Take(unsigned char byte) = 0;
    // >0: the transfer also ends once bytes came and then nothing for this long.
    virtual std::uint32_t IdleEndMs() const { return 0; }
    // The end after the idle time: what to answer.
    virtual std::string EndOnIdle() { return std::string(); }
};

}  // namespace ctlsim

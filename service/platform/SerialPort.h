#pragma once
// One serial port over termios, as the serial transport needs it: opened for this process
// alone, raw 8N1 at a fixed baud rate with hardware (RTS/CTS) flow control and no software
// flow control, read and written with time-outs, and given back with the settings it had.
//
// The descriptor stays non-blocking and every wait is a poll, so a read "returns at once with
// what is waiting, or waits up to the time-out for the first byte". A hang-up (the other end
// of a pseudo-terminal closed, a USB adapter pulled) is a failed read, never an endless run
// of empty ones. Pseudo-terminals lack the modem-line ioctls; that is not a failure.
//
// Threads: one thread writes while another reads; Cancel may come from any thread. Open,
// Configure and Close run while no other thread uses the port.

#include <cstddef>
#include <cstdint>

#include <termios.h>

namespace platform {

class SerialPort
{
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens path for reading and writing, refusing a port that another user holds: 0, or the
    // errno (EBUSY for a port in use).
    int Open(const char* path);
    // Saves the line settings and applies the ones above at baud (9600, 19200, 38400 or
    // 115200): 0, or the errno (EINVAL for another rate, ENOTTY for a file that is no terminal).
    int Configure(std::uint32_t baud);
    bool IsOpen() const { return descriptor_ >= 0; }

    // Bytes waiting to be read, or -1 when the line's state cannot be read (hung up, failed).
    int InputQueued();
    // Waits up to timeoutMs until input is waiting or the line hung up: true when so.
    bool WaitReadable(std::uint32_t timeoutMs);
    // Waits up to timeoutMs for input, then reads at most size bytes: the count; 0 when
    // nothing came in time; -1 on failure (LastError: EIO for a hang-up, ECANCELED after
    // Cancel).
    int Read(void* buffer, std::size_t size, std::uint32_t timeoutMs);
    // Waits up to timeoutMs for room, then writes what fits: the count (0 when nothing could
    // be written in time); -1 on failure (LastError as for Read).
    int Write(const void* bytes, std::size_t count, std::uint32_t timeoutMs);
    // Drops what is waiting in both directions.
    void Purge();
    // Ends every wait in Read and Write with ECANCELED until the port is closed.
    void Cancel();
    // Purges, restores the settings saved by Configure and closes the port.
    void Close();

    // The port's current settings; false when it is not open.
    bool GetSettings(termios& settings) const;
    int Descriptor() const { return descriptor_; }
    // errno of the last failed call.
    int LastError() const { return lastError_; }

    // Baud rates the port accepts.
    static bool IsSupportedBaud(std::uint32_t baud);

private:
    int WaitFor(short events, std::uint32_t timeoutMs);
    int Fail(int error);
    void RaiseRts();

    int descriptor_ = -1;      // the open port, -1 when closed
    int cancel_ = -1;          // eventfd that Cancel signals
    bool configured_ = false;  // saved_ holds the settings to restore
    termios saved_{};          // line settings as they were before Configure
    int lastError_ = 0;        // errno of the last failure
};

}  // namespace platform

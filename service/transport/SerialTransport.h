#pragma once
// The link to a controller on a serial port ("COM3"), at one of four fixed baud rates. A
// serial line carries command responses and message text only, told apart byte by byte: the
// controller sets bit 7 of every message character. The port is named through the
// device-name folder (platform::DeviceNameDirectory), never by a path from the client.
//
// The record is always in READ_MODE_BACKGROUND: the connection's background thread reads the
// port through the status poll, the I/O thread writes and takes responses from the queue.
// A hang-up of the line is a read failure (-301), so the background thread ends the
// connection and the clients learn of it.

#include <cstdint>
#include <string>

#include "devicelink/DeviceNameDirectory.h"
#include "platform/SerialPort.h"
#include "transport/CTransport.h"

// Baud flags of a serial connection (connection types 33 to 36).
enum SerialBaudFlag : std::uint16_t {
    SERIAL_BAUD_9600 = 16,
    SERIAL_BAUD_19200 = 32,
    SERIAL_BAUD_38400 = 64,
    SERIAL_BAUD_115200 = 128,
};

class SerialTransport : public CTransport
{
public:
    // A read waits this long for its first byte; a write this long for room.
    static constexpr std::uint16_t kReadTimeoutMs = 1000;
    static constexpr std::uint16_t kWriteTimeoutMs = 1000;
    // Reader time-out of one round of the status poll.
    static constexpr std::uint16_t kStatusPollMs = 10;
    // The status poll looks for input again this often, at most kStatusPollRounds times.
    static constexpr std::uint32_t kStatusPauseMs = 10;
    static constexpr int kStatusPollRounds = 2;
    // A write that took nothing is tried once more after this pause.
    static constexpr std::uint32_t kEmptyWriteRetryMs = 10;
    // An unlimited reader waits for the line in slices this long.
    static constexpr std::uint32_t kForeverSliceMs = 1000;
    // Close lets a write or read in flight settle before the port is purged.
    static constexpr std::uint32_t kCloseSettleMs = 200;

    SerialTransport();
    ~SerialTransport() override;

    // Clears the record's fields and empties the queues: 0.
    TervoError SerialInit();
    // Opens the port of that name at the baud of the flag: 0; -100 bad flag or name missing;
    // -300 the name is not plain, names nothing, or the port cannot be opened (in use, gone);
    // -302 the port cannot be configured. LastOsError holds the system's reason.
    TervoError
    SerialOpen(std::uint16_t baudFlag, const char* portName,
               const platform::DeviceNameDirectory& names = platform::DeviceNameDirectory());
    // Restores the port's settings, closes it and empties the queues. The comm log stays.
    void SerialClose();

    // Writes count bytes: count (or the bytes written before a failure), -205 cancelled,
    // -301 write error or nothing taken twice.
    int SerialWrite(const void* bytes, std::uint16_t count);
    // Direct read for the connect sequence: bytes read; -201 nothing in time; -205; -301.
    int SerialRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs);

    TervoError SerialReadResponse(void* buffer, std::uint16_t size, std::uint16_t* received,
                                  std::uint16_t timeoutMs);
    // buffer holds kTransportPacketSize bytes.
    TervoError SerialReadMessage(void* buffer, std::uint16_t* size);
    TervoError SerialReadStatus(TransportStatus* status);

    TervoError SerialReader(std::uint16_t kind, std::uint16_t timeoutMs);
    // Files text read from the port as response and message runs: the status of the last run
    // of the requested kind, -203 when there was none, -98 when no item could be made.
    TervoError SerialQueueText(std::uint16_t kind, std::uint8_t* text, int count);
    TervoError Reader(std::uint16_t kind, std::uint16_t timeoutMs) override;
    // The port of the record's address at the baud of its type.
    TervoError OpenDevice(const DeviceRecord& device) override;
    void CloseDevice() override { SerialClose(); }
    int WriteDevice(const void* bytes, std::uint32_t count) override;
    int DirectRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs) override;

    std::uint32_t LastOsError() const { return lastOsError_; }
    const std::string& PortName() const { return portName_; }
    std::uint16_t BaudFlag() const { return baudFlag_; }
    bool IsOpen() const { return port_.IsOpen(); }
    // The port, for tests of its settings.
    const platform::SerialPort& Port() const { return port_; }

    // The baud rate of a flag; 0 for a flag that is none of the four.
    static std::uint32_t BaudOfFlag(std::uint16_t flag);
    // The flag of a baud rate; 0 for a rate without one.
    static std::uint16_t FlagOfBaud(std::uint32_t baud);

protected:
    TervoError PollDevice() override;

private:
    // One read round of the reader: the result of what it read, or -201.
    TervoError ReadRound(std::uint16_t kind);
    TervoError ReadBinaryReply();
    // A failed port call as a result code, keeping the system's reason.
    TervoError PortFailure();

    std::uint32_t lastOsError_ = 0;  // errno of the last failed open, configure, read or write
    platform::SerialPort port_;      // the open port
    std::string portName_;           // the name given to SerialOpen ("COM3")
    std::uint16_t baudFlag_ = 0;     // SERIAL_BAUD_*
};

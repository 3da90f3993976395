#pragma once
// The link to a controller card through its driver ("HXPCI0"). The card delivers two
// streams: text (responses, and message text with bit 7 set as on a serial line) and blocks
// (data records, tag 0xBC, and interrupt status values, any other tag). The background
// thread's status poll asks the driver what is pending and reads it; the I/O thread writes
// and takes responses from the queue. Every driver call may be outstanding beside the
// others, so a wait for pending output never holds up a write.
//
// The card is named through the device-name folder (platform::DeviceNameDirectory); a card
// that goes away is a failed read (-301), so the background thread ends the connection.

#include <cstdint>
#include <memory>
#include <string>

#include "devicelink/DeviceNameDirectory.h"
#include "platform/PciDriver.h"
#include "transport/CTransport.h"

// The card's identifiers, as PciGetInfo returns them.
constexpr int kPciInfoCount = static_cast<int>(platform::kPciInfoCount);
// Room of a data record handed to PciReadDataRecord's caller.
constexpr std::uint16_t kPciDataRecordRoom = 1024;

class PciTransport : public CTransport
{
public:
    // Reader time-out of a status poll.
    static constexpr std::uint16_t kStatusPollMs = 10;
    // A call with time-out 0 still gives the driver this long.
    static constexpr std::uint32_t kZeroTimeoutWaitMs = 10;
    // Each read of a binary reply waits this long for more.
    static constexpr std::uint32_t kBinaryPieceMs = 10;

    // The stand-in driver over its socket unless a test hands in another.
    explicit PciTransport(std::unique_ptr<platform::PciDriver> driver = nullptr);
    ~PciTransport() override;

    // Clears the identifiers, the binary reply, the last error and the name; empties the queues.
    TervoError PciInit();
    // Opens the card of that name: 0; -100 bad mode or no name; -300 the name is not plain,
    // names nothing, or the card cannot be opened (in use, not served). LastOsError: the reason.
    TervoError
    PciOpen(std::uint16_t readMode, const char* deviceName,
            const platform::DeviceNameDirectory& names = platform::DeviceNameDirectory());
    // Reads the card's three identifiers into info and the record (zero when the card fails).
    void PciGetInfo(std::uint16_t info[kPciInfoCount]);
    // Cancels what is outstanding, closes the card and empties the queues. The comm log stays.
    void PciClose();

    // Writes count bytes: count (or the bytes written before a failure); -205; -301.
    int PciWrite(const void* bytes, std::uint16_t count);
    // One text read of at most size bytes: bytes; -201 nothing in time; -205; -301.
    int PciReadFile(void* buffer, std::uint16_t size, std::uint16_t timeoutMs);
    // One block into block (platform::kPciBlockSize bytes): bytes; -201; -205; -301.
    int PciReadBlock(std::uint8_t* block, std::uint16_t timeoutMs);
    // Asks what the card has pending: 0 with *answer; -201 (answer zero) when nothing came
    // in time; -205 cancelled; -301 the card failed.
    TervoError PciWaitInterrupt(platform::PciPending* answer, const platform::PciPending& request,
                                std::uint16_t timeoutMs);
    // Direct read for the connect sequence, logged: bytes; -201 nothing read; -14 a failure.
    int PciRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs);

    TervoError PciReadResponse(void* buffer, std::uint16_t size, std::uint16_t* received,
                               std::uint16_t timeoutMs);
    TervoError PciReadInterrupt(std::uint32_t* value);
    // buffer holds kTransportPacketSize bytes.
    TervoError PciReadMessage(void* buffer, std::uint16_t* size);
    // buffer holds kPciDataRecordRoom bytes.
    TervoError PciReadDataRecord(void* buffer, std::uint16_t* size);
    TervoError PciReadStatus(TransportStatus* status);

    // Reads what is asked for (READ_ANY: what pending says, asking the driver when it says
    // nothing), files it by kind, and keeps pending up to date.
    TervoError PciReader(std::uint16_t kind, platform::PciPending& pending,
                         std::uint16_t timeoutMs);
    TervoError Reader(std::uint16_t kind, std::uint16_t timeoutMs) override;
    // The card of the record's address, in background read mode.
    TervoError OpenDevice(const DeviceRecord& device) override;
    void CloseDevice() override { PciClose(); }
    int WriteDevice(const void* bytes, std::uint32_t count) override;
    // PciRead.
    int DirectRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs) override;

    std::uint32_t LastOsError() const { return lastOsError_; }
    const std::string& DeviceName() const { return deviceName_; }
    const std::uint16_t* Info() const { return info_; }
    bool IsOpen() const { return driver_->IsOpen(); }

private:
    enum class Source {
        None,
        Text,
        Block
    };
    // Picks this round's read for kind and pending.
    Source ChooseRead(std::uint16_t kind, platform::PciPending& pending, std::uint16_t timeoutMs,
                      TervoError& failure);
    TervoError ReadAndFileBlock(std::uint16_t kind, std::uint16_t timeoutMs, bool& satisfied);
    TervoError ReadAndFileText(std::uint16_t kind, std::uint16_t timeoutMs, bool& satisfied);
    TervoError ReadBinaryReply();
    TervoError QueueText(std::uint16_t kind, std::uint8_t* text, int count, bool& satisfied);
    int MapIo(const platform::PciIoResult& result);

    std::unique_ptr<platform::PciDriver> driver_;  // the open card
    std::uint32_t lastOsError_ = 0;                // errno of the last failed call
    std::uint16_t info_[kPciInfoCount] = {};       // identifiers from PciGetInfo
    std::string deviceName_;                       // the name given to PciOpen ("HXPCI0")
};

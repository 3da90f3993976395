#pragma once
// The state of one device connection's I/O thread. It lives on that thread's stack for the
// thread's whole life and is handed to every operation the thread runs on the controller
// (connect and disconnect, event set-up, command execution, mode switches, reset, firmware).
//
// Threads: only the I/O thread touches the context, with four exceptions that the background
// reader shares: the transport records (through their queue locks), BackgroundThread,
// ResetInProgress (atomic) and ReaderDevice (written only while no reader runs).
// The connection and its queue are borrowed; the context never frees them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/CThreadCore.h"
#include "core/DeviceRecord.h"
#include "core/RequesterInfo.h"
#include "core/ServiceNames.h"
#include "device/FamilyProtocol.h"
#include "platform/ManualResetEvent.h"
#include "transport/EthTransport.h"
#include "transport/PciTransport.h"
#include "transport/SerialTransport.h"

class CConnection;
class CRequestQueue;

// The controller's data-record layout: the four numbers of its "QZ\r" reply.
struct QzLayout {
    std::uint8_t Valid = 0;  // 1 once the four numbers were read
    std::uint8_t Qz1 = 0;
    std::uint8_t Qz2 = 0;
    std::uint8_t Qz3 = 0;
    std::uint8_t Qz4 = 0;
};

// Bytes of the delay-mode end-marker window.
constexpr std::size_t kDelayTailSize = 4;

struct DeviceContext {
    // Running 1, no connection, default device record and options, empty requesters, mode 0.
    DeviceContext();
    // Stops a background reader that still runs (bounded wait), then lets the records go.
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    std::uint8_t Running = 1;           // the request loop goes on while 1
    CConnection* Connection = nullptr;  // the connection served; not owned
    CRequestQueue* Queue = nullptr;     // that connection's request queue; not owned
    // The I/O thread's stop event (the connection's IoThread record); reads without a time
    // limit watch it so that Stop is never held up by a silent controller. Null: not watched.
    platform::ManualResetEvent* StopEvent = nullptr;
    DeviceRecord Device;        // copy of the connection's device record at start
    QzLayout DataRecordLayout;  // the controller's data-record layout
    TervoError LastResult = 0;  // result of the last device operation

    SerialTransport Serial;  // serial transport record
    PciTransport Pci;        // PCI transport record
    EthTransport Eth;        // primary Ethernet record
    EthTransport EthUpdate;  // TCP link around update/firmware of a UDP controller
    // The record of the device's family (Eth, Serial or Pci), chosen once by SelectTransport;
    // none for a device of no known family.
    CTransport* Transport = nullptr;
    // How the controller is spoken to on that family's link, chosen with the transport.
    const FamilyProtocol* Family = &FamilyProtocol::None();

    char CommandHandle = 0;  // controller's Ethernet handle letter for commands, 0 unknown
    char EventHandle = 0;    // controller's Ethernet handle letter for events, 0 unknown

    CThreadCore BackgroundThread;  // the connection's background reader
    // The record the background reader copies when it starts. The I/O thread fills it just
    // before it starts the reader and goes on changing Device (identification, event set-up)
    // while the reader runs, so the reader must not copy Device itself.
    DeviceRecord ReaderDevice;
    // Set by the I/O thread from the moment it sends a reset command until the reset has
    // stopped the background reader: a controller that restarts drops its link, and that loss
    // is the reset's own business, not the end of the connection.
    std::atomic<bool> ResetInProgress{false};
    // Set by the I/O thread when a firmware download ends the connection: the controller
    // restarts into its new firmware and the link goes with it. The requester is told by the
    // firmware end itself (disconnected for a firmware update), not as a failed link.
    std::atomic<bool> FirmwareEnding{false};

    RequesterInfo AttachRequester;  // requester of the last CONNECT/DISCONNECT handled
    RequesterInfo IoOwner;          // last DATA requester, or the holder of an exclusive mode
    std::uint32_t IoMode = 0;       // current I/O mode letter (IoModeCode), 0 for none

    std::uint8_t UseUpdateLink = 0;         // EthUpdate stays in use for the next request
    std::uint8_t FirmwareSetupPending = 0;  // firmware mode entered, set-up not yet run
    std::uint8_t FirmwareCleanupDue = 0;    // firmware mode left, clean-up runs with next request
    std::uint8_t DownloadFailed = 0;        // a step of the current transfer failed
    std::uint32_t DownloadTotal = 0;        // bytes of the current transfer written so far
    std::uint16_t DownloadPackets = 0;      // blocks of the current transfer so far

    const std::uint8_t* CommandData = nullptr;  // bytes WriteController writes next; borrowed
    std::uint32_t CommandSize = 0;              // their count; both cleared after each use

    std::uint8_t DelayTail[kDelayTailSize] = {};  // last four bytes of a delay-mode stream
    std::uint8_t DelayDataSeen = 0;               // the delay transfer has brought bytes
};

// Chooses the context's transport and family protocol for the family of its device record: the
// one place that tells the families apart. Run once the record is known, before the connect.
void SelectTransport(DeviceContext& context);

// Answers a request of one of the connection's clients (into that session's reply queue).
void PostDeviceReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                     const void* data, std::uint32_t size, TervoError result);
// Sends one event datagram to a client, with the device as its sender.
void SendDeviceEvent(const RequesterInfo& requester, const DeviceRecord& sender, TervoEvent event,
                     const void* data, std::uint32_t size, TervoError result);

// True when a log line of this level would be written: texts made only for the log are built
// only then, so that the command path does not pay for a log that is off.
bool DeviceLogWanted(int level);

// Log label of the device, "%s:Dev[%s]" with the id name and the connection string.
// Returns buffer.
char* GetDeviceLabel(const DeviceContext& context, char* buffer, int size);

// The device's log label, made where it is needed.
struct DeviceLabelText {
    char Text[kLabelSize];
    explicit DeviceLabelText(const DeviceContext& context)
    {
        GetDeviceLabel(context, Text, sizeof Text);
    }
};

// The length of a command literal, without its NUL.
template <std::size_t N>
constexpr std::uint32_t CommandLength(const char (&)[N])
{
    return static_cast<std::uint32_t>(N - 1);
}

#pragma once
// How a controller is spoken to differs by the family of its link (Ethernet, serial, PCI):
// the commands that route its unsolicited output, what the connect learns beside the
// identification, whether the link has a keep-alive, how transfers are paced, how a master
// reset and a firmware download run. The I/O thread picks the family's protocol once, with its
// transport (SelectTransport); the shared sequences ask it where the families part.
//
// This base is the protocol of a device of no known family: it sets nothing up, learns
// nothing, sends no keep-alive and cannot take a firmware download. The families' protocols
// hold no state: one instance of each serves every connection.

#include <cstdint>

struct DeviceContext;
class EventSetupReply;

// Stops the controller's data records: the first step of taking its routing back.
inline constexpr char kDataRecordsOff[] = "DR 0\r";

// How an event set-up or tear-down went. Skipped: nothing was sent (nothing to report).
enum class EventSetupOutcome {
    Skipped,
    Succeeded,
    Failed
};

// The parts of a firmware download that depend on the link.
struct FirmwareSteps {
    bool Supported = false;          // a firmware download can run on the link at all
    bool RestartInOneWrite = false;  // "\r\rRS\r" as one write, unfinished replies read over
    bool EntersOsMode = false;       // sent into its operating-system mode before the download
    bool EchoOffPaused = false;  // echo-off also to a controller already in that mode, with a pause
    bool NetworkLink = false;    // the firmware-mode command with its network header, the
                                 // handles closed ("DH0;BN") before the closing restart, the
                                 // update link closed after a failed set-up
};

class FamilyProtocol
{
public:
    FamilyProtocol(const FamilyProtocol&) = delete;
    FamilyProtocol& operator=(const FamilyProtocol&) = delete;

    // Routes the controller's unsolicited output to the service (end of the connect). The
    // options in the context are narrowed to what the link and the model deliver; reply holds
    // the last set-up reply.
    virtual EventSetupOutcome EnableEvents(DeviceContext& context, EventSetupReply& reply) const;
    // Takes that routing back (start of the disconnect).
    virtual EventSetupOutcome DisableEvents(DeviceContext& context, EventSetupReply& reply) const;

    // True: a controller that will not synchronise, take echo-off with its prompt or identify
    // itself fails the connect. False: it is taken as in its operating-system mode (forced).
    virtual bool ConnectNeedsAnswers() const;
    // What the connect learns of the link before the background reader starts...
    virtual void LearnBeforeReader(DeviceContext& context) const;
    // ...and after the controller identified itself (or was taken forced).
    virtual void LearnAfterIdentify(DeviceContext& context) const;
    // Lets the controller go of the handle the service's commands came on (disconnect).
    virtual void ReleaseCommandHandle(DeviceContext& context) const;

    // Sends the link's keep-alive, for links that have one.
    virtual void SendKeepAlive(DeviceContext& context) const;
    // For a link on which nothing tells the service that the controller has gone (its
    // keep-alive waits for no answer and silence is no error): true, with the tick
    // (platform::TickCount) at which the controller was last heard from. False for links whose
    // failure the transport sees itself.
    virtual bool LastHeard(const DeviceContext& context, std::uint32_t& tick) const;

    // The wait of each further read of a delay mode's reply stream.
    virtual std::uint16_t DelayNextReadMs() const;

    // Whether transfer blocks go out in paced pieces on this link in ioMode, whatever the model.
    virtual bool PacesTransfer(std::uint32_t ioMode) const;
    // The pause after a transfer block's acknowledgement, for links that need one.
    virtual void PauseAfterTransferBlock(const DeviceContext& context,
                                         std::uint32_t blockSize) const;

    // True when the controller drops the link at once on a master reset: the reset command is
    // then only written and the connection ends without a reconnect.
    virtual bool MasterResetDropsLink() const;

    // How a firmware download runs on the link.
    virtual FirmwareSteps Firmware() const;

    // The protocol of a device of no known family.
    static const FamilyProtocol& None();

protected:
    FamilyProtocol() = default;
    // Never deleted through the base, and trivial: no exit-time destructor runs for the
    // instances, so that a device thread still ending at unload finds them whole.
    ~FamilyProtocol() = default;
};

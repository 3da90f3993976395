#pragma once
// The controller's PCI card side: the card serves the stand-in driver's Unix-domain socket
// (see PciSocketProtocol.h), one client at a time; a second client is told the card is busy.
// Text the controller answers goes out as the card's text stream, message text with bit 7
// set on every byte; interrupts and data records go out as blocks (data records with tag
// 0xBC). The card's identifiers come from the model table: the family's vendor id, the
// model's PCI device id, and a revision.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "devicelink/PciSocketProtocol.h"
#include "sim/Controller.h"
#include "sim/SimOutput.h"

namespace ctlsim {

// The card revision reported as the third identifier.
constexpr std::uint16_t kPciCardRevision = 1;

class PciFrontEnd : private SimOutput
{
public:
    // socketPath: where the card listens (an "HXPCIn" entry of the device-name folder).
    PciFrontEnd(Controller& controller, std::string socketPath);
    ~PciFrontEnd() override;
    PciFrontEnd(const PciFrontEnd&) = delete;
    PciFrontEnd& operator=(const PciFrontEnd&) = delete;

    // Listens (replacing a stale socket of that name) and starts the loop; false with the
    // reason when it cannot.
    bool Start(std::string& error);
    // Stops and removes the socket.
    void Stop();
    const std::string& SocketPath() const { return path_; }
    // The card's driver client goes away as if the card were pulled.
    void DropClient();
    // Message text on the controller's own account, bit 7 set on every byte.
    void SendMessage(const std::string& text);

    // The path of name in the device-name folder of the environment.
    static std::string SocketPathFor(const std::string& name);

private:
    struct Held {
        std::uint32_t Id = 0;
        std::uint32_t Request = 0;
        std::uint32_t Value = 0;
    };

    // SimOutput
    void SendReply(ChannelId channel, ViaTag via, const std::string& bytes) override;
    void SendUnsolicited(ChannelId channel, UnsolicitedKind kind,
                         const std::string& bytes) override;
    void CloseChannel(ChannelId channel) override;
    void Wake() override;

    void RouteToCard(const std::string& name, std::size_t handleField,
                     int ControllerState::*handle);
    void Loop();
    void Accept();
    void ReadClient();
    void OnRequest(const platform::PciFrame& frame);
    void AnswerHeld();
    bool TryAnswer(const Held& held);
    void Answer(std::uint32_t id, std::uint32_t request, std::uint8_t status, std::uint32_t value,
                const std::string& payload);
    void CloseClient();
    ChannelId CardChannel();

    Controller& controller_;
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
    int wake_ = -1;
    std::atomic<ChannelId> channel_{kNoChannel};

    std::mutex lock_;                 // guards the card's output and the held requests
    std::string text_;                // text not yet read by the driver
    std::deque<std::string> blocks_;  // blocks not yet read
    std::deque<Held> held_;           // requests waiting for output
    std::atomic<bool> dropClient_{false};

    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace ctlsim

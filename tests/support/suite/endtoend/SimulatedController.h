#pragma once
// The simulated controller in the test's own process, on 127.0.0.2 (TCP and UDP port 23, its
// event ports and the network-search answer) in the test program's private network namespace.
// It is tervo-sim without the program around it: it takes tervo-sim's switches, and besides
// that its behaviour can change while it runs, the test can make it send output of its own,
// and everything it received is at hand.
//
// Threads: its front end runs threads of its own; every call here is safe from the test's
// (GUI) thread. Waits run the Qt event loop, so the suite under test keeps working meanwhile.

#include "sim/Controller.h"
#include "sim/SimBehaviour.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace ctlsim {
class EthernetFrontEnd;
class PciFrontEnd;
class SearchResponder;
class SerialFrontEnd;
}  // namespace ctlsim

class SimulatedController
{
public:
    static constexpr const char* kAddress = "127.0.0.2";
    static constexpr const char* kTcpConnection = "eth:tcp:127.0.0.2:23";
    static constexpr const char* kUdpConnection = "eth:udp:127.0.0.2:23";
    static constexpr int kWaitMs = 10000;
    static constexpr const char* kSerialDeviceName = "COM9";

    SimulatedController();
    ~SimulatedController();
    SimulatedController(const SimulatedController&) = delete;
    SimulatedController& operator=(const SimulatedController&) = delete;

    // Starts listening with tervo-sim's switches (see `tervo-sim --help`): identity ("--model",
    // "--serial", "--revision", "--tm") and behaviour ("--reply-delay", "--refuse", "--mute",
    // "--moving", ...). "--eth" defaults to kAddress; "--transcript FILE" also writes the
    // transcript there. "--pci NAME" makes it a PCI card instead (the socket NAME in the
    // device-name folder, TERVO_DEVICE_DIR: set it before, so that the service finds the same
    // folder), reached as "pci:NAME"; "--serial-port pty" puts it on a pseudo-terminal instead
    // (with "--line-rate" if given), named kSerialDeviceName in the device-name folder of the
    // environment, which the service host inherits: the page connects to SerialConnection(). A
    // controller talks through one front end at a time, so it is then not on the network. The
    // BOOTP front end is not offered here: false, with the reason in `error`, for it and for a
    // bad switch.
    bool Start(const QStringList& switches, QString& error);
    // Stops listening; the controller's state and transcript stay readable.
    void Stop();
    bool IsRunning() const
    {
        return m_ethernet != nullptr || m_pci != nullptr || m_serial != nullptr;
    }
    // The connection string of the serial line ("ser:COM9:115200"); empty otherwise.
    QString SerialConnection() const;

    // The whole simulator, for what the helpers below do not cover (its state, the programs and
    // arrays it holds, DropLink and RestoreLink, ...). Valid once Start has succeeded.
    ctlsim::Controller& Controller() { return *m_controller; }

    // Behaviour switches while it runs: the current set, and a change of some of them, e.g.
    //   sim.ChangeBehaviour([](ctlsim::SimBehaviour& b) { b.RefusedCommands.insert("TP"); });
    ctlsim::SimBehaviour Behaviour() const;
    void ChangeBehaviour(const std::function<void(ctlsim::SimBehaviour&)>& change);

    // Output on the controller's own account, as a program running on it would send it. Each is
    // false when nothing routes it yet: the service sets up the controller's message and
    // interrupt handles while it connects (wait for the page's description first).
    // An unsolicited message ("MG" of a program), e.g. "AXIS A STOPPED\r\n".
    bool SendMessage(const QByteArray& text);
    // An interrupt with its status byte (0xD5 for thread 5 ended, and so on).
    bool RaiseInterrupt(quint8 status);
    // Bytes that answer no command, on the handle the service sends its commands over (the
    // service hands them to its last requester as an unexpected reply).
    bool SendUnsolicitedLine(const QByteArray& bytes);

    // Everything received so far, over every channel, as the bytes came.
    QByteArray Received() const;
    // The same with control bytes escaped ("MG_BV\r" reads "MG_BV\\r"), for messages.
    QString Transcript() const;
    // Forgets what was received so far (to look only at what a step sends).
    void ClearTranscript();
    // Runs the event loop until the received bytes contain `bytes`; false after timeoutMs.
    bool WaitForReceived(const QByteArray& bytes, int timeoutMs = kWaitMs) const;

private:
    bool StartSerial(std::uint32_t lineRate, QString& error);
    // The handle over which the service's last command came; 0 before any.
    char CommandHandle() const;

    mutable char m_commandHandle = 0;  // the last one CommandHandle found
    std::unique_ptr<ctlsim::Controller> m_controller;
    std::unique_ptr<ctlsim::EthernetFrontEnd> m_ethernet;
    std::unique_ptr<ctlsim::PciFrontEnd> m_pci;
    std::unique_ptr<ctlsim::SearchResponder> m_search;
    std::unique_ptr<ctlsim::SerialFrontEnd> m_serial;
    QString m_serialLink;  // the device name's symlink to the pseudo-terminal
};

/*
 * Turns tervo-sim's switches into a controller running inside the calling process. Start builds
 * the controller first, then gives it one front end, looked for in the order PCI, serial,
 * Ethernet, and keeps that front end in a member only once it has started, which is what IsRunning
 * reads. The front ends are built on a reference to the controller, so Stop takes them down and
 * leaves the controller itself. The behaviour, output and transcript methods go through that
 * controller, so Start must have made it before they are called.
 */
#include "support/suite/endtoend/SimulatedController.h"

#include "sim/EthernetFrontEnd.h"
#include "sim/PciFrontEnd.h"
#include "sim/SearchResponder.h"
#include "sim/SerialFrontEnd.h"
#include "sim/SimOptions.h"
#include "sim/Transcript.h"

#include "support/suite/framework/EventLoopWait.h"

#include "devicelink/DeviceNameDirectory.h"

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

namespace {

// Room for the controller's many event ports besides the test's own descriptors.
constexpr std::uint64_t kDescriptorLimit = 8192;

// The service opens serial controllers at this rate; a pseudo-terminal takes any.
constexpr int kSerialBaud = 115200;

std::vector<std::string> Arguments(const QStringList& switches)
{
    std::vector<std::string> arguments;
    if (!switches.contains(QStringLiteral("--eth")) &&
        !switches.contains(QStringLiteral("--serial-port")))
        arguments = {"--eth", SimulatedController::kAddress};
    for (const QString& word : switches)
        arguments.push_back(word.toStdString());
    return arguments;
}

}  // namespace

// Defined here, like the destructor, because the header only declares the front-end classes and
// their unique_ptr members need the complete types.
SimulatedController::SimulatedController() = default;

SimulatedController::~SimulatedController()
{
    // Besides ending the front ends while the controller still exists, this removes the serial
    // symlink, which no member's destructor would do.
    Stop();
}

bool SimulatedController::Start(const QStringList& switches, QString& error)
{
    ctlsim::SimOptions options;
    std::string reason;
    // Nothing has been made up to here, so a bad switch leaves the object as it was.
    if (!ctlsim::ParseSimOptions(Arguments(switches), options, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    // A serial port is accepted only as the pty keyword; the path of a real device is turned down
    // like a BOOTP interface.
    if (!options.BootpInterface.empty() ||
        (!options.SerialPort.empty() && options.SerialPort != ctlsim::kSerialPtyKeyword)) {
        error = QStringLiteral(
            "the in-process simulator has the Ethernet, pty and PCI front ends only");
        return false;
    }
    ctlsim::RaiseDescriptorLimit(kDescriptorLimit);
    m_controller = std::make_unique<ctlsim::Controller>(options.Identity);
    // Behaviour, sample time and transcript file are set before a front end starts, so they hold
    // from the first command received.
    m_controller->SetBehaviour(options.Behaviour);
    m_controller->SetPowerUpSampleTimeNs(options.SampleTimeNs);
    if (!options.TranscriptPath.empty() &&
        !m_controller->Received().WriteTo(options.TranscriptPath)) {
        error = QStringLiteral("cannot open the transcript ") +
                QString::fromStdString(options.TranscriptPath);
        return false;
    }
    if (!options.PciName.empty()) {
        auto pci = std::make_unique<ctlsim::PciFrontEnd>(
            *m_controller, ctlsim::PciFrontEnd::SocketPathFor(options.PciName));
        if (!pci->Start(reason)) {
            error = QString::fromStdString(reason);
            return false;
        }
        m_pci = std::move(pci);
        return true;
    }
    if (!options.SerialPort.empty()) return StartSerial(options.LineRate, error);
    auto ethernet = std::make_unique<ctlsim::EthernetFrontEnd>(*m_controller, options.Eth);
    if (!ethernet->Start(reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    m_ethernet = std::move(ethernet);
    if (options.Search) {
        // As tervo-sim: a search that cannot be answered (no multicast route) is no failure.
        m_search = std::make_unique<ctlsim::SearchResponder>(*m_controller, options.Eth.Address);
        // The reset leaves m_search null, so Stop passes over it; the reason is dropped and Start
        // still returns true.
        if (!m_search->Start(reason)) m_search.reset();
    }
    return true;
}

bool SimulatedController::StartSerial(std::uint32_t lineRate, QString& error)
{
    auto serial = std::make_unique<ctlsim::SerialFrontEnd>(*m_controller);
    serial->SetLineRate(lineRate);
    std::string reason;
    if (!serial->Start(reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    const QString folder =
        QString::fromStdString(platform::DeviceNameDirectory::FolderFromEnvironment());
    const QString link = folder + QLatin1Char('/') + QLatin1String(kSerialDeviceName);
    // QFile::link fails when the name is already taken, so a link left by an earlier run has to go
    // first.
    QFile::remove(link);
    if (!QDir().mkpath(folder) || !QFile::link(QString::fromStdString(serial->PortPath()), link)) {
        error = QStringLiteral("cannot name the pseudo-terminal ") + link;
        return false;
    }
    // Set only once the link exists, so that Stop has a name to remove only after a successful
    // start.
    m_serialLink = link;
    m_serial = std::move(serial);
    return true;
}

QString SimulatedController::SerialConnection() const
{
    if (!m_serial) return QString();
    return QStringLiteral("ser:") + QLatin1String(kSerialDeviceName) + QLatin1Char(':') +
           QString::number(kSerialBaud);
}

// May be called twice or without a Start, since each pointer is tested and then emptied.
void SimulatedController::Stop()
{
    if (m_serial) m_serial->Stop();
    m_serial.reset();
    if (!m_serialLink.isEmpty()) QFile::remove(m_serialLink);
    m_serialLink.clear();
    if (m_search) m_search->Stop();
    m_search.reset();
    if (m_ethernet) m_ethernet->Stop();
    m_ethernet.reset();
    if (m_pci) m_pci->Stop();
    m_pci.reset();
}

ctlsim::SimBehaviour SimulatedController::Behaviour() const
{
    return m_controller->GetBehaviour();
}

// The callback edits a local copy, and the whole set then goes back in one call, so switches it
// does not touch keep their values.
void SimulatedController::ChangeBehaviour(const std::function<void(ctlsim::SimBehaviour&)>& change)
{
    ctlsim::SimBehaviour behaviour = m_controller->GetBehaviour();
    change(behaviour);
    m_controller->SetBehaviour(behaviour);
}

bool SimulatedController::SendMessage(const QByteArray& text)
{
    return m_controller->SendMessage(text.toStdString());
}

bool SimulatedController::RaiseInterrupt(quint8 status)
{
    return m_controller->RaiseInterrupt(status);
}

bool SimulatedController::SendUnsolicitedLine(const QByteArray& bytes)
{
    const char handle = CommandHandle();
    return handle != 0 && m_controller->SendStrayResponse(handle, bytes.toStdString());
}

QByteArray SimulatedController::Received() const
{
    return QByteArray::fromStdString(m_controller->Received().Bytes());
}

QString SimulatedController::Transcript() const
{
    return QString::fromStdString(ctlsim::EscapeBytes(m_controller->Received().Bytes()));
}

void SimulatedController::ClearTranscript()
{
    CommandHandle();  // remembered: the transcript that shows it goes
    m_controller->Received().Clear();
}

// Searches everything since the last clear, so bytes that arrived before the call satisfy it at
// once.
bool SimulatedController::WaitForReceived(const QByteArray& bytes, int timeoutMs) const
{
    return WaitWithEvents([&] { return Received().contains(bytes); }, timeoutMs);
}

// Walks from the newest entry to the oldest and takes the first that came over the command port
// with a handle. If none qualifies, the remembered handle stands: after a command on handle 'B'
// and ClearTranscript, the list is empty and 'B' is still returned.
char SimulatedController::CommandHandle() const
{
    const std::vector<ctlsim::TranscriptEntry> entries = m_controller->Received().Entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->Via == ctlsim::kViaCommandPort && entry->Handle != 0) {
            m_commandHandle = entry->Handle;
            break;
        }
    }
    return m_commandHandle;
}

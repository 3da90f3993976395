/*
 * Builds the chain from a controller to a loaded tool, and keeps the test thread's Qt event loop
 * turning while parts of that chain come up. SimulatedConfigController yields a connection string
 * once its Start succeeds; ConfigToolSession::Start takes that string, connects a page, and has a
 * container make the tool from the page's client and worker. The wait helpers pump events on the
 * calling thread, so signal handlers run inside them and a QApplication must exist. ModalAnswers
 * works beside this from a timer, answering dialogs while the code that opened them is blocked.
 */
#pragma once
// What the Configuration tool's benches share: a simulated controller in this process (on
// Ethernet at 127.0.0.2, or on a serial pseudo-terminal paced at 115200 baud), a dashboard page
// connected to it through the in-process service, and the tool as its container makes it for
// the page, as a user's launcher does. The bench enters its private network namespace and
// starts the service first.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/DeviceNameDirectory.h"
#include "framework/ChannelRecord.h"
#include "framework/ToolKind.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "sim/SerialFrontEnd.h"
#include "sim/SimOptions.h"
#include "tools/config/ToolSystem.h"

namespace configbench {

constexpr int kConnectWaitMs = 20000;
constexpr int kLoadWaitMs = 120000;
constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kSerialName = "COM9";
constexpr std::uint32_t kSerialBaud = 115200;
// Serves both as the page's window number and as the key for DockedTool, so the two uses must stay
// equal.
constexpr int kPageWindow = 1;

// Monotonic milliseconds with a fraction: 2 s and 500000 ns give 2000.5. Use differences between
// readings, since the value is no time of day.
inline double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. A slow event handler can carry the wait past the limit, because the time is looked at
// between rounds.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The same without spinning: the thread sleeps until an event comes (at the latest a wake-up
// every 20 ms), so that the controller's and the service's threads have the cores meanwhile.
inline bool WaitQuietlyFor(const std::function<bool()>& condition, int timeoutMs)
{
    // WaitForMoreEvents blocks with no limit of its own; without this timer a quiet queue would
    // keep the loop from ever reaching the timeout check.
    QTimer wake;
    wake.start(20);
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The simulated controller of one model, on Ethernet or on a paced serial line.
class SimulatedConfigController
{
public:
    // Also cleans up after a Start that failed halfway, for instance with the serial line running
    // but its link not made.
    ~SimulatedConfigController() { Stop(); }

    bool Start(const std::string& model, bool serial)
    {
        ctlsim::SimOptions options;
        std::string error;
        std::vector<std::string> args = {"--model", model, "--no-search"};
        if (serial) {
            args.insert(args.end(), {"--serial-port", "pty"});
        } else {
            args.insert(args.end(), {"--eth", kSimAddress});
        }
        if (!ctlsim::ParseSimOptions(args, options, error)) {
            std::printf("the simulator's options: %s\n", error.c_str());
            return false;
        }
        ctlsim::RaiseDescriptorLimit(8192);
        m_controller = std::make_unique<ctlsim::Controller>(options.Identity);
        m_controller->SetBehaviour(options.Behaviour);
        if (!serial) {
            m_ethernet = std::make_unique<ctlsim::EthernetFrontEnd>(*m_controller, options.Eth);
            if (!m_ethernet->Start(error)) {
                std::printf("the simulator's Ethernet: %s\n", error.c_str());
                return false;
            }
            m_connection =
                QStringLiteral("eth:tcp:") + QLatin1String(kSimAddress) + QStringLiteral(":23");
            return true;
        }
        m_serial = std::make_unique<ctlsim::SerialFrontEnd>(*m_controller);
        m_serial->SetLineRate(kSerialBaud);
        if (!m_serial->Start(error)) {
            std::printf("the simulator's serial line: %s\n", error.c_str());
            return false;
        }
        // The pseudo-terminal's path is known once the front end has started. A link under a fixed
        // name in the device name folder lets the connection string stay the same whatever that
        // path is.
        const QString folder =
            QString::fromStdString(platform::DeviceNameDirectory::FolderFromEnvironment());
        m_link = folder + QLatin1Char('/') + QLatin1String(kSerialName);
        // QFile::link does not replace an existing name, so a link left by an earlier run would
        // make it fail.
        QFile::remove(m_link);
        if (!QDir().mkpath(folder) ||
            !QFile::link(QString::fromStdString(m_serial->PortPath()), m_link)) {
            std::printf("cannot name the pseudo-terminal %s\n", qPrintable(m_link));
            return false;
        }
        // Gives "ser:COM9:115200", the same rate the front end is paced at.
        m_connection = QStringLiteral("ser:") + QLatin1String(kSerialName) + QLatin1Char(':') +
                       QString::number(kSerialBaud);
        return true;
    }
    // May be called repeatedly, as the destructor does after an explicit call: what is stopped is
    // also cleared. The controller object itself stays until destruction.
    void Stop()
    {
        if (m_serial) m_serial->Stop();
        m_serial.reset();
        if (!m_link.isEmpty()) QFile::remove(m_link);
        m_link.clear();
        if (m_ethernet) m_ethernet->Stop();
        m_ethernet.reset();
    }
    // Call after a successful Start; before it there is no controller to refer to.
    ctlsim::Controller& Controller() { return *m_controller; }
    QString Connection() const { return m_connection; }

private:
    // Declared ahead of the front ends, which are built on a reference to it: members are
    // destroyed in reverse order, so the controller goes last.
    std::unique_ptr<ctlsim::Controller> m_controller;
    std::unique_ptr<ctlsim::EthernetFrontEnd> m_ethernet;
    std::unique_ptr<ctlsim::SerialFrontEnd> m_serial;
    QString m_link;
    QString m_connection;
};

// A page connected to the controller and the Configuration tool its container made for it,
// its first reading job done.
class ConfigToolSession
{
public:
    ~ConfigToolSession()
    {
        // The container goes before the page, because its tool was given the page's client and
        // worker and its handlers hold a bare pointer to the page.
        if (m_container) {
            m_container->SetWindowOrder({});
            m_container.reset();
        }
        // Objects released with deleteLater would otherwise wait for an event loop that may not
        // run again; they are deleted here while the page still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_page.reset();
    }

    bool Start(const QString& connection)
    {
        m_page = std::make_unique<WidgetTervoDashBoard>();
        ConnectionStatus status;
        status.Reset();
        status.window = kPageWindow;
        m_page->SetConnectionStatus(status);
        bool described = false;
        // Connected before Connect is called, so an announcement made during that call is not
        // missed.
        const QMetaObject::Connection watch =
            QObject::connect(m_page.get(), &WidgetTervoDashBoard::FireDeviceInfoChanged,
                             [&described] { described = true; });
        m_page->Connect(connection, false);
        const bool connected = WaitFor(
            [&] { return described && m_page->GetClient()->IsConnected(); }, kConnectWaitMs);
        // The handler writes to a local of this function, so it must be gone before Start returns.
        QObject::disconnect(watch);
        if (!connected) {
            std::printf("the page did not connect to %s: %s\n", qPrintable(connection),
                        qPrintable(m_page->GetConnectionStatus().status));
            return false;
        }
        m_container = std::make_unique<DialogToolContainer>();
        m_container->SetToolKind(ToolKindConfiguration);
        WidgetTervoDashBoard* page = m_page.get();
        // Both channel requests get the page's single record, whatever list was asked for. They
        // are connected before StartTool so that requests made while the tool starts are answered.
        QObject::connect(m_container.get(), &DialogToolContainer::FireRequestCmdChannel,
                         m_container.get(), [page](CTervoTool* tool, QList<int>) {
                             if (tool) tool->ApplyCommandChannels({page->GetChannelRecord()});
                         });
        QObject::connect(m_container.get(), &DialogToolContainer::FireRequestAllChannel,
                         m_container.get(), [page](CTervoTool* tool) {
                             if (tool) tool->ApplyCommandChannels({page->GetChannelRecord()});
                         });
        m_container->show();
        const ConnectionStatus pageStatus = m_page->GetConnectionStatus();
        if (m_container->StartTool(pageStatus, m_page->GetClient(), m_page->GetWorker())) {
            m_container->ApplyDeviceInfo(pageStatus, m_page->GetControllerInfo(),
                                         m_page->GetCommandNameSet());
            m_page->ResendCmdEnable();
        }
        m_container->SetWindowOrder({pageStatus});
        m_tool = qobject_cast<ToolSystem*>(m_container->DockedTool(kPageWindow));
        if (!m_tool) {
            std::printf("the container made no Configuration tool\n");
            return false;
        }
        // Not running is also true before the first job begins, hence the count of completed jobs
        // beside it.
        if (!WaitFor(
                [&] { return m_tool->ReadJob().completedJobs > 0 && !m_tool->ReadJob().running; },
                kLoadWaitMs)) {
            std::printf("the first reading job did not end\n");
            return false;
        }
        return true;
    }

    ToolSystem* Tool() const { return m_tool; }
    WidgetTervoDashBoard* Page() const { return m_page.get(); }
    // Needs a tool, so call it after Start has returned true.
    QString Output() const
    {
        return m_tool->findChild<QPlainTextEdit*>(QStringLiteral("TextOutput"))->toPlainText();
    }

private:
    std::unique_ptr<WidgetTervoDashBoard> m_page;
    std::unique_ptr<DialogToolContainer> m_container;
    ToolSystem* m_tool = nullptr;
};

// Answers the modal windows that open while it lives: a file dialog with the path it is
// given, any other dialog with accept(). Notes when it answered last.
class ModalAnswers : public QObject
{
public:
    ModalAnswers()
    {
        // A modal dialog's own event loop still fires timers, so the answer arrives while the
        // opener is blocked in it.
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Answer(); });
        m_timer.start();
    }
    void SetPath(const QString& path) { m_path = path; }
    double LastAnswerMs() const { return m_lastAnswerMs; }

private:
    void Answer()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The timer can tick again before an accepted dialog closes; remembering it prevents a
        // second answer. The QPointer clears itself when the dialog is destroyed, so a later
        // dialog at the same address is not mistaken for it.
        if (!dialog || dialog == m_answered) return;
        m_answered = dialog;
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) files->selectFile(m_path);
        // Taken before accept, so time measured from here includes the work that accepting sets
        // off.
        m_lastAnswerMs = NowMs();
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QTimer m_timer;
    QPointer<QDialog> m_answered;
    QString m_path;
    double m_lastAnswerMs = 0.0;
};

}  // namespace configbench

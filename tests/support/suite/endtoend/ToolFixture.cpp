/*
 * Builds the chain simulator, service, page, container and tool step by step, and takes it down
 * from the tool end. StartTool calls ConnectPage, which calls StartSimulator and StartService, and
 * a step already done returns at once, so a test can take an early step with its own arguments and
 * leave the rest to StartTool. After that, signals of the page and the container carry
 * descriptions, status changes and channel requests between them, with the fixture standing in for
 * the launcher. Choices about the simulator or the connection must be made before the step that
 * uses them.
 */
#include "support/suite/endtoend/ToolFixture.h"

#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/containers/ToolFactory.h"
#include "framework/CTervoTool.h"
#include "framework/ChannelRecord.h"
#include "settings/ToolSettings.h"

#include "support/PrivateNetwork.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// The fixture's one page, as the launcher numbers its first.
constexpr int kPageWindow = 1;
constexpr const char* kDeviceFolderVariable = "TERVO_DEVICE_DIR";

}  // namespace

ToolFixture::ToolFixture(Display display) : m_display(display) {}

// Defaulted here because the header only declares several classes held by unique_ptr, and deleting
// them needs the complete types.
ToolFixture::~ToolFixture() = default;

void ToolFixture::SetUp()
{
    // Qt picks its platform plugin when the application object is created, so this has to come
    // before the next call.
    if (m_display == Display::Screen) UseXcbPlatform();
    EnsureWidgetApplication();
    // A skip leaves SetUp here with no sandbox and no answerer. GoogleTest still calls TearDown,
    // which therefore has to cope with null members.
    REQUIRE_PRIVATE_NETWORK();
    m_sandbox = std::make_unique<ProfileSandbox>();
    m_answerer = std::make_unique<ModalAnswerer>();
}

void ToolFixture::TearDown()
{
    if (m_container) {
        // As the launcher closes: the tools go while the page's client they borrow still stands.
        m_container->SetWindowOrder({});
        m_container.reset();
    }
    // No event loop runs at this point, so objects handed to deleteLater would linger; they are
    // deleted now, while the page still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_page.reset();
    // The creator is static and would otherwise carry over into the next test.
    ToolFactory::SetCreator({});
    m_answerer.reset();
    m_sandbox.reset();
    if (m_deviceFolder) {
        // qgetenv gives a null array for an unset variable and an empty but non-null one for a
        // variable set to nothing, so both states are restored as they were.
        if (m_previousDeviceFolder.isNull())
            qunsetenv(kDeviceFolderVariable);
        else
            qputenv(kDeviceFolderVariable, m_previousDeviceFolder);
    }
    // The service host and the simulator end with the fixture, in that order.
}

void ToolFixture::UsePciCard()
{
    // The simulator's card and the service's driver meet in the device-name folder, which both
    // take from the environment; the service host is a child program and inherits it.
    m_deviceFolder = std::make_unique<QTemporaryDir>();
    // Read before the variable is overwritten, because TearDown puts this value back.
    m_previousDeviceFolder = qgetenv(kDeviceFolderVariable);
    qputenv(kDeviceFolderVariable, m_deviceFolder->path().toLocal8Bit());
    // Only stored here: StartSimulator appends these switches to the test's own, and ConnectPage
    // uses the connection string, "pci:HXPCI0". A simulator that is already running would not see
    // them.
    m_frontEndSwitches = QStringList{QStringLiteral("--pci"), QString::fromLatin1(kPciCard)};
    m_connection = QStringLiteral("pci:") + QLatin1String(kPciCard);
}

bool ToolFixture::StartSimulator(const QStringList& switches)
{
    // Switches passed to a simulator that already runs are ignored. This lets ConnectPage call the
    // step without arguments and keep the one the test configured.
    if (m_simulator.IsRunning()) return true;
    QString error;
    if (m_simulator.Start(switches + m_frontEndSwitches, error)) return true;
    ADD_FAILURE() << "the simulator did not start: " << error.toStdString();
    return false;
}

bool ToolFixture::StartService()
{
    return m_service.IsRunning() || m_service.Start(ServiceHostProcess::Simulator::Excluded);
}

bool ToolFixture::ConnectPage()
{
    // Remembers the first success and does not look at the present link: after a test disconnects
    // the page itself, this still returns true and does not reconnect. After a failed attempt, a
    // further call tries again with the same page.
    if (m_connected) return true;
    if (!StartSimulator() || !StartService()) return false;
    if (!m_page) {
        // As the launcher makes a page for its profile.
        const ToolSettings settings = LoadToolSettings(QString());
        m_page = std::make_unique<WidgetTervoDashBoard>();
        m_page->SetMessageLimits(settings.MessageBufferSize, settings.MessageRate);
        m_page->SetLargeIcons(settings.LauncherLargeIcon);
        ConnectionStatus status;
        status.Reset();
        // The container's tool is later looked up by this window number, so it is set before the
        // page connects and passes its status on.
        status.window = kPageWindow;
        m_page->SetConnectionStatus(status);
    }
    // A connected client alone is not enough, since the tool also needs the controller's
    // description. The watch is set up before Connect so that a signal sent during that call is
    // not missed.
    bool described = false;
    const QMetaObject::Connection watch =
        QObject::connect(m_page.get(), &WidgetTervoDashBoard::FireDeviceInfoChanged,
                         [&described] { described = true; });
    m_page->Connect(m_connection, true);
    m_connected =
        WaitUntil([&] { return described && m_page->GetClient()->IsConnected(); }, kConnectWaitMs);
    // The lambda holds a reference to a local variable, so the connection must not outlive this
    // function.
    QObject::disconnect(watch);
    if (!m_connected)
        ADD_FAILURE() << "the page did not connect to " << m_connection.toStdString() << ": "
                      << m_page->GetConnectionStatus().status.toStdString();
    return m_connected;
}

CTervoTool* ToolFixture::StartTool(int kind)
{
    if (!ConnectPage()) return nullptr;
    if (!m_container) {
        m_container = std::make_unique<DialogToolContainer>();
        m_container->SetToolKind(kind);
        m_container->setWindowTitle(ToolKindTitle(kind));
        // Done only when the container is made; repeating it for a later StartTool would deliver
        // each signal twice.
        ConnectPageToContainer();
    } else if (m_container->GetToolKind() != kind) {
        ADD_FAILURE() << "the fixture holds one container: kind " << m_container->GetToolKind()
                      << ", not " << kind;
        return nullptr;
    }
    // As the launcher's tool button: show the container, start the page's tool, hand it the
    // description and the page's command state, then the order of the pages.
    m_container->show();
    const ConnectionStatus status = m_page->GetConnectionStatus();
    // The description and command state are handed over here only when the container's StartTool
    // returns true. Later descriptions arrive through the page's signal.
    if (m_container->StartTool(status, m_page->GetClient(), m_page->GetWorker())) {
        m_container->ApplyDeviceInfo(status, m_page->GetControllerInfo(),
                                     m_page->GetCommandNameSet());
        m_page->ResendCmdEnable();
    }
    m_container->SetWindowOrder({status});
    m_container->activateWindow();
    m_container->raise();
    CTervoTool* tool = Tool();
    if (!tool) ADD_FAILURE() << "the container made no tool of kind " << kind;
    return tool;
}

// Asks for a docked tool first, then a floating one, then a closed one, so a test keeps getting
// its tool after the user moves or closes it.
CTervoTool* ToolFixture::Tool() const
{
    if (!m_container) return nullptr;
    if (CTervoTool* docked = m_container->DockedTool(kPageWindow)) return docked;
    if (CTervoTool* floating = m_container->FloatingTool(kPageWindow)) return floating;
    return m_container->ClosedTool(kPageWindow);
}

bool ToolFixture::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return WaitWithEvents(condition, timeoutMs);
}

QImage ToolFixture::Screenshot(const QString& name, QWidget* window,
                               const QList<QWidget*>& alsoShown)
{
    QWidget* shown = window ? window : m_container.get();
    if (!shown) {
        ADD_FAILURE() << "no window to take a picture of";
        return QImage();
    }
    const QImage image = SaveScreenshot(shown, name, alsoShown);
    // An expectation rather than an assertion, so the image is returned even when the check fails.
    EXPECT_FALSE(IsFlatImage(image)) << name.toStdString() << " is one flat colour";
    return image;
}

// The container is the context object of these connections, so Qt drops them when TearDown
// destroys it, before the page goes.
void ToolFixture::ConnectPageToContainer()
{
    WidgetTervoDashBoard* page = m_page.get();
    DialogToolContainer* container = m_container.get();
    // A new description (after a connect, a reset or a reconnect) reaches the page's tool.
    QObject::connect(page, &WidgetTervoDashBoard::FireDeviceInfoChanged, container,
                     [page, container] {
                         const ConnectionStatus status = page->GetConnectionStatus();
                         container->StartTool(status, page->GetClient(), page->GetWorker());
                         container->ApplyDeviceInfo(status, page->GetControllerInfo(),
                                                    page->GetCommandNameSet());
                         container->ApplyConnectionStatus(status);
                     });
    // A changed status (connecting, connected, disconnected) reaches it through the page order.
    QObject::connect(
        page, &WidgetTervoDashBoard::FireClientInfoChanged, container,
        [page, container] { container->SetWindowOrder({page->GetConnectionStatus()}); });
    // The tool's requests for command channels: the one page is every channel there is.
    QObject::connect(container, &DialogToolContainer::FireRequestCmdChannel, container,
                     [this](CTervoTool* tool, QList<int> windows) {
                         // The tool gets an answer either way: a request for windows {1, 2}
                         // contains 1 and receives the page's record, while {2} receives an empty
                         // list.
                         if (tool && windows.contains(kPageWindow))
                             AnswerChannelRequest(tool);
                         else if (tool)
                             tool->ApplyCommandChannels({});
                     });
    QObject::connect(container, &DialogToolContainer::FireRequestAllChannel, container,
                     [this](CTervoTool* tool) {
                         if (tool) AnswerChannelRequest(tool);
                     });
}

// The record is read from the page at each request, so the tool gets the channel as it stands
// then.
void ToolFixture::AnswerChannelRequest(CTervoTool* tool)
{
    tool->ApplyCommandChannels({m_page->GetChannelRecord()});
}

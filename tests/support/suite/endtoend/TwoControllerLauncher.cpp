/*
 * Drives a complete launcher against two simulated controllers held by the fixture itself. SetUp
 * prepares the application and the sandbox, StartControllers brings up controllers, service and
 * launcher in that order, and ConnectPages then pairs page 0 with controller 0 and page 1 with
 * controller 1. The launcher exists only after StartControllers has reached its last steps, so the
 * lookups return null or -1 until then. Tools are found through the window id of a page rather
 * than its index, because that id is the key their containers use.
 */
#include "support/suite/endtoend/TwoControllerLauncher.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "framework/CTervoTool.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/containers/ToolFactory.h"
#include "shell/launcher/CMainTabBar.h"
#include "shell/launcher/MainLauncher.h"

#include "support/PrivateNetwork.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

constexpr int kCommandWaitMs = 2000;

}  // namespace

TwoControllerLauncher::TwoControllerLauncher(Display display) : m_display(display) {}

TwoControllerLauncher::~TwoControllerLauncher() = default;

void TwoControllerLauncher::SetUp()
{
    // The platform has to be chosen before the application object is created, since Qt loads its
    // platform plugin at that moment.
    if (m_display == Display::Screen) UseXcbPlatform();
    EnsureWidgetApplication();
    // When the test is skipped here, the members below stay null. GoogleTest still calls TearDown,
    // where resetting a null pointer does nothing.
    REQUIRE_PRIVATE_NETWORK();
    m_sandbox = std::make_unique<ProfileSandbox>();
    m_answerer = std::make_unique<ModalAnswerer>();
    // The empty creator replaces one that an earlier test in the same process may have set, so
    // that this launcher's tools come from the real factory.
    ToolFactory::SetCreator({});
}

void TwoControllerLauncher::TearDown()
{
    // The launcher closes its containers and tools before its pages, whose clients they borrow.
    m_launcher.reset();
    // Objects released with deleteLater() go only when their DeferredDelete event is handled.
    // Sending these events now, to every receiver, ends them while the answerer and the sandbox
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Kept until the launcher has gone, so that a modal window shown while it closes still gets an
    // answer.
    m_answerer.reset();
    m_sandbox.reset();
    // The service, then the controllers, end with the fixture.
}

QString TwoControllerLauncher::Connection(int controller)
{
    // Any number other than 0 gives the second controller's connection.
    return QString::fromLatin1(controller == 0 ? SimulatedController::kTcpConnection
                                               : kSecondTcpConnection);
}

bool TwoControllerLauncher::StartControllers(const QStringList& firstSwitches,
                                             const QStringList& secondSwitches)
{
    // Neither answers the network search: two responders in one process would share its port.
    const QStringList addresses[] = {
        {QStringLiteral("--eth"), QLatin1String(SimulatedController::kAddress),
         QStringLiteral("--no-search")},
        {QStringLiteral("--eth"), QLatin1String(kSecondAddress), QStringLiteral("--no-search")},
    };
    const QStringList* switches[] = {&firstSwitches, &secondSwitches};
    for (int index = 0; index < 2; ++index) {
        QString error;
        if (!Controller(index).Start(addresses[index] + *switches[index], error)) {
            ADD_FAILURE() << "controller " << index << " did not start: " << error.toStdString();
            return false;
        }
    }
    // The service host leaves out its own simulator because the first controller already occupies
    // 127.0.0.2. The launcher is made after the service, as it is asked right away whether it
    // found one.
    if (!m_service.Start(ServiceHostProcess::Simulator::Excluded)) return false;
    m_launcher = std::make_unique<MainLauncher>();
    if (!m_launcher->IsServiceAvailable()) {
        ADD_FAILURE() << "the launcher found no service";
        return false;
    }
    m_launcher->show();
    return true;
}

bool TwoControllerLauncher::ConnectPages()
{
    if (!m_launcher) return false;
    // The launcher brings its first page itself, so one more is enough. The count keeps a repeated
    // call from adding a third.
    if (m_launcher->PageCount() < 2) m_launcher->CreatePage(-1, QString(), false);
    for (int index = 0; index < 2; ++index) {
        WidgetTervoDashBoard* page = Page(index);
        bool described = false;
        // Connected before Connect() is called, so that a description arriving early is not
        // missed.
        const QMetaObject::Connection watch = QObject::connect(
            page, &WidgetTervoDashBoard::FireDeviceInfoChanged, [&described] { described = true; });
        page->Connect(Connection(index), true);
        // Both conditions are needed: the client may be connected before the controller's
        // description has been read. The pages connect one after the other, each with its own
        // limit of 20000 ms, so the call can take about 40 seconds.
        const bool connected = WaitUntil(
            [&] { return described && page->GetClient()->IsConnected(); }, kConnectWaitMs);
        // The lambda holds a reference to a local of this loop pass, so it must be disconnected
        // before that variable ends, on success and on failure alike.
        QObject::disconnect(watch);
        if (!connected) {
            ADD_FAILURE() << "page " << index << " did not connect to "
                          << Connection(index).toStdString() << ": "
                          << page->GetConnectionStatus().status.toStdString();
            return false;
        }
    }
    return true;
}

WidgetTervoDashBoard* TwoControllerLauncher::Page(int index) const
{
    return m_launcher ? m_launcher->Page(index) : nullptr;
}

int TwoControllerLauncher::Window(int page) const
{
    WidgetTervoDashBoard* shown = Page(page);
    return shown ? shown->GetConnectionStatus().window : -1;
}

DialogToolContainer* TwoControllerLauncher::Container(int kind) const
{
    return m_launcher ? m_launcher->Container(kind) : nullptr;
}

CTervoTool* TwoControllerLauncher::StartTool(int kind, int page)
{
    if (!m_launcher || Page(page) == nullptr) return nullptr;
    // OnStartTool is given only the kind, so the page the tool is meant for has to be the current
    // tab first.
    m_launcher->TabBar()->setCurrentIndex(page);
    m_launcher->OnStartTool(kind);
    DialogToolContainer* container = Container(kind);
    // One container can hold the tools of several pages; the window id picks the one belonging to
    // this page.
    CTervoTool* tool = container ? container->DockedTool(Window(page)) : nullptr;
    if (tool == nullptr) ADD_FAILURE() << "no tool of kind " << kind << " for page " << page;
    return tool;
}

bool TwoControllerLauncher::SendThroughPage(int page, const QByteArray& command, QString* reply)
{
    WidgetTervoDashBoard* shown = Page(page);
    if (shown == nullptr) return false;
    QByteArray answer;
    // The page needs a client by now, so call this after ConnectPages().
    const TervoError result =
        shown->GetClient()->SendCommand(command, answer, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    const QString cleaned = CleanReply(answer, true, false);
    // Filled before the result is judged, so a caller can also read the text of a refused command.
    if (reply != nullptr) *reply = cleaned;
    // A command fails on a negative result or on a question mark anywhere in the cleaned reply, so
    // a reply that merely contains one in its text counts as refused too.
    return result >= 0 && !cleaned.contains(QLatin1Char('?'));
}

bool TwoControllerLauncher::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return WaitWithEvents(condition, timeoutMs);
}

#include "ServiceGlobals.h"

#include <atomic>

#include "core/ClientNotices.h"
#include "core/RequesterInfo.h"
#include "core/ServiceNames.h"
#include "device/DeviceIoThread.h"
#include <cstdlib>
#include <ctime>

namespace {

// Set while this loaded image is in use; a load that finds it set is refused. It lives in a
// section of its own so that it belongs to one loaded image and is never shared.
__attribute__((section(".core"), used)) unsigned char g_loadFlag = 0;
// Set when the load succeeded; only then may the unload clear the load flag.
unsigned char g_attached = 0;

// Empty until the load hook builds it. A plain pointer, constant-initialised: no static
// initialiser can run after the hook and undo it, and no exit-time destructor can free the
// objects before the unload hook has stopped the threads that use them.
std::atomic<ServiceGlobals*> g_globals{nullptr};
// What the log functions use; withdrawn before the logger goes.
std::atomic<CTervoLogger*> g_logger{nullptr};

__attribute__((constructor)) void OnLibraryLoad()
{
    if (g_loadFlag != 0) return;  // a load cannot be refused here: the exports do nothing instead
    g_loadFlag = 1;
    g_attached = 1;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    auto* globals = new ServiceGlobals();  // owned by g_globals until the unload hook
    globals->Logger().SetDumpEnabled(false);
    globals->Logger().OpenFromEnvironment();
    g_globals = globals;
    SetServices(globals);
}

// Bound of the wait for device threads at unload: a disconnect sequence reads each reply
// for at most 500 ms, and a connection sends at most five commands on its way out.
constexpr std::uint32_t kUnloadDeviceWaitMs = 5000;

__attribute__((destructor)) void OnLibraryUnload()
{
    // The device threads end while the objects they report to still stand.
    if (ServiceGlobals* globals = g_globals.load()) globals->StopDeviceThreads();
    // Withdrawn before the teardown, so a thread still ending sees no service rather than
    // objects half destroyed.
    SetServices(nullptr);
    delete g_globals.exchange(nullptr);
    if (g_attached != 0) g_loadFlag = 0;
}

}  // namespace

ServiceGlobals::ServiceGlobals()
    : watchdog_(std::make_unique<CThreadCore>()), bootp_(std::make_unique<CBootpSrv>()),
      clientSrv_(std::make_unique<CClientSrv>()), clients_(std::make_unique<CDBClient>()),
      connections_(std::make_unique<CDBConnection>()), logger_(std::make_unique<CTervoLogger>())
{
    g_logger = logger_.get();
    SetNotices(clients_.get());
    SetConnectionRemover(connections_.get());
    connections_->SetIoThreadProcedure(ProcController);
}

void ServiceGlobals::StopDeviceThreads()
{
    watchdog_->StopRestartable();
    RequesterInfo requester;
    requester.Id = NULL_ID;
    connections_->DisconnectAll(requester);
    WaitForDeviceThreads(kUnloadDeviceWaitMs);
}

ServiceGlobals::~ServiceGlobals()
{
    // Withdrawn first: an I/O thread still ending reports to no registry from here on.
    SetConnectionRemover(nullptr);
    watchdog_.reset();
    connections_.reset();
    SetNotices(nullptr);
    clients_.reset();
    clientSrv_.reset();
    bootp_.reset();
    g_logger = nullptr;
    logger_.reset();
}

ServiceGlobals* Globals()
{
    return g_globals.load();
}

CTervoLogger* ServiceLogger()
{
    return g_logger.load();
}

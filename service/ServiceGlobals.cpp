#include "ServiceGlobals.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

// Set while this loaded image is in use; a load that finds it set is refused. It lives in a
// section of its own so that it belongs to one loaded image and is never shared.
__attribute__((section(".core"), used)) unsigned char g_loadFlag = 0;
// Set when the load succeeded; only then may the unload clear the load flag.
unsigned char g_attached = 0;

// Empty until the load hook builds it (constant-initialised, so no static initialiser can run
// after the hook and undo it).
std::unique_ptr<ServiceGlobals> g_globals;
// What the log functions use; withdrawn before the logger goes.
std::atomic<CTervoLogger*> g_logger{nullptr};

__attribute__((constructor)) void OnLibraryLoad()
{
    if (g_loadFlag != 0) return;  // a load cannot be refused here: the exports do nothing instead
    g_loadFlag = 1;
    g_attached = 1;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    g_globals = std::make_unique<ServiceGlobals>();
    g_globals->Logger().SetDumpEnabled(false);
    g_globals->Logger().OpenFromEnvironment();
}

__attribute__((destructor)) void OnLibraryUnload()
{
    g_globals.reset();
    if (g_attached != 0) g_loadFlag = 0;
}

}  // namespace

ServiceGlobals::ServiceGlobals()
    : watchdog_(std::make_unique<CThreadCore>()),
      bootp_(std::make_unique<CBootpSrv>()),
      clientSrv_(std::make_unique<CClientSrv>()),
      clients_(std::make_unique<CDBClient>()),
      connections_(std::make_unique<CDBConnection>()),
      logger_(std::make_unique<CTervoLogger>())
{
    g_logger = logger_.get();
}

ServiceGlobals::~ServiceGlobals()
{
    watchdog_.reset();
    connections_.reset();
    clients_.reset();
    clientSrv_.reset();
    bootp_.reset();
    g_logger = nullptr;
    logger_.reset();
}

ServiceGlobals* Globals() { return g_globals.get(); }

CTervoLogger* ServiceLogger() { return g_logger.load(); }

/*
 * Detaches the caller from the host's network with unshare, then brings up loopback in the new
 * namespace by ioctl. One flag keeps the outcome for later skip checks.
 */
#include "support/PrivateNetwork.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {
bool g_inPrivateNetwork = false;

bool BringLoopbackUp(std::string& why)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        // Adds to the flags just read, so the others stay set.
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // Must come before close, which may overwrite errno.
    if (!ok) why = std::string("bringing lo up: ") + std::strerror(errno);
    ::close(fd);
    return ok;
}
}  // namespace

bool EnterPrivateNetwork(std::string& why)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    // When this fails, the caller still stays in the new namespace.
    g_inPrivateNetwork = BringLoopbackUp(why);
    return g_inPrivateNetwork;
}

bool InPrivateNetwork()
{
    return g_inPrivateNetwork;
}

}  // namespace testsupport

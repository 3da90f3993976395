#pragma once
// A second network namespace, held by a child process, joined to the test's own private
// namespace by a veth pair, and programs run inside it (the simulator, dhclient). Everything
// goes when the object goes: the programs are killed, the link deleted, the holder killed.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vethtest {

inline bool RunQuietly(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// From TERVO_BUILD_DIR; without it, beside this test program (both live in <tree>/bin).
inline std::string BuildProgram(const std::string& name)
{
    if (const char* build = std::getenv("TERVO_BUILD_DIR"))
        return std::string(build) + "/bin/" + name;
    char self[4096] = {};
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string here(self, size > 0 ? static_cast<std::size_t>(size) : 0);
    return here.substr(0, here.rfind('/') + 1) + name;
}

// A program in the other namespace, its standard output on a pipe.
class PeerProgram
{
public:
    PeerProgram(pid_t holder, const std::vector<std::string>& argv)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        const std::string ns = "/proc/" + std::to_string(holder) + "/ns/net";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<std::string> copy = argv;
            std::vector<char*> args;
            for (std::string& arg : copy)
                args.push_back(arg.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~PeerProgram()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    PeerProgram(const PeerProgram&) = delete;
    PeerProgram& operator=(const PeerProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // Standard output until `until` appears, the pipe closes or timeoutMs pass without output.
    std::string ReadOutput(int timeoutMs, const std::string& until)
    {
        std::string all;
        pollfd watched{out_, POLLIN, 0};
        while (out_ >= 0 && ::poll(&watched, 1, timeoutMs) > 0) {
            char buffer[1024];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0) break;
            all.append(buffer, static_cast<std::size_t>(got));
            if (all.find(until) != std::string::npos) break;
        }
        return all;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// localLink (here, with localAddress/24) <-> peerLink (there, with peerMac and, when given,
// peerAddress/24).
class VethNamespace
{
public:
    static constexpr const char* kLocalLink = "dsc0";
    static constexpr const char* kPeerLink = "dsc1";

    bool Start(const std::string& localAddress, const std::string& peerMac,
               const std::string& peerAddress, std::string& why)
    {
        return Start(localAddress, "", peerMac, peerAddress, why);
    }
    // The same, with localMac (when given) as the MAC of localLink.
    bool Start(const std::string& localAddress, const std::string& localMac,
               const std::string& peerMac, const std::string& peerAddress, std::string& why)
    {
        if (!StartHolder(why)) return false;
        const std::string pid = std::to_string(holder_);
        const std::string inPeer = "nsenter -t " + pid + " -n ";
        const std::string ownMac = localMac.empty() ? "" : " address " + localMac;
        bool done =
            RunQuietly(std::string("ip link add ") + kLocalLink + ownMac + " type veth peer name " +
                       kPeerLink + " address " + peerMac + " netns " + pid) &&
            RunQuietly(inPeer + "ip link set lo up") &&
            RunQuietly(inPeer + "ip link set " + kPeerLink + " up") &&
            RunQuietly("ip addr add " + localAddress + "/24 brd + dev " + kLocalLink) &&
            RunQuietly(std::string("ip link set ") + kLocalLink + " up");
        if (done && !peerAddress.empty())
            done = RunQuietly(inPeer + "ip addr add " + peerAddress + "/24 dev " + kPeerLink);
        if (!done) why = "cannot set up the veth pair with ip and nsenter";
        // Until the link carries traffic, nothing sent now would arrive.
        for (int i = 0;
             done && i < 1000 &&
             !RunQuietly(std::string("ip link show ") + kLocalLink + " | grep -q LOWER_UP");
             ++i)
            ::usleep(10000);
        return done;
    }
    ~VethNamespace()
    {
        RunQuietly(std::string("ip link del ") + kLocalLink);
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            ::waitpid(holder_, nullptr, 0);
        }
    }

    pid_t Holder() const { return holder_; }
    // A shell command line run in the other namespace.
    std::string InPeer(const std::string& command) const
    {
        return "nsenter -t " + std::to_string(holder_) + " -n " + command;
    }

private:
    bool StartHolder(std::string& why)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            why = "pipe failed";
            return false;
        }
        holder_ = ::fork();
        if (holder_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const char state = ::unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char state = 'n';
        const bool got = holder_ > 0 && ::read(ready[0], &state, 1) == 1 && state == 'y';
        ::close(ready[0]);
        if (!got) why = "cannot make a second network namespace";
        return got;
    }

    pid_t holder_ = -1;
};

}  // namespace vethtest

// The Ethernet transport against the controller simulator program, as the service meets a
// controller: over TCP and over UDP to 127.0.0.2:23, an empty command answered by ':'.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "support/PrivateNetwork.h"
#include "transport/EthTransport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
constexpr std::uint16_t kGenerousMs = 5000;

fs::path SimProgram()
{
    const char* build = std::getenv("TERVO_BUILD_DIR");
    // An unset variable gives an empty path, which the test turns into a skip.
    return build != nullptr ? fs::path(build) / "bin" / "tervo-sim" : fs::path();
}

// One running tervo-sim, stopped with SIGTERM when the test ends.
class RunningSim
{
public:
    // True once the program said "ready".
    bool Start(const fs::path& program, const char* address)
    {
        int pipeEnds[2];
        // Close-on-exec drops both pipe ends in the child, but the copy that dup2 makes on stdout
        // does not inherit the flag. Once the parent closes its own write end, the child holds the
        // last one, so a program that exits early gives end of file here instead of a hang.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        const std::string path = program.string();
        char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--eth"),
                              const_cast<char*>(address), nullptr};
        const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        if (spawned != 0) {
            // After a failed spawn the value of pid_ is unspecified, and the destructor must not
            // signal it.
            pid_ = 0;
            ::close(pipeEnds[0]);
            return false;
        }
        // The read blocks until a line or end of file comes. The stream then stays open until the
        // destructor, so later output of the program still has a reader.
        output_ = ::fdopen(pipeEnds[0], "r");
        char line[64] = {};
        return output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr &&
               std::string(line) == "ready\n";
    }

    ~RunningSim()
    {
        // The check matters because kill with pid 0 would signal the test's own process group.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting for the exit frees the address before the next parameter starts its own
            // simulator on it.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ != nullptr) std::fclose(output_);
    }

private:
    pid_t pid_ = 0;
    std::FILE* output_ = nullptr;
};

// The parameter is the protocol handed to EthOpen, ETH_TCP or ETH_UDP.
class EthTransportSim : public testing::TestWithParam<std::uint16_t>
{};

}  // namespace

TEST_P(EthTransportSim, EmptyCommandIsAccepted)
{
    REQUIRE_PRIVATE_NETWORK();
    const fs::path program = SimProgram();
    if (program.empty() || !fs::exists(program)) GTEST_SKIP() << "tervo-sim is not built";
    RunningSim sim;
    ASSERT_TRUE(sim.Start(program, kSimAddress));

    EthTransport transport;
    ASSERT_EQ(transport.EthOpen(READ_MODE_DIRECT, GetParam(), kSimAddress), 0);
    ASSERT_EQ(transport.EthWrite("\r", 1), 1);
    char reply[64];
    std::uint16_t received = 0;
    EXPECT_EQ(transport.EthReadResponse(reply, sizeof reply, &received, kGenerousMs), 0);
    // The text is built from the received count, so it needs no terminating null in the buffer.
    EXPECT_EQ(std::string(reply, received), ":");
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, EthTransportSim, testing::Values(ETH_TCP, ETH_UDP),
                         [](const testing::TestParamInfo<std::uint16_t>& info) {
                             return info.param == ETH_TCP ? std::string("Tcp") : std::string("Udp");
                         });

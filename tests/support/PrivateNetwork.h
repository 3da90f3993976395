#pragma once
// Moves the whole test process into a network namespace of its own, with only "lo" up.
// Must be called before the process starts any thread: threads inherit the namespace.

#include <string>

namespace testsupport {

// True when the process now runs in a fresh namespace; otherwise why it could not.
bool EnterPrivateNetwork(std::string& why);
// True once EnterPrivateNetwork succeeded in this process.
bool InPrivateNetwork();

}  // namespace testsupport

// Skips the current test when the process could not get a namespace of its own.
#define REQUIRE_PRIVATE_NETWORK()                                                                  \
    do {                                                                                           \
        if (!::testsupport::InPrivateNetwork())                                                    \
            GTEST_SKIP() << "needs a private network namespace (run as root with unshare)";        \
    } while (0)

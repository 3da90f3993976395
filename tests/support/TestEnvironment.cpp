// Linked into every test program: gives the tests the paths of their build and source trees
// and the offscreen Qt platform, unless the caller's environment already sets them.

#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment()
    {
        setenv("TERVO_BUILD_DIR", TERVO_BUILD_DIR_DEFAULT, 0);
        setenv("TERVO_SOURCE_DIR", TERVO_SOURCE_DIR_DEFAULT, 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
};

const TestEnvironment g_testEnvironment;

}  // namespace

// main() of the tests that run the service: each test program (and so, under CTest, each
// test case) gets a network namespace of its own before any thread starts.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/PrivateNetwork.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!testsupport::EnterPrivateNetwork(why))
        std::fprintf(stderr, "tests needing a private network namespace will skip: %s\n",
                     why.c_str());
    return RUN_ALL_TESTS();
}

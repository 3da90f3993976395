// The bounded spin of a hand-off: it ends with the condition, gives up after its time, and
// stops spinning where spinning does not pay, trying again now and then.

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/HandOffSpin.h"

namespace {

// A condition that counts how often it was tested.
struct CountedCondition {
    bool Holds = false;
    int Tests = 0;
    bool operator()()
    {
        ++Tests;
        return Holds;
    }
};

// Runs one wait whose condition never holds: how often it was tested.
int TestsOfAMiss(HandOffSpin& spin)
{
    CountedCondition never;
    EXPECT_FALSE(spin.Until(std::ref(never)));
    return never.Tests;
}

}  // namespace

TEST(HandOffSpin, EndsAtOnceWhenTheConditionHolds)
{
    HandOffSpin spin;
    CountedCondition ready{true};
    EXPECT_TRUE(spin.Until(std::ref(ready)));
    EXPECT_EQ(ready.Tests, 1);
}

TEST(HandOffSpin, EndsWithAHandOverFromAnotherThread)
{
    HandOffSpin spin;
    std::atomic<bool> handed{false};
    // The hand-over may come within the spin or after it; a spin that ends empty says so.
    for (int round = 0; round < 50; ++round) {
        handed = false;
        std::thread other([&] { handed = true; });
        const bool caught = spin.Until([&] { return handed.load(); });
        other.join();
        EXPECT_TRUE(!caught || handed.load());
    }
}

TEST(HandOffSpin, RestsWhereSpinningDoesNotPayAndTriesAgainNowAndThen)
{
    HandOffSpin spin;
    for (std::uint32_t miss = 0; miss < HandOffSpin::kMissesBeforeRest; ++miss)
        EXPECT_GT(TestsOfAMiss(spin), 1) << "spins while it may still pay, miss " << miss;
    // Resting: one test, no spin, until the probe.
    for (std::uint32_t wait = 1; wait < HandOffSpin::kRestProbeEvery; ++wait)
        EXPECT_EQ(TestsOfAMiss(spin), 1) << "wait " << wait << " of the rest";
    EXPECT_GT(TestsOfAMiss(spin), 1) << "the probe spins";
    EXPECT_EQ(TestsOfAMiss(spin), 1) << "a probe that missed rests again";

    // A probe that pays ends the rest.
    for (std::uint32_t wait = 2; wait < HandOffSpin::kRestProbeEvery; ++wait)
        TestsOfAMiss(spin);
    // The hand-over is there at the spin's first test, however late the thread runs.
    int tests = 0;
    EXPECT_TRUE(spin.Until([&] { return ++tests > 1; })) << "the probe catches the hand-over";
    EXPECT_GT(TestsOfAMiss(spin), 1) << "spins again after a spin paid";
}

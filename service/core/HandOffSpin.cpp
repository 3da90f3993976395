/*
 * Decides whether a wait spins at all, from two counters the waiter keeps: misses in a row, and
 * waits skipped since the last trial.
 */
#include "core/HandOffSpin.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
// Pauses per test: a test reads a shared cache line, so not on every pause.
constexpr int kPausesPerTest = 8;
}  // namespace

bool HandOffSpin::ShouldSpin()
{
    if (misses_.load(std::memory_order_relaxed) < kMissesBeforeRest) return true;
    // After four misses, fifteen waits return false and the sixteenth spins as a trial.
    const std::uint32_t rested = rested_.load(std::memory_order_relaxed) + 1;
    if (rested < kRestProbeEvery) {
        rested_.store(rested, std::memory_order_relaxed);
        return false;
    }
    rested_.store(0, std::memory_order_relaxed);
    return true;
}

void HandOffSpin::Paid(bool paid)
{
    if (paid) {
        misses_.store(0, std::memory_order_relaxed);
        return;
    }
    const std::uint32_t misses = misses_.load(std::memory_order_relaxed);
    // Capped at the limit, so one failed trial resumes the rest and one success ends it.
    if (misses < kMissesBeforeRest) misses_.store(misses + 1, std::memory_order_relaxed);
}

void HandOffSpin::Relax()
{
    for (int i = 0; i < kPausesPerTest; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
}
